#pragma once
// The process-wide cache behind the regular-expression operations: compiled patterns in 13
// sets of 4 ways with a 4x4 LRU matrix per set, a look-aside table for repeated patterns, and
// UTF-16 copies of recent subjects in two groups of four (short and long texts). One mutex
// guards all of it; every member below expects it held.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "src/common/regex/RegexAdditions.h"

struct URegularExpression;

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
        URegularExpression* re = nullptr;
        int32_t captureCount = -1;
        // The text ICU currently holds.
        const SubjectBuffer* subject = nullptr;
        uint64_t subjectGeneration = 0;
        Range textRange{kNotFound, 0};
    };

    static RegexCache& shared();
    std::mutex& mutex() noexcept { return mutex_; }

    // The compiled entry for the pattern, compiling it on a miss; null when it does not
    // compile (the error, when asked for, describes why).
    Entry* entryFor(std::string_view pattern, RegexOptions options, platform::ErrorRef* error);
    // The UTF-16 copy of the subject, converting it on a miss.
    SubjectBuffer* bufferFor(std::string_view subject);
    // Hands ICU the range of the subject as its text unless it already has it.
    bool setSubject(Entry& entry, const SubjectBuffer& buffer, Range range);

    void clear();
    void flush(std::string_view subject);

    static std::atomic<uint64_t>& compiles();
    static size_t hashOf(std::string_view s) noexcept;
    static size_t setFor(size_t hash, RegexOptions options) noexcept {
        return (hash ^ options) % kSets;
    }

    ~RegexCache();

private:
    RegexCache();
    void markUsed(uint16_t& lru, int way);
    static int victim(uint16_t lru);
    void hit(int index, size_t lookAside);
    void clearEntry(Entry& e);

    std::mutex mutex_;
    Entry entries_[kEntries];
    uint16_t lru_[kSets];
    uint8_t lookAside_[kLookAside];
    Entry* lastUsed_ = nullptr;
    SubjectBuffer small_[kWays];
    SubjectBuffer large_[kWays];
    uint16_t smallLru_ = kInitialLru;
    uint16_t largeLru_ = kInitialLru;
    uint64_t nextGeneration_ = 1;
};

// The compile error ("There was an error compiling the regular expression.") with ICU's
// position and context in its user info.
platform::ErrorRef compileError(std::string_view pattern, RegexOptions options, int status, int line, int offset,
                                const std::u16string& pre, const std::u16string& post);

}  // namespace common::regex
