#pragma once
// The process-wide cache behind the regular-expression operations: compiled patterns in 13
// sets of 4 ways with a 4x4 LRU matrix per set, a look-aside table for repeated patterns, and
// UTF-16 copies of recent subjects in two groups of four (short and long texts). One mutex
// guards all of it; every member below expects it held, and so do the entries and buffers
// they hand out.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Mutex.h"
#include "src/common/regex/RegexAdditions.h"
#include "src/common/regex/RegexHandle.h"

namespace common::regex {

class RegexCache {
public:
    static constexpr int kSets = 13;
    static constexpr int kWays = 4;
    static constexpr int kEntries = kSets * kWays;
    static constexpr int kLookAside = 64;
    static constexpr uint16_t kInitialLru = 0x0137;  // way 0 most recent, way 3 least
    static constexpr size_t kSmallSubject = 2048;    // UTF-16 units

    // A UTF-16 copy of one subject, keyed by its content.
    struct SubjectBuffer {
        std::string utf8;
        size_t hash = 0;
        std::u16string chars;
        bool ascii = false;       // UTF-16 index == byte offset
        bool lossless = false;    // the text was valid UTF-8
        uint64_t generation = 0;  // changes whenever the buffer takes another text
        bool filled = false;
    };

    struct Entry {
        std::string pattern;
        size_t hash = 0;
        RegexOptions options = 0;
        RegexHandle re;
        int32_t captureCount = -1;
        // The text ICU currently holds.
        const SubjectBuffer* subject = nullptr;
        uint64_t subjectGeneration = 0;
        Range textRange{kNotFound, 0};
    };

    static RegexCache& shared();
    platform::Mutex& mutex() noexcept RETURN_CAPABILITY(mutex_) { return mutex_; }

    // The compiled entry for the pattern, compiling it on a miss; null when it does not
    // compile (the error, when asked for, describes why).
    Entry* entryFor(std::string_view pattern, RegexOptions options, platform::ErrorRef* error) REQUIRES(mutex_);
    // The UTF-16 copy of the subject, converting it on a miss.
    SubjectBuffer* bufferFor(std::string_view subject) REQUIRES(mutex_);
    // Hands ICU the range of the subject as its text unless it already has it.
    bool setSubject(Entry& entry, const SubjectBuffer& buffer, Range range) REQUIRES(mutex_);

    void clear() REQUIRES(mutex_);
    void flush(std::string_view subject) REQUIRES(mutex_);

    static std::atomic<uint64_t>& compiles();
    static size_t hashOf(std::string_view s) noexcept;
    static size_t setFor(size_t hash, RegexOptions options) noexcept { return (hash ^ options) % kSets; }

    ~RegexCache();

private:
    RegexCache();
    void markUsed(uint16_t& lru, int way);
    static int victim(uint16_t lru);
    void hit(int index, size_t lookAside) REQUIRES(mutex_);
    void clearEntry(Entry& e) REQUIRES(mutex_);

    platform::Mutex mutex_;
    Entry entries_[kEntries] GUARDED_BY(mutex_);
    uint16_t lru_[kSets] GUARDED_BY(mutex_);
    uint8_t lookAside_[kLookAside] GUARDED_BY(mutex_);
    Entry* lastUsed_ GUARDED_BY(mutex_) = nullptr;
    SubjectBuffer small_[kWays] GUARDED_BY(mutex_);
    SubjectBuffer large_[kWays] GUARDED_BY(mutex_);
    uint16_t smallLru_ GUARDED_BY(mutex_) = kInitialLru;
    uint16_t largeLru_ GUARDED_BY(mutex_) = kInitialLru;
    uint64_t nextGeneration_ GUARDED_BY(mutex_) = 1;
};

// The compile error ("There was an error compiling the regular expression.") with ICU's
// position and context in its user info.
platform::ErrorRef compileError(std::string_view pattern, RegexOptions options, int status, int line, int offset,
                                const std::u16string& pre, const std::u16string& post);

}  // namespace common::regex
