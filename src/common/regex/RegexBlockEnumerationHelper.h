#pragma once
// The block forms' private copy of a compiled pattern and of the subject's text: taken under
// the cache lock, used without it, so blocks may run any regular-expression operation.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "src/common/regex/RegexAdditions.h"
#include "src/common/regex/RegexHandle.h"

namespace common::regex {

class RegexBlockEnumerationHelper {
public:
    // Raises the exceptions of the checks; when the pattern does not compile, ready() is false
    // and `error` (when given) holds the compile error.
    RegexBlockEnumerationHelper(const char* selector, const char* receiverClass, Text subject, Text regex,
                                RegexOptions options, Range range, platform::ErrorRef* error);
    RegexBlockEnumerationHelper(const RegexBlockEnumerationHelper&) = delete;
    RegexBlockEnumerationHelper& operator=(const RegexBlockEnumerationHelper&) = delete;

    bool ready() const noexcept { return re_ != nullptr; }
    const Range& range() const noexcept { return range_; }
    size_t groupCount() const noexcept { return groups_; }

    // One match: the whole match and every group, in subject coordinates.
    struct Match {
        std::vector<Range> ranges;
    };
    // Calls `onMatch` for every match in order until it answers false. False when ICU failed
    // (the error, when given, says "An unexpected error occurred.").
    template <class F>
    bool forEachMatch(F&& onMatch, platform::ErrorRef* error);

    // Text of a range in subject coordinates ("" for the not-found range).
    std::string textOf(Range r) const;
    std::vector<std::string> textsOf(const std::vector<Range>& ranges) const;

private:
    bool begin(int* status);
    bool next(Match& m, int* status);
    void fail(int status, platform::ErrorRef* error) const;

    RegexHandle re_;
    std::u16string text_;  // the range's characters
    std::string utf8_;     // the range's bytes, when UTF-16 units and bytes coincide
    bool ascii_ = false;
    std::string regex_;
    RegexOptions options_ = 0;
    Range range_;
    size_t groups_ = 0;
};

template <class F>
bool RegexBlockEnumerationHelper::forEachMatch(F&& onMatch, platform::ErrorRef* error) {
    int status = 0;
    if (!begin(&status)) {
        fail(status, error);
        return false;
    }
    Match m;
    while (next(m, &status)) {
        if (!onMatch(m)) return true;
    }
    if (status > 0) {
        fail(status, error);
        return false;
    }
    return true;
}

}  // namespace common::regex
