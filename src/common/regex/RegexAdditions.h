#pragma once
// Regular-expression matching, splitting and replacement on UTF-8 text, over ICU's engine
// (its pattern syntax, flags and "$1" replacement templates).
//
// Ranges and capture positions are in UTF-16 units, as the rest of the system counts
// characters. Compiled patterns are cached process-wide (13 sets of 4 ways, least recently
// used replaced first) together with UTF-16 copies of recent subjects; one lock guards the
// cache, so every operation may be called from any thread.
//
// Failures: a pattern that does not compile answers the operation's empty result (false, the
// not-found range, nothing, an empty array, -1) and fills `error` when given. A match that runs
// past ICU's time or stack limit does the same, with ICU's status as the error code. Programming
// errors (absent arguments, ranges past the end, capture numbers the pattern lacks) raise
// platform::Exception with the texts below.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace common::regex {

// A range of UTF-16 units.
struct Range {
    size_t location = 0;
    size_t length = 0;
    size_t end() const noexcept { return location + length; }
    bool operator==(const Range&) const = default;
};

inline constexpr size_t kNotFound = 0x7fffffff;
// A length meaning "up to the end of the text".
inline constexpr size_t kToEnd = static_cast<size_t>(-1);
inline constexpr Range kNotFoundRange{kNotFound, 0};
inline constexpr Range kWholeRange{0, kToEnd};

// ICU's pattern flags, passed through unchanged.
using RegexOptions = uint32_t;
inline constexpr RegexOptions kNoOptions = 0;
inline constexpr RegexOptions kCaseless = 2;
inline constexpr RegexOptions kComments = 4;
inline constexpr RegexOptions kMultiline = 8;
inline constexpr RegexOptions kDotAll = 32;
inline constexpr RegexOptions kUnicodeWordBoundaries = 256;

// Options of the block forms.
using EnumerationOptions = uint32_t;
inline constexpr EnumerationOptions kEnumerationNoOptions = 0;
inline constexpr EnumerationOptions kCapturedStringsNotRequired = 0x200;
inline constexpr EnumerationOptions kReleaseStringsBeforeBlockCallback = 0x400;
inline constexpr EnumerationOptions kFastCapturedStrings = 0x800;

inline constexpr const char* kICURegexErrorDomain = "ICURegexErrorDomain";
inline constexpr const char* kICURegexException = "ICURegexException";
// User-info keys of the errors.
inline constexpr const char* kICURegexRegexKey = "ICURegexRegex";
inline constexpr const char* kICURegexRegexOptionsKey = "ICURegexRegexOptions";
inline constexpr const char* kICURegexErrorCodeKey = "ICURegexErrorCode";
inline constexpr const char* kICURegexErrorNameKey = "ICURegexErrorName";
inline constexpr const char* kICURegexLineKey = "ICURegexLine";
inline constexpr const char* kICURegexOffsetKey = "ICURegexOffset";
inline constexpr const char* kICURegexPreContextKey = "ICURegexPreContext";
inline constexpr const char* kICURegexPostContextKey = "ICURegexPostContext";
inline constexpr const char* kICURegexSubjectStringKey = "ICURegexSubjectString";
inline constexpr const char* kICURegexSubjectRangeKey = "ICURegexSubjectRange";
inline constexpr const char* kICURegexReplacementStringKey = "ICURegexReplacementString";
inline constexpr const char* kICURegexEnumerationOptionsKey = "ICURegexEnumerationOptions";

// Limits set on every compiled pattern: ICU match-engine steps (each about ten thousand
// backtracking steps) and the backtrack stack in bytes. Patterns can come from the backend.
inline constexpr int32_t kMatchTimeLimit = 1000;
inline constexpr int32_t kMatchStackLimit = 8 * 1024 * 1024;

// Text that may be absent (nil). Strings and string views convert implicitly.
using Text = std::optional<std::string_view>;

// A (key, capture) pair of the dictionary forms.
struct KeyCapture {
    Text key;
    int capture;
};

// Block forms: captured strings and ranges hold the whole match followed by every group
// (captureCount entries); a group that did not take part gives "" and the not-found range.
// Setting `stop` ends the enumeration.
using EnumerationBlock = std::function<void(size_t captureCount, const std::vector<std::string>& capturedStrings,
                                            const std::vector<Range>& capturedRanges, bool& stop)>;
using ReplacementBlock = std::function<std::string(size_t captureCount, const std::vector<std::string>& capturedStrings,
                                                   const std::vector<Range>& capturedRanges, bool& stop)>;

// Whether a match exists in the range.
bool isMatchedByRegex(Text subject, Text regex);
bool isMatchedByRegex(Text subject, Text regex, Range range);
bool isMatchedByRegex(Text subject, Text regex, RegexOptions options, Range range, platform::ErrorRef* error);

// Range of the capture in the first match; the not-found range without a match or when the
// capture did not take part.
Range rangeOfRegex(Text subject, Text regex);
Range rangeOfRegex(Text subject, Text regex, int capture);
Range rangeOfRegex(Text subject, Text regex, Range range);
Range rangeOfRegex(Text subject, Text regex, RegexOptions options, Range range, int capture, platform::ErrorRef* error);

// Text of that range, or nothing.
std::optional<std::string> stringByMatching(Text subject, Text regex);
std::optional<std::string> stringByMatching(Text subject, Text regex, int capture);
std::optional<std::string> stringByMatching(Text subject, Text regex, Range range);
std::optional<std::string> stringByMatching(Text subject, Text regex, RegexOptions options, Range range, int capture,
                                            platform::ErrorRef* error);

// The range's text with every match replaced by the template.
std::optional<std::string> stringByReplacingOccurrencesOfRegex(Text subject, Text regex, Text replacement);
std::optional<std::string> stringByReplacingOccurrencesOfRegex(Text subject, Text regex, Text replacement, Range range);
std::optional<std::string> stringByReplacingOccurrencesOfRegex(Text subject, Text regex, Text replacement,
                                                               RegexOptions options, Range range,
                                                               platform::ErrorRef* error);

// The capture (default 0) of every match.
std::vector<std::string> componentsMatchedByRegex(Text subject, Text regex);
std::vector<std::string> componentsMatchedByRegex(Text subject, Text regex, int capture);
std::vector<std::string> componentsMatchedByRegex(Text subject, Text regex, Range range);
std::vector<std::string> componentsMatchedByRegex(Text subject, Text regex, RegexOptions options, Range range,
                                                  int capture, platform::ErrorRef* error);

// The first match: whole match, then every group.
std::vector<std::string> captureComponentsMatchedByRegex(Text subject, Text regex);
std::vector<std::string> captureComponentsMatchedByRegex(Text subject, Text regex, Range range);
std::vector<std::string> captureComponentsMatchedByRegex(Text subject, Text regex, RegexOptions options, Range range,
                                                         platform::ErrorRef* error);

// One such list per match.
std::vector<std::vector<std::string>> arrayOfCaptureComponentsMatchedByRegex(Text subject, Text regex);
std::vector<std::vector<std::string>> arrayOfCaptureComponentsMatchedByRegex(Text subject, Text regex, Range range);
std::vector<std::vector<std::string>> arrayOfCaptureComponentsMatchedByRegex(Text subject, Text regex,
                                                                             RegexOptions options, Range range,
                                                                             platform::ErrorRef* error);

// The pieces between matches; trailing empty pieces are dropped when the last match ends
// the range.
std::vector<std::string> componentsSeparatedByRegex(Text subject, Text regex);
std::vector<std::string> componentsSeparatedByRegex(Text subject, Text regex, Range range);
std::vector<std::string> componentsSeparatedByRegex(Text subject, Text regex, RegexOptions options, Range range,
                                                    platform::ErrorRef* error);

// Dictionaries from matches: each key paired with its capture's text; a capture that did not
// take part leaves its key out. The list form reads pairs up to the first absent key (at most
// 62 pairs).
platform::DictRef dictionaryByMatchingRegex(Text subject, Text regex,
                                            std::initializer_list<KeyCapture> keysAndCaptures);
platform::DictRef dictionaryByMatchingRegex(Text subject, Text regex, Range range,
                                            std::initializer_list<KeyCapture> keysAndCaptures);
platform::DictRef dictionaryByMatchingRegex(Text subject, Text regex, RegexOptions options, Range range,
                                            platform::ErrorRef* error,
                                            std::initializer_list<KeyCapture> keysAndCaptures);
platform::DictRef dictionaryByMatchingRegex(Text subject, Text regex, RegexOptions options, Range range,
                                            platform::ErrorRef* error, const Text* keys, const int* captures,
                                            size_t count);
std::vector<platform::DictRef> arrayOfDictionariesByMatchingRegex(Text subject, Text regex,
                                                                  std::initializer_list<KeyCapture> keysAndCaptures);
std::vector<platform::DictRef> arrayOfDictionariesByMatchingRegex(Text subject, Text regex, Range range,
                                                                  std::initializer_list<KeyCapture> keysAndCaptures);
std::vector<platform::DictRef> arrayOfDictionariesByMatchingRegex(Text subject, Text regex, RegexOptions options,
                                                                  Range range, platform::ErrorRef* error,
                                                                  std::initializer_list<KeyCapture> keysAndCaptures);
std::vector<platform::DictRef> arrayOfDictionariesByMatchingRegex(Text subject, Text regex, RegexOptions options,
                                                                  Range range, platform::ErrorRef* error,
                                                                  const Text* keys, const int* captures, size_t count);

// Number of groups of the pattern; -1 when it does not compile.
long captureCount(Text regex);
long captureCountWithOptions(Text regex, RegexOptions options, platform::ErrorRef* error);
long captureCountForRegex(Text regex);
long captureCountForRegex(Text regex, RegexOptions options, platform::ErrorRef* error);
bool isRegexValid(Text regex);
bool isRegexValidWithOptions(Text regex, RegexOptions options, platform::ErrorRef* error);

// Block forms run their blocks without the cache lock, on private copies of the compiled
// pattern and the text, so a block may call the operations above. They answer true exactly
// when no error occurred.
bool enumerateStringsMatchedByRegex(Text subject, Text regex, const EnumerationBlock& block);
bool enumerateStringsMatchedByRegex(Text subject, Text regex, RegexOptions options, Range range,
                                    platform::ErrorRef* error, EnumerationOptions enumerationOptions,
                                    const EnumerationBlock& block);
// Each piece between matches as capture 0, followed by the groups of the match after it.
bool enumerateStringsSeparatedByRegex(Text subject, Text regex, const EnumerationBlock& block);
bool enumerateStringsSeparatedByRegex(Text subject, Text regex, RegexOptions options, Range range,
                                      platform::ErrorRef* error, EnumerationOptions enumerationOptions,
                                      const EnumerationBlock& block);
std::optional<std::string> stringByReplacingOccurrencesOfRegex(Text subject, Text regex, const ReplacementBlock& block);
std::optional<std::string> stringByReplacingOccurrencesOfRegex(Text subject, Text regex, RegexOptions options,
                                                               Range range, platform::ErrorRef* error,
                                                               EnumerationOptions enumerationOptions,
                                                               const ReplacementBlock& block);

// In place, on a mutable text: the number of replacements.
long replaceOccurrencesOfRegex(std::string& subject, Text regex, Text replacement);
long replaceOccurrencesOfRegex(std::string& subject, Text regex, Text replacement, Range range);
long replaceOccurrencesOfRegex(std::string& subject, Text regex, Text replacement, RegexOptions options, Range range,
                               platform::ErrorRef* error);
long replaceOccurrencesOfRegex(std::string& subject, Text regex, const ReplacementBlock& block);
long replaceOccurrencesOfRegex(std::string& subject, Text regex, RegexOptions options, Range range,
                               platform::ErrorRef* error, EnumerationOptions enumerationOptions,
                               const ReplacementBlock& block);

// Empties the pattern and subject caches (as on a low-memory warning).
void clearStringCache();
// Forgets every cached association with this text.
void flushCachedRegexData(Text subject);

// Test seams: how many patterns have been compiled into the cache so far, and the cache set a
// pattern falls into.
uint64_t compileCountForTesting();
size_t cacheSetForRegexForTesting(std::string_view regex, RegexOptions options);

}  // namespace common::regex
