/*
 * Implements the decoder's array. create() places the object and the room for its members in one
 * arena piece, the decoder fills that room, and destroy() hands the last holder to the chunk (in
 * an immutable document) or to the arena. Each mutating method first calls checkMutable(), which
 * raises while the mutations counter is zero. It then checks its arguments, changes the members
 * and calls advance().
 */
#include "src/common/json/JSONArray.h"

#include <cstdio>

#include "platform/foundation/Exception.h"
#include "src/common/json/JSONAllocation.h"

namespace common::json {

using platform::Exception;
using platform::Value;

namespace {

std::string arrayReason(const char* selector, const char* text) {
    return std::string("*** -[JSONArray ") + selector + "]: " + text;
}

[[noreturn]] void raiseArrayBounds(const char* selector, size_t index, size_t bound) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "*** -[JSONArray %s]: index (%lu) beyond bounds (%lu)", selector,
                  static_cast<unsigned long>(index), static_cast<unsigned long>(bound));
    throw Exception(platform::kRangeException, buf);
}

}  // namespace

platform::Ref<JSONArray> JSONArray::alloc() {
    throw Exception(platform::kInvalidArgumentException,
                    "*** - [JSONArray allocWithZone:]: The JSONArray class is private to JSONCodec and "
                    "should not be used in this fashion.");
}

JSONArray::JSONArray(Key, detail::DocumentArena* arena, size_t count, bool isMutable) noexcept
    : platform::Array(static_cast<Value*>(arena->room()), count, isMutable), arena_(arena), whole_(arena->whole()) {
    // An immutable document's array keeps no count of its own: its holders count on the chunk it
    // sits in.
    if (whole_) countOn(detail::DocumentArena::pass(), arena->chunk()->count());
}

platform::Ref<JSONArray> JSONArray::create(detail::DocumentArena& arena, size_t count, bool isMutable) {
    // The member room may leave the chunk, so a large array's members get a heap block of their
    // own.
    arena.requestRoom(count * sizeof(Value), true);
    return platform::Ref<JSONArray>(new (arena.allocate(sizeof(JSONArray))) JSONArray(Key{}, &arena, count, isMutable));
}

void JSONArray::destroy() noexcept {
    detail::collectionLastHolderGone(this, arena_, whole_, [this] { this->~JSONArray(); });
}

std::string JSONArray::className() const { return "JSONArray"; }

void JSONArray::checkMutable(const char* selector) const {
    if (mutations_ == 0)
        throw Exception(platform::kInternalInconsistencyException,
                        arrayReason(selector, "mutating method sent to immutable object"));
}

void JSONArray::advance() noexcept {
    // When the counter wraps past its maximum it skips zero, because zero would make
    // checkMutable() treat the array as immutable.
    if (++mutations_ == 0) mutations_ = 1;
}

void JSONArray::add(Value v) { insert(std::move(v), count_); }

void JSONArray::insert(Value v, size_t index) {
    static const char* const sel = "insertObject:atIndex:";
    checkMutable(sel);
    if (v.isAbsent()) throw Exception(platform::kInvalidArgumentException, arrayReason(sel, "attempt to insert nil"));
    // Inserting at count_ appends, so the reported bound is count_ + 1. With 3 members, index 5
    // reports bounds (4).
    if (index > count_) raiseArrayBounds(sel, index, count_ + 1);
    insertItem(index, std::move(v));
    advance();
}

void JSONArray::removeAt(size_t index) {
    static const char* const sel = "removeObjectAtIndex:";
    checkMutable(sel);
    if (index >= count_) raiseArrayBounds(sel, index, count_);
    eraseItem(index);
    advance();
}

void JSONArray::replace(size_t index, Value v) {
    static const char* const sel = "replaceObjectAtIndex:withObject:";
    checkMutable(sel);
    if (v.isAbsent()) throw Exception(platform::kInvalidArgumentException, arrayReason(sel, "attempt to insert nil"));
    if (index >= count_) raiseArrayBounds(sel, index, count_);
    items_[index] = std::move(v);
    advance();
}

// An empty array returns at once without the mutability check, so even an immutable empty one does
// not raise. Otherwise each removal goes through removeAt() and advances the counter once.
void JSONArray::removeAll() {
    // The platform empties an array by removing its members one by one from the end.
    while (count_ != 0) removeAt(count_ - 1);
}

}  // namespace common::json
