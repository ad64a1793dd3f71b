/*
 * Implements the shared cache of patterns and subjects. entryFor() looks for a compiled pattern in
 * three places: the last-used entry, then the look-aside slot, then the four ways of its hashed
 * set. On a miss it compiles into the set's least recently used way. bufferFor() keeps UTF-8
 * subjects with their UTF-16 copies, split by converted length into a small and a large group,
 * each with its own LRU word. setSubject() avoids giving ICU a text it already holds, tracked by
 * buffer address, generation and range. clear() and flush() reset this state, and every entry
 * point expects the mutex held.
 */
#include "src/common/regex/RegexCache.h"

#include <unicode/parseerr.h>
#include <unicode/uregex.h>
#include <unicode/utypes.h>

#include <cstring>

#include "platform/foundation/Check.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Utf.h"

namespace common::regex {

namespace {

// Fills `out` with the UTF-16 form of `s`; invalid UTF-8 becomes replacement characters.
bool convert(std::string_view s, std::u16string& out) {
    // Strict conversion comes first. On invalid UTF-8, the lossy result replaces whatever was
    // written, and the false answer marks the buffer as not lossless.
    if (platform::utf::toUtf16(s, out)) return true;
    out = platform::utf::toUtf16(s);
    return false;
}

}  // namespace

RegexCache& RegexCache::shared() {
    // Built once on first use, with initialization that is thread-safe under C++11. As a static it
    // never moves, so pointers to its entries and buffers stay stable.
    static RegexCache cache;
    return cache;
}

std::atomic<uint64_t>& RegexCache::compiles() {
    // Counts successful compiles only; a plain counter needs no ordering with other memory.
    static std::atomic<uint64_t> n{0};
    return n;
}

size_t RegexCache::hashOf(std::string_view s) noexcept { return std::hash<std::string_view>{}(s); }

RegexCache::RegexCache() {
    // 0x0137 gives way 0 the row 0111, way 1 0011, way 2 0001 and way 3 0000, so way 3 is the
    // first victim.
    for (auto& l : lru_) l = kInitialLru;
    // Zeroed look-aside slots all point at entry 0, which matches nothing until a pattern compiles
    // there.
    std::memset(lookAside_, 0, sizeof lookAside_);
    // Small buffers reserve their capacity once; bufferFor copies into it, and clear() keeps it.
    for (auto& b : small_) b.chars.reserve(kSmallSubject);
}

// Each entry's handle closes its pattern.
RegexCache::~RegexCache() = default;

// Row w of the LRU matrix is nibble w; using way w sets its row and clears column w
// (bit w ^ 3 of every row). The least recently used way is the highest one whose row is empty.
void RegexCache::markUsed(uint16_t& lru, int way) {
    TVAPP_DCHECK(way >= 0 && way < kWays);
    // Example: using way 3 on 0x0137 sets nibble 3, giving 0xF137, then clears bit 0 of every
    // nibble, giving 0xE026. victim() then picks way 2, now the oldest.
    lru = static_cast<uint16_t>(lru | (0xF << (4 * way)));
    lru = static_cast<uint16_t>(lru & ~(0x1111 << (way ^ 3)));
}

int RegexCache::victim(uint16_t lru) {
    for (int w = kWays - 1; w >= 0; --w)
        if (((lru >> (4 * w)) & 0xF) == 0) return w;
    // Fallback when no row is empty.
    return kWays - 1;
}

void RegexCache::hit(int index, size_t lookAside) {
    // A hit refreshes all three lookup paths: the last-used pointer, the look-aside slot and the
    // set's LRU word.
    lastUsed_ = &entries_[index];
    lookAside_[lookAside] = static_cast<uint8_t>(index);
    markUsed(lru_[index / kWays], index % kWays);
}

void RegexCache::clearEntry(Entry& e) {
    e.re.reset();
    e.pattern.clear();
    e.pattern.shrink_to_fit();
    e.hash = 0;
    e.options = 0;
    e.captureCount = -1;
    e.subject = nullptr;
    e.subjectGeneration = 0;
    e.textRange = Range{kNotFound, 0};
    // Keeps the fast path from returning this slot until it compiles again and hit() sets the
    // pointer anew.
    if (lastUsed_ == &e) lastUsed_ = nullptr;
}

RegexCache::Entry* RegexCache::entryFor(std::string_view pattern, RegexOptions options, platform::ErrorRef* error) {
    mutex_.assertHeld();
    const auto address = reinterpret_cast<uintptr_t>(pattern.data());
    // The slot is keyed by the address of the pattern's storage, so calls that pass the same
    // storage hit it. A collision costs only a miss, because the slot's contents are still
    // compared.
    const size_t lookAside = ((address / 16) + options + (options / 16)) % kLookAside;

    // The fastest path returns without touching the LRU word or the look-aside slot.
    if (lastUsed_ && lastUsed_->re && lastUsed_->options == options && lastUsed_->pattern == pattern) return lastUsed_;
    {
        int index = lookAside_[lookAside];
        Entry& e = entries_[index];
        if (e.re && e.options == options && e.pattern == pattern) {
            hit(index, lookAside);
            return &e;
        }
    }
    const size_t hash = hashOf(pattern);
    // Example: hash 27 with options 2 gives (27 ^ 2) % 13 = 25 % 13 = 12.
    const size_t set = setFor(hash, options);
    for (int w = 0; w < kWays; ++w) {
        int index = static_cast<int>(set) * kWays + w;
        Entry& e = entries_[index];
        if (e.re && e.hash == hash && e.options == options && e.pattern == pattern) {
            hit(index, lookAside);
            return &e;
        }
    }

    const int way = victim(lru_[set]);
    const int index = static_cast<int>(set) * kWays + way;
    Entry& e = entries_[index];
    // The victim loses its old compiled pattern before the new text is stored, even if compiling
    // then fails.
    clearEntry(e);
    e.pattern.assign(pattern);
    e.hash = hash;
    e.options = options;

    std::u16string text;
    convert(pattern, text);
    UParseError parse{};
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes UTF-16, so the pattern is converted first, lossily when it is not valid UTF-8.
    RegexHandle re(uregex_open(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), options,
                               &parse, &status));
    if (U_SUCCESS(status)) {
        uregex_setTimeLimit(re.get(), kMatchTimeLimit, &status);
        uregex_setStackLimit(re.get(), kMatchStackLimit, &status);
    }
    if (U_FAILURE(status)) {
        // A failed compile leaves the way empty and unmarked in the LRU, so the next miss in this
        // set takes it again.
        clearEntry(e);
        if (error) {
            // ICU's context arrays are NUL-terminated UTF-16.
            auto pre = std::u16string(reinterpret_cast<const char16_t*>(parse.preContext));
            auto post = std::u16string(reinterpret_cast<const char16_t*>(parse.postContext));
            *error = compileError(pattern, options, status, parse.line, parse.offset, pre, post);
        }
        return nullptr;
    }
    compiles().fetch_add(1, std::memory_order_relaxed);
    e.re = std::move(re);
    UErrorCode groupStatus = U_ZERO_ERROR;
    // The count leaves out group 0; the enumeration helper sizes its match ranges as this count
    // plus one.
    e.captureCount = uregex_groupCount(e.re.get(), &groupStatus);
    hit(index, lookAside);
    return &e;
}

RegexCache::SubjectBuffer* RegexCache::bufferFor(std::string_view subject) {
    mutex_.assertHeld();
    const size_t hash = hashOf(subject);
    for (int w = 0; w < kWays; ++w) {
        // Both groups are searched, because a subject's group follows from its converted length,
        // which is unknown before conversion.
        for (auto* group : {&small_[0], &large_[0]}) {
            SubjectBuffer& b = group[w];
            if (b.filled && b.hash == hash && b.utf8 == subject) {
                markUsed(group == small_ ? smallLru_ : largeLru_, w);
                return &b;
            }
        }
    }
    std::u16string converted;
    bool lossless = convert(subject, converted);
    // Example: 2047 UTF-16 units go to small_, and 2048 go to large_.
    const bool small = converted.size() < kSmallSubject;
    SubjectBuffer* group = small ? small_ : large_;
    uint16_t& lru = small ? smallLru_ : largeLru_;
    const int way = victim(lru);
    SubjectBuffer& b = group[way];
    b.utf8.assign(subject);
    b.hash = hash;
    if (small) {
        // Short texts reuse the buffer's own storage.
        b.chars.assign(converted);
    } else {
        b.chars = std::move(converted);
    }
    // Equal unit and byte counts mean every character is one byte, so UTF-16 indexes equal byte
    // offsets.
    b.ascii = lossless && b.chars.size() == subject.size();
    b.lossless = lossless;
    // A fresh generation lets setSubject notice that this buffer now holds another text, even at
    // the same address.
    b.generation = nextGeneration_++;
    b.filled = true;
    markUsed(lru, way);
    return &b;
}

bool RegexCache::setSubject(Entry& entry, const SubjectBuffer& buffer, Range range) {
    mutex_.assertHeld();
    TVAPP_DCHECK(entry.re && range.location <= buffer.chars.size() &&
                 range.length <= buffer.chars.size() - range.location);
    // Same buffer, generation and range: ICU already has this text, and its match position is
    // kept.
    if (entry.subject == &buffer && entry.subjectGeneration == buffer.generation && entry.textRange == range)
        return true;
    UErrorCode status = U_ZERO_ERROR;
    // ICU reads the buffer's storage in place, without a copy.
    uregex_setText(entry.re.get(), reinterpret_cast<const UChar*>(buffer.chars.data()) + range.location,
                   static_cast<int32_t>(range.length), &status);
    if (U_FAILURE(status)) {
        // Forgetting the subject makes the next call try again.
        entry.subject = nullptr;
        return false;
    }
    entry.subject = &buffer;
    entry.subjectGeneration = buffer.generation;
    entry.textRange = range;
    return true;
}

void RegexCache::clear() {
    mutex_.assertHeld();
    for (auto& e : entries_) clearEntry(e);
    for (auto& l : lru_) l = kInitialLru;
    std::memset(lookAside_, 0, sizeof lookAside_);
    lastUsed_ = nullptr;
    for (auto* group : {&small_[0], &large_[0]}) {
        for (int w = 0; w < kWays; ++w) {
            SubjectBuffer& b = group[w];
            b.utf8.clear();
            b.filled = false;
            b.hash = 0;
            b.generation = nextGeneration_++;
            // Only large buffers give their memory back; small ones keep the capacity reserved at
            // construction.
            if (group == large_) {
                b.chars.clear();
                b.chars.shrink_to_fit();
                b.utf8.shrink_to_fit();
            }
        }
    }
    smallLru_ = largeLru_ = kInitialLru;
}

void RegexCache::flush(std::string_view subject) {
    mutex_.assertHeld();
    const size_t hash = hashOf(subject);
    for (auto& e : entries_) {
        // Every entry forgets its text, whatever subject it held, so the next setSubject hands ICU
        // the text again.
        e.subject = nullptr;
        e.textRange = Range{kNotFound, 0};
    }
    for (auto* group : {&small_[0], &large_[0]}) {
        for (int w = 0; w < kWays; ++w) {
            SubjectBuffer& b = group[w];
            // Buffers match by hash and byte length only; their bytes are not compared.
            if (b.filled && b.hash == hash && b.utf8.size() == subject.size()) {
                b.filled = false;
                b.utf8.clear();
                b.generation = nextGeneration_++;
            }
        }
    }
}

platform::ErrorRef compileError(std::string_view pattern, RegexOptions options, int status, int line, int offset,
                                const std::u16string& pre, const std::u16string& post) {
    const char* name = u_errorName(static_cast<UErrorCode>(status));
    auto info = platform::Dictionary::make();
    info->set(platform::kLocalizedDescriptionKey, "There was an error compiling the regular expression.");
    std::string preText = platform::utf::fromUtf16(pre);
    std::string postText = platform::utf::fromUtf16(post);
    // A negative offset means ICU gave no position, so the reason leaves out line, column and
    // context.
    if (offset >= 0) {
        info->set(platform::kLocalizedFailureReasonKey,
                  platform::fmt("The error %@ occurred at line %d, column %d: %@<<HERE>>%@", name, line, offset,
                                preText, postText));
    } else {
        info->set(platform::kLocalizedFailureReasonKey, platform::fmt("The error %@ occurred.", name));
    }
    info->set(kICURegexRegexKey, std::string(pattern));
    info->set(kICURegexRegexOptionsKey, static_cast<long long>(options));
    info->set(kICURegexErrorCodeKey, status);
    info->set(kICURegexErrorNameKey, name);
    info->set(kICURegexLineKey, line);
    info->set(kICURegexOffsetKey, offset);
    info->set(kICURegexPreContextKey, preText);
    info->set(kICURegexPostContextKey, postText);
    // Frozen before it goes into the error.
    info->setImmutable();
    return platform::Error::make(kICURegexErrorDomain, status, info);
}

}  // namespace common::regex
