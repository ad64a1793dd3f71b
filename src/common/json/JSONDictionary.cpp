/*
 * Implements the decoder's dictionary. create() takes one arena piece for the object, then
 * reserves room for the entries followed by the index slots. Each slot holds a key's hash and its
 * entry position plus one, with linear probing from a home slot found without a division. set()
 * and remove() keep slot positions in step with the entry array, which stays in insertion order.
 * Once resize() runs, the index lives in a heap block that the dictionary owns and frees.
 */
#include "src/common/json/JSONDictionary.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/Check.h"
#include "platform/foundation/Exception.h"
#include "src/common/json/JSONAllocation.h"
#include "src/common/json/JSONScan.h"

namespace common::json {

using platform::Exception;
using platform::Value;

namespace {

// Ascending index capacities. capacityForCount picks the first one that is at least count × 1.33,
// and a count needing more than the last entry fails.
constexpr uint32_t kDictionaryCapacities[] = {
    0,       3,        7,        13,       23,       41,       71,        127,       191,       251,
    383,     631,      1087,     1723,     2803,     4523,     7351,      11959,     19447,     31231,
    50683,   81919,    132607,   214519,   346607,   561109,   907759,    1468927,   2376191,   3845119,
    6221311, 10066421, 16287743, 26354171, 42641881, 68996069, 111638519, 180634607, 292272623, 472907251};

// The multiplier for the remainder by a capacity without a division; the small capacities
// every decoded object of up to 17 members gets are worked out once.
constexpr uint64_t modMagicFor(uint32_t capacity) { return UINT64_C(0xFFFFFFFFFFFFFFFF) / capacity + 1; }

// Capacity 0 gives 0. An empty table never reaches home(), because findSlot and find return before
// it.
uint64_t modMagic(uint32_t capacity) noexcept {
    switch (capacity) {
        case 0: return 0;
        case 3: return modMagicFor(3);
        case 7: return modMagicFor(7);
        case 13: return modMagicFor(13);
        case 23: return modMagicFor(23);
        default: return modMagicFor(capacity);
    }
}

std::string dictionaryReason(const char* selector, const std::string& text) {
    return std::string("*** -[JSONDictionary ") + selector + "]: " + text;
}

}  // namespace

// Example: count 20 gives floor(26.6) = 26, and the first capacity not below 26 is 41. Counts 0 to
// 17 come from kSmall, so 17 gives 23. Capacity always stays above the count, which leaves placeAt
// an empty slot.
uint32_t JSONDictionary::capacityForCount(size_t count) {
    // The common small counts without floating point or a search.
    static constexpr uint8_t kSmall[] = {0, 3, 3, 3, 7, 7, 7, 13, 13, 13, 13, 23, 23, 23, 23, 23, 23, 23};
    if (count < sizeof kSmall) return kSmall[count];
    const auto want = static_cast<uint64_t>(std::floor(static_cast<double>(count) * 1.33));
    const auto* last = std::end(kDictionaryCapacities);
    const auto* it =
        std::lower_bound(std::begin(kDictionaryCapacities), last, want, [](uint32_t a, uint64_t b) { return a < b; });
    // Reached when the wanted capacity exceeds 472907251.
    if (it == last) throw Exception(platform::kMallocException, "Unable to allocate memory for hash table.");
    return *it;
}

// Always throws: instances come only from create().
platform::Ref<JSONDictionary> JSONDictionary::alloc() {
    throw Exception(platform::kInvalidArgumentException,
                    "*** - [JSONDictionary allocWithZone:]: The JSONDictionary class is private to JSONCodec "
                    "and should not be used in this fashion.");
}

// Slots are reserved only when mutable or above kLinearMaxCount entries. Example: an immutable
// 12-entry dictionary gets 12 entries' room and no slots, while one with 13 also gets 23 slots.
platform::Ref<JSONDictionary> JSONDictionary::create(detail::DocumentArena& arena, size_t count, bool isMutable) {
    const uint32_t capacity = capacityForCount(count);
    const bool indexed = isMutable || count > kLinearMaxCount;
    arena.requestRoom(count * sizeof(Entry) + (indexed ? capacity * sizeof(Slot) : 0), true);
    return platform::Ref<JSONDictionary>(new (arena.allocate(sizeof(JSONDictionary)))
                                             JSONDictionary(Key{}, &arena, count, capacity, indexed, isMutable));
}

void JSONDictionary::destroy() noexcept {
    // The destructor runs as the callback, so a grown index is freed there.
    detail::collectionLastHolderGone(this, arena_, whole_, [this] { this->~JSONDictionary(); });
}

// The room holds the entries, then the index's slots.
JSONDictionary::JSONDictionary(Key, detail::DocumentArena* arena, size_t count, uint32_t capacity, bool indexed,
                               bool isMutable) noexcept
    : platform::Dictionary(static_cast<Entry*>(arena->room()), count, isMutable),
      slots_(indexed ? reinterpret_cast<Slot*>(static_cast<char*>(arena->room()) + count * sizeof(Entry)) : nullptr),
      tableSize_(capacity),
      modMagic_(modMagic(capacity)),
      arena_(arena),
      whole_(arena->whole()) {
    // Only an immutable dictionary goes without the index: no change ever needs one.
    TVAPP_DCHECK(indexed || !isMutable);
    // A dictionary of an immutable document is counted on its arena chunk.
    if (whole_) countOn(detail::DocumentArena::pass(), arena->chunk()->count());
    // Zeroing marks every slot empty, since pos 0 means empty.
    if (slots_) std::memset(static_cast<void*>(slots_), 0, sizeof(Slot) * capacity);
}

JSONDictionary::~JSONDictionary() {
    // Only a block from resize() is deleted; arena slots belong to the arena.
    if (ownsSlots_) delete[] slots_;
}

void JSONDictionary::keepHeapKey(std::string& key) { arena_->keepHeapText(&key); }

std::string JSONDictionary::className() const { return "JSONDictionary"; }

// Entry positions do not change, so each occupied slot is re-placed with the same hash and pos
// under the new capacity.
void JSONDictionary::resize(uint32_t capacity) {
    // Capacities only grow; a grown table has a heap block of its own.
    Slot* old = slots_;
    const uint32_t oldCapacity = tableSize_;
    Slot* fresh = new Slot[capacity];
    std::memset(static_cast<void*>(fresh), 0, sizeof(Slot) * capacity);
    slots_ = fresh;
    tableSize_ = capacity;
    modMagic_ = modMagic(capacity);
    for (uint32_t i = 0; i < oldCapacity; ++i)
        if (old[i].pos) placeAt(old[i].hash, old[i].pos);
    if (ownsSlots_) delete[] old;
    ownsSlots_ = true;
}

// Needs at least one empty slot, or the probe never ends; capacityForCount keeps the capacity
// above the count.
void JSONDictionary::placeAt(uint32_t hash, uint32_t pos) noexcept {
    uint32_t i = home(hash);
    while (slots_[i].pos) i = next(i);
    slots_[i] = {hash, pos};
}

// For an empty table this returns 0, which equals tableSize_ and so reads as missing. The loop is
// bounded by tableSize_ and stops at the first empty slot.
uint32_t JSONDictionary::findSlot(uint32_t hash, std::string_view key) const noexcept {
    if (tableSize_ == 0) return 0;
    uint32_t i = home(hash);
    for (uint32_t n = 0; n < tableSize_; ++n, i = next(i)) {
        const Slot& s = slots_[i];
        if (!s.pos) break;
        // The hash is compared first, so the key bytes are compared only on a hash match.
        if (s.hash == hash && entries_[s.pos - 1].key == key) return i;
    }
    return tableSize_;
}

const Value* JSONDictionary::find(std::string_view key) const {
    // A nil key, or a capacity of 0 (no entries in an immutable dictionary), finds nothing.
    if (tableSize_ == 0 || key.data() == nullptr) return nullptr;
    if (!slots_) {
        const Entry* e = scan(key.data(), key.size());
        return e ? &e->value : nullptr;
    }
    const uint32_t i = findSlot(detail::hashBytes(key.data(), key.size()), key);
    return i == tableSize_ ? nullptr : &entries_[slots_[i].pos - 1].value;
}

platform::Dictionary::Entry* JSONDictionary::scan(const char* key, size_t n) const noexcept {
    for (Entry* e = entries_; e != entries_ + count_; ++e) {
        // sameBytes needs n > 0, so an empty key matches on length alone.
        if (e->key.size() == n && (n == 0 || detail::sameBytes(e->key.data(), key, n))) return e;
    }
    return nullptr;
}

void JSONDictionary::checkMutable(const char* selector) const {
    // A mutations_ of 0 marks an immutable dictionary.
    if (mutations_ == 0)
        throw Exception(platform::kInternalInconsistencyException,
                        dictionaryReason(selector, "mutating method sent to immutable object"));
}

void JSONDictionary::advance() noexcept {
    // On wrap-around the counter skips 0, so a mutable dictionary never reads as immutable.
    if (++mutations_ == 0) mutations_ = 1;
}

void JSONDictionary::set(std::string_view key, Value v) {
    static const char* const sel = "setObject:forKey:";
    checkMutable(sel);
    if (key.data() == nullptr)
        throw Exception(platform::kInvalidArgumentException, dictionaryReason(sel, "attempt to insert nil key"));
    if (v.isAbsent())
        throw Exception(platform::kInvalidArgumentException,
                        dictionaryReason(sel, "attempt to insert nil value (key: " + std::string(key) + ")"));
    const uint32_t hash = detail::hashBytes(key.data(), key.size());
    const uint32_t found = findSlot(hash, key);
    // The tableSize_ test keeps an empty table's 0 result from indexing slots_.
    if (tableSize_ && found != tableSize_) {
        // A present key keeps its place and takes the new value.
        entries_[slots_[found].pos - 1].value = std::move(v);
    } else {
        const uint32_t want = capacityForCount(count_ + 1);
        // The table grows before the append, so placeAt has room. Example: on an empty mutable
        // dictionary, want is 3, the table resizes to 3, the entry is appended and placed with pos
        // 1.
        if (tableSize_ < want) resize(want);
        appendEntry(key, std::move(v));
        // After the append, count_ equals the new entry's index plus one.
        placeAt(hash, static_cast<uint32_t>(count_));
    }
    advance();
}

void JSONDictionary::remove(std::string_view key) {
    static const char* const sel = "removeObjectForKey:";
    checkMutable(sel);
    if (key.data() == nullptr)
        throw Exception(platform::kInvalidArgumentException, dictionaryReason(sel, "attempt to remove nil key"));
    if (tableSize_ == 0) return;
    uint32_t hole = findSlot(detail::hashBytes(key.data(), key.size()), key);
    if (hole == tableSize_) return;
    const uint32_t removed = slots_[hole].pos;
    // Erasing shifts the later entries down one, so every slot position above `removed` is
    // decremented next.
    eraseEntry(removed - 1);
    slots_[hole] = {0, 0};
    for (uint32_t i = 0; i < tableSize_; ++i)
        if (slots_[i].pos > removed) --slots_[i].pos;
    // Re-insert the rest of the cluster so that no look-up stops early at the new hole.
    for (uint32_t i = next(hole); slots_[i].pos; i = next(i)) {
        const Slot s = slots_[i];
        slots_[i] = {0, 0};
        placeAt(s.hash, s.pos);
    }
    advance();
}

void JSONDictionary::removeAll() {
    // The platform empties a dictionary by removing its keys one by one.
    while (count_ != 0) remove(entries_[count_ - 1].key);
}

}  // namespace common::json
