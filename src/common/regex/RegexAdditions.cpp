/*
 * Regex matching, splitting and replacing on UTF-8 text through ICU, with all positions given in
 * UTF-16 units. Most forms go through run. It takes the shared RegexCache lock, checks lengths,
 * gets the compiled Entry and the subject Buffer, resolves the range, binds the range's text to
 * the entry, and hands a Job to a work lambda. Exceptions found while the lock is held are stored
 * in a pending slot and thrown only after the lock is released. The block forms use
 * RegexBlockEnumerationHelper::forEachMatch instead. The in-place forms splice the new text into
 * the subject and flush what the cache holds for the old text.
 */
#include "src/common/regex/RegexAdditions.h"

#include <unicode/uregex.h>

#include <climits>
#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/Utf.h"
#include "src/common/regex/RegexBlockEnumerationHelper.h"
#include "src/common/regex/RegexCache.h"
#include "src/common/regex/RegexChecks.h"

namespace common::regex {

using checks::Caller;
using platform::ErrorRef;
using Entry = RegexCache::Entry;
using Buffer = RegexCache::SubjectBuffer;

namespace {

// Tells run to skip its capture check. INT_MIN can never be a valid capture index.
constexpr int kNoCapture = INT_MIN;
// fromPairs keeps at most this many key/capture pairs and drops any beyond it without error.
constexpr size_t kMaxKeyPairs = 62;

// These operation names are passed to the checks helpers as the Caller, so raised exceptions and
// errors identify which call failed.
const char* const kSelIsMatched = "isMatchedByRegex:options:inRange:error:";
const char* const kSelRangeOf = "rangeOfRegex:options:inRange:capture:error:";
const char* const kSelStringByMatching = "stringByMatching:options:inRange:capture:error:";
const char* const kSelReplace = "stringByReplacingOccurrencesOfRegex:withString:options:range:error:";
const char* const kSelComponents = "componentsMatchedByRegex:options:range:capture:error:";
const char* const kSelCaptureComponents = "captureComponentsMatchedByRegex:options:range:error:";
const char* const kSelArrayOfCaptures = "arrayOfCaptureComponentsMatchedByRegex:options:range:error:";
const char* const kSelSeparated = "componentsSeparatedByRegex:options:range:error:";
const char* const kSelDictionary = "dictionaryByMatchingRegex:options:range:error:withKeys:forCaptures:count:";
const char* const kSelArrayOfDictionaries =
    "arrayOfDictionariesByMatchingRegex:options:range:error:withKeys:forCaptures:count:";
const char* const kSelCaptureCount = "captureCountWithOptions:error:";
const char* const kSelCaptureCountForRegex = "captureCountForRegex:options:error:";
const char* const kSelIsValid = "isRegexValidWithOptions:error:";
const char* const kSelEnumerate = "enumerateStringsMatchedByRegex:options:inRange:error:enumerationOptions:usingBlock:";
const char* const kSelEnumerateSeparated =
    "enumerateStringsSeparatedByRegex:options:inRange:error:enumerationOptions:usingBlock:";
const char* const kSelReplaceBlock =
    "stringByReplacingOccurrencesOfRegex:options:inRange:error:enumerationOptions:usingBlock:";
const char* const kSelMutableReplace = "replaceOccurrencesOfRegex:withString:options:range:error:";
const char* const kSelMutableReplaceBlock =
    "replaceOccurrencesOfRegex:options:inRange:error:enumerationOptions:usingBlock:";

// What a locked operation works on: the compiled entry holding the range's text.
struct Job {
    // status gathers ICU failures across calls. ICU functions do nothing when handed a status that
    // has already failed, so after the first error the later steps in a Job become no-ops.
    Entry& entry;
    const Buffer& buffer;
    Range range;
    UErrorCode status = U_ZERO_ERROR;

    URegularExpression* re() const { return entry.re.get(); }
    int32_t groups() const { return entry.captureCount; }
    // A group of the current match in subject coordinates; not found when it took no part.
    Range group(int32_t g) {
        // uregex_start gives -1 for a group that took no part in the match. ICU offsets count from
        // the start of the range's text, so range.location is added back; a group at ICU offset 3
        // in a range starting at 10 is at 13.
        int32_t s = uregex_start(entry.re.get(), g, &status);
        int32_t e = uregex_end(entry.re.get(), g, &status);
        if (U_FAILURE(status) || s < 0) return kNotFoundRange;
        return Range{range.location + static_cast<size_t>(s), static_cast<size_t>(e - s)};
    }
    // Returns empty text for a not-found or empty range. An ASCII buffer has one byte per UTF-16
    // unit, so it is sliced as UTF-8 directly; any other buffer converts the UTF-16 slice.
    std::string text(Range r) const {
        if (r.location == kNotFound || r.length == 0) return std::string();
        if (buffer.ascii) return buffer.utf8.substr(r.location, r.length);
        return platform::utf::fromUtf16(std::u16string_view(buffer.chars).substr(r.location, r.length));
    }
    // findFirst searches from index 0 whatever state came before. restart rewinds so that findNext
    // begins at the start of the text. findNext stops at once if an earlier step failed.
    bool findFirst() { return uregex_find(entry.re.get(), 0, &status); }
    void restart() { uregex_reset(entry.re.get(), 0, &status); }
    bool findNext() { return U_SUCCESS(status) && uregex_findNext(entry.re.get(), &status); }
};

// The entry's own buffer is reused only when it is still filled, its generation has not moved on,
// and its UTF-8 equals this subject. Otherwise the cache supplies a buffer for the subject.
Buffer* subjectFor(RegexCache& cache, Entry& e, std::string_view subject) REQUIRES(cache.mutex()) {
    // The text the entry already holds, compared by content.
    if (e.subject && e.subjectGeneration == e.subject->generation && e.subject->filled && e.subject->utf8 == subject)
        return const_cast<Buffer*>(e.subject);
    return cache.bufferFor(subject);
}

// Runs `work` under the cache lock on the compiled pattern with the range's text. Checks
// that fail under the lock raise after it is released. Answers false when the pattern did not
// compile or ICU failed (the error, when given, says which); `work`'s result is then void.
template <class Work>
bool run(const Caller& caller, Text subject, Text regex, RegexOptions options, Range range, int capture,
         ErrorRef* error, Work&& work) {
    // Missing subject or pattern arguments raise here, before the lock is taken.
    checks::requireArguments(caller, subject, regex);
    std::optional<platform::Exception> pending;
    bool ok = false;
    {
        RegexCache& cache = RegexCache::shared();
        platform::MutexLock lock(cache.mutex());
        // The do/while(false) lets each failed check break out to the end of the lock scope, so
        // the lock is released before pending is thrown.
        do {
            // ICU takes int32 lengths, so a pattern of INT_MAX bytes or more is refused.
            if (regex->size() >= static_cast<size_t>(INT_MAX)) {
                pending = checks::exception(caller, platform::kRangeException, "Regex string length exceeds INT_MAX");
                break;
            }
            // Valid UTF-8 never has more UTF-16 units than bytes, so counting UTF-16 units is
            // needed only when the byte length already reaches INT_MAX.
            if (subject->size() >= static_cast<size_t>(INT_MAX) &&
                platform::utf::utf16Length(*subject) >= static_cast<size_t>(INT_MAX)) {
                pending = checks::exception(caller, platform::kRangeException, "String length exceeds INT_MAX.");
                break;
            }
            // A pattern that fails to compile yields no entry, and entryFor fills in error. run
            // then answers false with nothing pending.
            Entry* entry = cache.entryFor(*regex, options, error);
            if (!entry) break;
            Buffer* buffer = subjectFor(cache, *entry, *subject);
            // The range is checked against the subject's length in UTF-16 units, not its byte
            // count.
            auto resolved = checks::resolve(range, buffer->chars.size());
            if (!resolved) {
                pending = checks::exception(caller, platform::kRangeException, "Range or index out of bounds.");
                break;
            }
            // Valid captures run from 0, the whole match, to the pattern's group count. A pattern
            // with 2 groups accepts captures 0 through 2.
            if (capture != kNoCapture && (capture < 0 || capture > entry->captureCount)) {
                pending = checks::exception(caller, platform::kInvalidArgumentException,
                                            "The capture argument is not valid.");
                break;
            }
            Job job{*entry, *buffer, *resolved};
            // A failure to bind the text is given an ICU error status, so it takes the same
            // failure path as an ICU error.
            if (!cache.setSubject(*entry, *buffer, *resolved)) job.status = U_INTERNAL_PROGRAM_ERROR;
            if (U_SUCCESS(job.status)) work(job, pending);
            // An exception set by the work lambda takes priority over any ICU failure, and the
            // error output is then left unset.
            if (pending) break;
            if (U_FAILURE(job.status)) {
                // Leave no half-used search state behind for the next caller.
                entry->subject = nullptr;
                // The error describes the ICU status together with the pattern, options and
                // resolved range.
                if (error) *error = checks::matchError(job.status, *regex, options, *resolved);
                break;
            }
            ok = true;
        } while (false);
    }
    if (pending) throw *pending;
    return ok;
}

// Every match's capture (or, with `allGroups`, the whole match and every group).
std::vector<Range> collect(Job& j, int capture, bool allGroups) {
    std::vector<Range> out;
    j.restart();
    while (j.findNext()) {
        if (allGroups) {
            for (int32_t g = 0; g <= j.groups(); ++g) out.push_back(j.group(g));
        } else {
            out.push_back(j.group(capture));
        }
    }
    return out;
}

// Converts ranges[from] up to ranges[from+count-1] to text. The caller must keep this span within
// the vector.
std::vector<std::string> texts(const Job& j, const std::vector<Range>& ranges, size_t from, size_t count) {
    std::vector<std::string> out;
    out.reserve(count);
    for (size_t i = from; i < from + count; ++i) out.push_back(j.text(ranges[i]));
    return out;
}

// The pieces of the range between matches.
std::vector<Range> splitRanges(Job& j) {
    std::vector<Range> pieces;
    size_t pieceStart = j.range.location;
    size_t lastEnd = kNotFound;
    j.restart();
    while (j.findNext()) {
        Range m = j.group(0);
        // An empty match where the previous piece ended separates nothing.
        if (m.length == 0 && m.location == pieceStart) continue;
        pieces.push_back(Range{pieceStart, m.location - pieceStart});
        pieceStart = m.end();
        lastEnd = m.end();
    }
    // kNotFound in lastEnd means no match separated anything.
    if (lastEnd == kNotFound) {
        if (j.range.length) pieces.push_back(j.range);
        return pieces;
    }
    if (lastEnd == j.range.end()) {
        while (!pieces.empty() && pieces.back().length == 0) pieces.pop_back();
    } else {
        pieces.push_back(Range{pieceStart, j.range.end() - pieceStart});
    }
    return pieces;
}

// The replaced text of the range in UTF-16, or false (status set, or an exception pending).
bool replaceAll(Job& j, const Caller& caller, const std::u16string& replacement, std::u16string& out, long& count,
                std::optional<platform::Exception>& pending) {
    // The output buffer is first sized at 1.5 times the range plus twice the template plus 16; a
    // range of 100 units with a 3-unit template gives 172. ICU keeps counting the needed length
    // after the buffer fills, so the second attempt is sized from that count.
    const size_t len = j.range.length;
    const size_t estimate = len + len / 2 + replacement.size() * 2 + 16;
    if (replacement.size() >= static_cast<size_t>(INT_MAX) || estimate >= static_cast<size_t>(INT_MAX)) {
        pending = checks::exception(caller, platform::kRangeException, "Replacement string length exceeds INT_MAX.");
        return false;
    }
    // UChar is a 16-bit unit, so the u16string's data can be passed to ICU as it is.
    const auto* repl = reinterpret_cast<const UChar*>(replacement.data());
    const auto replLen = static_cast<int32_t>(replacement.size());
    int32_t capacity = static_cast<int32_t>(estimate);
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(static_cast<size_t>(capacity));
        UChar* dest = reinterpret_cast<UChar*>(out.data());
        int32_t room = capacity;
        UErrorCode appendStatus = U_ZERO_ERROR;
        int32_t total = 0;
        // count is reset on every attempt so that a retry does not count its matches twice.
        count = 0;
        j.restart();
        // Separate statuses: a full buffer must not stop the search, only size the retry.
        while (j.findNext()) {
            ++count;
            // appendReplacement returns the full length it needs even when the output is full, so
            // total ends up as the size of the whole result.
            total += uregex_appendReplacement(j.re(), repl, replLen, &dest, &room, &appendStatus);
            if (U_FAILURE(appendStatus) && appendStatus != U_BUFFER_OVERFLOW_ERROR) {
                j.status = appendStatus;
                return false;
            }
        }
        // A failure in the search itself shows in j.status, not in appendStatus.
        if (U_FAILURE(j.status)) return false;
        total += uregex_appendTail(j.re(), &dest, &room, &appendStatus);
        if (appendStatus == U_BUFFER_OVERFLOW_ERROR) {
            // A needed length close to INT_MAX is reported as an exception instead of being
            // retried.
            if (static_cast<int64_t>(total) + 4 >= INT_MAX) {
                pending = checks::exception(caller, platform::kInternalInconsistencyException,
                                            "Replaced string length exceeds INT_MAX.");
                return false;
            }
            capacity = total + 8;
            continue;
        }
        if (U_FAILURE(appendStatus)) {
            j.status = appendStatus;
            return false;
        }
        // Trims the buffer from its estimated capacity down to the length actually written.
        out.resize(static_cast<size_t>(total));
        return true;
    }
    // Reached only when both attempts ran out of room.
    j.status = U_BUFFER_OVERFLOW_ERROR;
    return false;
}

// UTF-8 of replaced text. Replacing in ASCII text with an ASCII template gives ASCII, which
// needs no conversion.
std::string utf8Of(const std::u16string& s, bool ascii) {
    // Narrowing each unit to one byte is exact only when every unit is ASCII, which the caller
    // guarantees by passing ascii only for an ASCII subject with an ASCII template.
    if (!ascii) return platform::utf::fromUtf16(s);
    std::string out(s.size(), '\0');
    for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<char>(s[i]);
    return out;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    // When the checked conversion reports failure, the value-returning overload produces the
    // result instead.
    if (!platform::utf::toUtf16(s, out)) out = platform::utf::toUtf16(s);
    return out;
}

// The subject with its UTF-16 range [range] replaced by `middle`.
std::string splice(const Buffer& b, Range range, std::string_view middle) {
    std::string out;
    if (b.lossless) {
        size_t from = b.ascii ? range.location : platform::utf::byteOffsetOfUtf16Index(b.utf8, range.location);
        size_t to = b.ascii ? range.end() : platform::utf::byteOffsetOfUtf16Index(b.utf8, range.end());
        out.reserve(b.utf8.size() - (to - from) + middle.size());
        out.append(b.utf8, 0, from);
        out.append(middle);
        out.append(b.utf8, to, std::string::npos);
    } else {
        std::u16string_view all(b.chars);
        out = platform::utf::fromUtf16(all.substr(0, range.location));
        out.append(middle);
        out += platform::utf::fromUtf16(all.substr(range.end()));
    }
    return out;
}

// Raises for unknown bits, for kCapturedStringsNotRequired combined with kFastCapturedStrings, and
// for kReleaseStringsBeforeBlockCallback on forms that do not replace.
void checkEnumerationOptions(const Caller& caller, EnumerationOptions options, bool replaces) {
    const EnumerationOptions known =
        kCapturedStringsNotRequired | kReleaseStringsBeforeBlockCallback | kFastCapturedStrings;
    bool bad = (options & ~known) != 0 ||
               ((options & kCapturedStringsNotRequired) && (options & kFastCapturedStrings)) ||
               (!replaces && (options & kReleaseStringsBeforeBlockCallback));
    if (bad)
        checks::raise(caller, platform::kInvalidArgumentException,
                      "The RegexEnumerationOptions argument is not valid.");
}

struct KeyList {
    std::vector<Text> keys;
    std::vector<int> captures;
};

// A null key ends the list. Pairs after it, and any beyond kMaxKeyPairs, are ignored.
KeyList fromPairs(std::initializer_list<KeyCapture> pairs) {
    KeyList list;
    for (const KeyCapture& p : pairs) {
        if (!p.key || list.keys.size() == kMaxKeyPairs) break;
        list.keys.push_back(p.key);
        list.captures.push_back(p.capture);
    }
    return list;
}

// Checks of the dictionary forms that need no compiled pattern.
void checkKeys(const Caller& caller, const Text* keys, const int* captures, size_t count) {
    if (!keys) checks::raise(caller, platform::kInvalidArgumentException, "The keys argument is NULL.");
    if (!captures) checks::raise(caller, platform::kInvalidArgumentException, "The captures argument is NULL.");
    for (size_t i = 0; i < count; ++i) {
        // Each key is checked, and the message gives its 1-based position, as in "key 2 of 3".
        if (!keys[i])
            checks::raise(caller, platform::kInvalidArgumentException,
                          platform::fmt("The capture key (key %lu of %lu) is NULL.", static_cast<unsigned long>(i + 1),
                                        static_cast<unsigned long>(count)));
    }
}

// A capture the pattern lacks, as an exception to raise after the lock.
std::optional<platform::Exception> checkCaptures(const Caller& caller, const Text* keys, const int* captures,
                                                 size_t count, int32_t groups) {
    // Returns the first capture outside 0 through groups, for the caller to throw after the lock
    // is released.
    for (size_t i = 0; i < count; ++i) {
        if (captures[i] < 0 || captures[i] > groups)
            return checks::exception(
                caller, platform::kInvalidArgumentException,
                platform::fmt("The capture argument %d (capture %lu of %lu) for key '%@' is not valid.", captures[i],
                              static_cast<unsigned long>(i + 1), static_cast<unsigned long>(count),
                              std::string(*keys[i])));
    }
    return std::nullopt;
}

// A group that took no part leaves its key out of the dictionary. A group that matched empty text
// is stored with an empty string. The dictionary is made immutable before it is returned.
platform::DictRef dictionaryOf(Job& j, const Text* keys, const int* captures, size_t count) {
    auto dict = platform::Dictionary::make();
    for (size_t i = 0; i < count; ++i) {
        Range r = j.group(captures[i]);
        if (r.location == kNotFound) continue;  // the capture took no part
        dict->set(*keys[i], j.text(r));
    }
    dict->setImmutable();
    return dict;
}

// Returned when there is no match and on any failure, so the dictionary forms never return a null
// result.
platform::DictRef emptyDictionary() {
    auto d = platform::Dictionary::make();
    d->setImmutable();
    return d;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool isMatchedByRegex(Text subject, Text regex) { return isMatchedByRegex(subject, regex, 0, kWholeRange, nullptr); }
bool isMatchedByRegex(Text subject, Text regex, Range range) {
    return isMatchedByRegex(subject, regex, 0, range, nullptr);
}
// Answers true only when run succeeded and a match was found. Compile or ICU errors therefore read
// as no match, with the cause reported in error.
bool isMatchedByRegex(Text subject, Text regex, RegexOptions options, Range range, ErrorRef* error) {
    bool found = false;
    bool ok = run(Caller{kSelIsMatched}, subject, regex, options, range, kNoCapture, error,
                  [&](Job& j, auto&) { found = j.findFirst(); });
    return ok && found;
}

Range rangeOfRegex(Text subject, Text regex) { return rangeOfRegex(subject, regex, 0, kWholeRange, 0, nullptr); }
Range rangeOfRegex(Text subject, Text regex, int capture) {
    return rangeOfRegex(subject, regex, 0, kWholeRange, capture, nullptr);
}
Range rangeOfRegex(Text subject, Text regex, Range range) { return rangeOfRegex(subject, regex, 0, range, 0, nullptr); }
// The capture has already been checked by run. A group that took no part, no match, and any
// failure all give kNotFoundRange.
Range rangeOfRegex(Text subject, Text regex, RegexOptions options, Range range, int capture, ErrorRef* error) {
    Range out = kNotFoundRange;
    bool ok = run(Caller{kSelRangeOf}, subject, regex, options, range, capture, error, [&](Job& j, auto&) {
        if (j.findFirst()) out = j.group(capture);
    });
    return ok ? out : kNotFoundRange;
}

std::optional<std::string> stringByMatching(Text subject, Text regex) {
    return stringByMatching(subject, regex, 0, kWholeRange, 0, nullptr);
}
std::optional<std::string> stringByMatching(Text subject, Text regex, int capture) {
    return stringByMatching(subject, regex, 0, kWholeRange, capture, nullptr);
}
std::optional<std::string> stringByMatching(Text subject, Text regex, Range range) {
    return stringByMatching(subject, regex, 0, range, 0, nullptr);
}
// No value is returned for no match, a failure, or a group that took no part. A group that matched
// empty text gives an empty string.
std::optional<std::string> stringByMatching(Text subject, Text regex, RegexOptions options, Range range, int capture,
                                            ErrorRef* error) {
    std::optional<std::string> out;
    bool ok = run(Caller{kSelStringByMatching}, subject, regex, options, range, capture, error, [&](Job& j, auto&) {
        if (!j.findFirst()) return;
        Range r = j.group(capture);
        if (r.location != kNotFound) out = j.text(r);
    });
    return ok ? out : std::nullopt;
}

std::optional<std::string> stringByReplacingOccurrencesOfRegex(Text subject, Text regex, Text replacement) {
    return stringByReplacingOccurrencesOfRegex(subject, regex, replacement, 0, kWholeRange, nullptr);
}
std::optional<std::string> stringByReplacingOccurrencesOfRegex(Text subject, Text regex, Text replacement,
                                                               Range range) {
    return stringByReplacingOccurrencesOfRegex(subject, regex, replacement, 0, range, nullptr);
}
// The template is checked and converted to UTF-16 once, before the lock is taken. Its ASCII flag
// lets utf8Of skip the UTF-8 conversion when the subject is ASCII as well.
std::optional<std::string> stringByReplacingOccurrencesOfRegex(Text subject, Text regex, Text replacement,
                                                               RegexOptions options, Range range, ErrorRef* error) {
    const Caller caller{kSelReplace};
    checks::requireArguments(caller, subject, regex);
    if (!replacement)
        checks::raise(caller, platform::kInvalidArgumentException, "The replacement string argument is NULL.");
    const std::u16string repl = toUtf16(*replacement);
    const bool asciiReplacement = isAscii(*replacement);
    std::optional<std::string> out;
    bool ok = run(caller, subject, regex, options, range, kNoCapture, error, [&](Job& j, auto& pending) {
        std::u16string replaced;
        long count = 0;
        if (!replaceAll(j, caller, repl, replaced, count, pending)) return;
        if (count == 0) {
            // Nothing replaced: the subject itself, or the range's own text.
            out = j.range.location == 0 && j.range.length == j.buffer.chars.size() ? std::string(*subject)
                                                                                   : j.text(j.range);
        } else {
            // The result covers only the range's text, because ICU's text is the range.
            out = utf8Of(replaced, asciiReplacement && j.buffer.ascii);
        }
    });
    return ok ? out : std::nullopt;
}

std::vector<std::string> componentsMatchedByRegex(Text subject, Text regex) {
    return componentsMatchedByRegex(subject, regex, 0, kWholeRange, 0, nullptr);
}
std::vector<std::string> componentsMatchedByRegex(Text subject, Text regex, int capture) {
    return componentsMatchedByRegex(subject, regex, 0, kWholeRange, capture, nullptr);
}
std::vector<std::string> componentsMatchedByRegex(Text subject, Text regex, Range range) {
    return componentsMatchedByRegex(subject, regex, 0, range, 0, nullptr);
}
// Gives one string per match, with an empty string for matches where the capture took no part. Any
// failure gives an empty vector.
std::vector<std::string> componentsMatchedByRegex(Text subject, Text regex, RegexOptions options, Range range,
                                                  int capture, ErrorRef* error) {
    std::vector<std::string> out;
    bool ok = run(Caller{kSelComponents}, subject, regex, options, range, capture, error, [&](Job& j, auto&) {
        auto ranges = collect(j, capture, false);
        if (U_SUCCESS(j.status)) out = texts(j, ranges, 0, ranges.size());
    });
    if (!ok) out.clear();
    return out;
}

std::vector<std::string> captureComponentsMatchedByRegex(Text subject, Text regex) {
    return captureComponentsMatchedByRegex(subject, regex, 0, kWholeRange, nullptr);
}
std::vector<std::string> captureComponentsMatchedByRegex(Text subject, Text regex, Range range) {
    return captureComponentsMatchedByRegex(subject, regex, 0, range, nullptr);
}
// Looks at the first match only: the whole match followed by each group, groups()+1 strings in
// all, or none when nothing matches.
std::vector<std::string> captureComponentsMatchedByRegex(Text subject, Text regex, RegexOptions options, Range range,
                                                         ErrorRef* error) {
    std::vector<std::string> out;
    bool ok = run(Caller{kSelCaptureComponents}, subject, regex, options, range, kNoCapture, error, [&](Job& j, auto&) {
        if (!j.findFirst()) return;
        for (int32_t g = 0; g <= j.groups(); ++g) out.push_back(j.text(j.group(g)));
    });
    if (!ok) out.clear();
    return out;
}

std::vector<std::vector<std::string>> arrayOfCaptureComponentsMatchedByRegex(Text subject, Text regex) {
    return arrayOfCaptureComponentsMatchedByRegex(subject, regex, 0, kWholeRange, nullptr);
}
std::vector<std::vector<std::string>> arrayOfCaptureComponentsMatchedByRegex(Text subject, Text regex, Range range) {
    return arrayOfCaptureComponentsMatchedByRegex(subject, regex, 0, range, nullptr);
}
// The ranges are chunked by groups()+1 per match; a pattern with 2 groups that matches twice gives
// 6 ranges, which become two vectors of 3.
std::vector<std::vector<std::string>> arrayOfCaptureComponentsMatchedByRegex(Text subject, Text regex,
                                                                             RegexOptions options, Range range,
                                                                             ErrorRef* error) {
    std::vector<std::vector<std::string>> out;
    bool ok = run(Caller{kSelArrayOfCaptures}, subject, regex, options, range, kNoCapture, error, [&](Job& j, auto&) {
        auto ranges = collect(j, 0, true);
        if (U_FAILURE(j.status)) return;
        const size_t per = static_cast<size_t>(j.groups()) + 1;
        for (size_t i = 0; i + per <= ranges.size(); i += per) out.push_back(texts(j, ranges, i, per));
    });
    if (!ok) out.clear();
    return out;
}

std::vector<std::string> componentsSeparatedByRegex(Text subject, Text regex) {
    return componentsSeparatedByRegex(subject, regex, 0, kWholeRange, nullptr);
}
std::vector<std::string> componentsSeparatedByRegex(Text subject, Text regex, Range range) {
    return componentsSeparatedByRegex(subject, regex, 0, range, nullptr);
}
// Splits on matches using splitRanges, so a trailing empty piece after a final separator is
// dropped.
std::vector<std::string> componentsSeparatedByRegex(Text subject, Text regex, RegexOptions options, Range range,
                                                    ErrorRef* error) {
    std::vector<std::string> out;
    bool ok = run(Caller{kSelSeparated}, subject, regex, options, range, kNoCapture, error, [&](Job& j, auto&) {
        auto pieces = splitRanges(j);
        if (U_SUCCESS(j.status)) out = texts(j, pieces, 0, pieces.size());
    });
    if (!ok) out.clear();
    return out;
}

// ---------------------------------------------------------------------------------------------

platform::DictRef dictionaryByMatchingRegex(Text subject, Text regex, std::initializer_list<KeyCapture> pairs) {
    return dictionaryByMatchingRegex(subject, regex, 0, kWholeRange, nullptr, pairs);
}
platform::DictRef dictionaryByMatchingRegex(Text subject, Text regex, Range range,
                                            std::initializer_list<KeyCapture> pairs) {
    return dictionaryByMatchingRegex(subject, regex, 0, range, nullptr, pairs);
}
// The pair list is turned into parallel arrays of keys and captures for the array form below.
platform::DictRef dictionaryByMatchingRegex(Text subject, Text regex, RegexOptions options, Range range,
                                            ErrorRef* error, std::initializer_list<KeyCapture> pairs) {
    KeyList list = fromPairs(pairs);
    return dictionaryByMatchingRegex(subject, regex, options, range, error, list.keys.data(), list.captures.data(),
                                     list.keys.size());
}
// Key checks need no pattern and raise at once. Capture checks need the compiled group count, so
// they run under the lock and raise through pending.
platform::DictRef dictionaryByMatchingRegex(Text subject, Text regex, RegexOptions options, Range range,
                                            ErrorRef* error, const Text* keys, const int* captures, size_t count) {
    const Caller caller{kSelDictionary};
    checks::requireArguments(caller, subject, regex);
    checkKeys(caller, keys, captures, count);
    platform::DictRef out = emptyDictionary();
    bool ok = run(caller, subject, regex, options, range, kNoCapture, error, [&](Job& j, auto& pending) {
        pending = checkCaptures(caller, keys, captures, count, j.groups());
        // Without a match, out stays the empty dictionary.
        if (pending || !j.findFirst()) return;
        out = dictionaryOf(j, keys, captures, count);
    });
    return ok ? out : emptyDictionary();
}

std::vector<platform::DictRef> arrayOfDictionariesByMatchingRegex(Text subject, Text regex,
                                                                  std::initializer_list<KeyCapture> pairs) {
    return arrayOfDictionariesByMatchingRegex(subject, regex, 0, kWholeRange, nullptr, pairs);
}
std::vector<platform::DictRef> arrayOfDictionariesByMatchingRegex(Text subject, Text regex, Range range,
                                                                  std::initializer_list<KeyCapture> pairs) {
    return arrayOfDictionariesByMatchingRegex(subject, regex, 0, range, nullptr, pairs);
}
std::vector<platform::DictRef> arrayOfDictionariesByMatchingRegex(Text subject, Text regex, RegexOptions options,
                                                                  Range range, ErrorRef* error,
                                                                  std::initializer_list<KeyCapture> pairs) {
    KeyList list = fromPairs(pairs);
    return arrayOfDictionariesByMatchingRegex(subject, regex, options, range, error, list.keys.data(),
                                              list.captures.data(), list.keys.size());
}
// Builds one dictionary per match, in match order, after checking every capture against the
// pattern.
std::vector<platform::DictRef> arrayOfDictionariesByMatchingRegex(Text subject, Text regex, RegexOptions options,
                                                                  Range range, ErrorRef* error, const Text* keys,
                                                                  const int* captures, size_t count) {
    const Caller caller{kSelArrayOfDictionaries};
    checks::requireArguments(caller, subject, regex);
    checkKeys(caller, keys, captures, count);
    std::vector<platform::DictRef> out;
    bool ok = run(caller, subject, regex, options, range, kNoCapture, error, [&](Job& j, auto& pending) {
        pending = checkCaptures(caller, keys, captures, count, j.groups());
        if (pending) return;
        j.restart();
        while (j.findNext()) out.push_back(dictionaryOf(j, keys, captures, count));
    });
    if (!ok) out.clear();
    return out;
}

// ---------------------------------------------------------------------------------------------

namespace {
// Compiles the pattern through the cache, or finds it already compiled, and returns its group
// count. It returns -1, with error filled, when compiling fails.
long captureCountCore(const Caller& caller, Text regex, RegexOptions options, ErrorRef* error) {
    if (!regex) checks::raise(caller, platform::kInvalidArgumentException, "The regular expression argument is NULL.");
    if (regex->size() >= static_cast<size_t>(INT_MAX))
        checks::raise(caller, platform::kRangeException, "Regex string length exceeds INT_MAX");
    RegexCache& cache = RegexCache::shared();
    platform::MutexLock lock(cache.mutex());
    Entry* e = cache.entryFor(*regex, options, error);
    return e ? e->captureCount : -1;
}
}  // namespace

long captureCount(Text regex) { return captureCountWithOptions(regex, 0, nullptr); }
long captureCountWithOptions(Text regex, RegexOptions options, ErrorRef* error) {
    if (!regex) return -1;  // a message to nobody
    return captureCountCore(Caller{kSelCaptureCount}, regex, options, error);
}
long captureCountForRegex(Text regex) { return captureCountForRegex(regex, 0, nullptr); }
long captureCountForRegex(Text regex, RegexOptions options, ErrorRef* error) {
    return captureCountCore(Caller{kSelCaptureCountForRegex, "NSString", true}, regex, options, error);
}
bool isRegexValid(Text regex) { return isRegexValidWithOptions(regex, 0, nullptr); }
// A pattern is valid exactly when compiling it gives a count of 0 or more.
bool isRegexValidWithOptions(Text regex, RegexOptions options, ErrorRef* error) {
    if (!regex) return false;
    return captureCountCore(Caller{kSelIsValid}, regex, options, error) >= 0;
}

// ---------------------------------------------------------------------------------------------
// Block forms.

namespace {

// Calls `block` for every match; answers true when no error occurred.
bool enumerateMatches(RegexBlockEnumerationHelper& h, const EnumerationBlock& block, ErrorRef* error) {
    return h.forEachMatch(
        [&](const RegexBlockEnumerationHelper::Match& m) {
            bool stop = false;
            block(m.ranges.size(), h.textsOf(m.ranges), m.ranges, stop);
            return !stop;
        },
        error);
}

// The replaced text of the helper's range, or nothing on an error.
std::optional<std::string> replaceWithBlock(RegexBlockEnumerationHelper& h, const ReplacementBlock& block,
                                            ErrorRef* error, long& count) {
    // Each match appends the text between the previous match and this one, then the block's
    // replacement. For example, "a1b2" with the pattern \d and a block returning "#" builds
    // "a#b#", followed by an empty tail. The result covers only the helper's range.
    std::string out;
    size_t pieceStart = h.range().location;
    count = 0;
    bool ok = h.forEachMatch(
        [&](const RegexBlockEnumerationHelper::Match& m) {
            const Range& whole = m.ranges[0];
            out += h.textOf(Range{pieceStart, whole.location - pieceStart});
            bool stop = false;
            out += block(m.ranges.size(), h.textsOf(m.ranges), m.ranges, stop);
            ++count;
            pieceStart = whole.end();
            return !stop;
        },
        error);
    if (!ok) return std::nullopt;
    // Adds the text from the end of the last match to the end of the range; with no match, this is
    // the whole range.
    out += h.textOf(Range{pieceStart, h.range().end() - pieceStart});
    return out;
}

}  // namespace

bool enumerateStringsMatchedByRegex(Text subject, Text regex, const EnumerationBlock& block) {
    return enumerateStringsMatchedByRegex(subject, regex, 0, kWholeRange, nullptr, 0, block);
}
bool enumerateStringsMatchedByRegex(Text subject, Text regex, RegexOptions options, Range range, ErrorRef* error,
                                    EnumerationOptions enumerationOptions, const EnumerationBlock& block) {
    const Caller caller{kSelEnumerate};
    // Bad enumeration options raise before any matching is done.
    checkEnumerationOptions(caller, enumerationOptions, false);
    RegexBlockEnumerationHelper h(kSelEnumerate, "NSString", subject, regex, options, range, error);
    if (!h.ready()) return false;
    return enumerateMatches(h, block, error);
}

bool enumerateStringsSeparatedByRegex(Text subject, Text regex, const EnumerationBlock& block) {
    return enumerateStringsSeparatedByRegex(subject, regex, 0, kWholeRange, nullptr, 0, block);
}
bool enumerateStringsSeparatedByRegex(Text subject, Text regex, RegexOptions options, Range range, ErrorRef* error,
                                      EnumerationOptions enumerationOptions, const EnumerationBlock& block) {
    const Caller caller{kSelEnumerateSeparated};
    checkEnumerationOptions(caller, enumerationOptions, false);
    RegexBlockEnumerationHelper h(kSelEnumerateSeparated, "NSString", subject, regex, options, range, error);
    // Splits with the same rules as splitRanges. Each piece keeps the groups of the match that
    // ends it, and the block is called only after all matching has finished.
    if (!h.ready()) return false;
    // Pieces as splitting makes them, each with the groups of the match that ends it.
    struct Piece {
        Range range;
        std::vector<Range> groups;
    };
    std::vector<Piece> pieces;
    size_t pieceStart = h.range().location;
    size_t lastEnd = kNotFound;
    bool ok = h.forEachMatch(
        [&](const RegexBlockEnumerationHelper::Match& m) {
            const Range& whole = m.ranges[0];
            // An empty match where the current piece starts separates nothing, as in splitRanges.
            if (whole.length == 0 && whole.location == pieceStart) return true;
            pieces.push_back(Piece{Range{pieceStart, whole.location - pieceStart},
                                   std::vector<Range>(m.ranges.begin() + 1, m.ranges.end())});
            pieceStart = lastEnd = whole.end();
            return true;
        },
        error);
    if (!ok) return false;
    // The final piece has no match ending it, so it gets one not-found range per group; the block
    // then always receives the same number of ranges.
    const std::vector<Range> noGroups(h.groupCount(), kNotFoundRange);
    if (lastEnd == kNotFound) {
        if (h.range().length) pieces.push_back(Piece{h.range(), noGroups});
    } else if (lastEnd == h.range().end()) {
        while (!pieces.empty() && pieces.back().range.length == 0) pieces.pop_back();
    } else {
        pieces.push_back(Piece{Range{pieceStart, h.range().end() - pieceStart}, noGroups});
    }
    for (const Piece& p : pieces) {
        std::vector<Range> ranges;
        ranges.reserve(p.groups.size() + 1);
        ranges.push_back(p.range);
        ranges.insert(ranges.end(), p.groups.begin(), p.groups.end());
        bool stop = false;
        block(ranges.size(), h.textsOf(ranges), ranges, stop);
        if (stop) break;
    }
    // Answers true even when the block stopped early; false comes only from setup or matching
    // errors.
    return true;
}

std::optional<std::string> stringByReplacingOccurrencesOfRegex(Text subject, Text regex,
                                                               const ReplacementBlock& block) {
    return stringByReplacingOccurrencesOfRegex(subject, regex, 0, kWholeRange, nullptr, 0, block);
}
std::optional<std::string> stringByReplacingOccurrencesOfRegex(Text subject, Text regex, RegexOptions options,
                                                               Range range, ErrorRef* error,
                                                               EnumerationOptions enumerationOptions,
                                                               const ReplacementBlock& block) {
    const Caller caller{kSelReplaceBlock};
    checkEnumerationOptions(caller, enumerationOptions, true);
    RegexBlockEnumerationHelper h(kSelReplaceBlock, "NSString", subject, regex, options, range, error);
    if (!h.ready()) return std::nullopt;
    long count = 0;
    return replaceWithBlock(h, block, error, count);
}

// ---------------------------------------------------------------------------------------------
// In place.

long replaceOccurrencesOfRegex(std::string& subject, Text regex, Text replacement) {
    return replaceOccurrencesOfRegex(subject, regex, replacement, 0, kWholeRange, nullptr);
}
long replaceOccurrencesOfRegex(std::string& subject, Text regex, Text replacement, Range range) {
    return replaceOccurrencesOfRegex(subject, regex, replacement, 0, range, nullptr);
}
// The new text is built under the lock and assigned to subject only after run has returned. No
// match, and any failure, leave subject unchanged and return 0.
long replaceOccurrencesOfRegex(std::string& subject, Text regex, Text replacement, RegexOptions options, Range range,
                               ErrorRef* error) {
    const Caller caller{kSelMutableReplace, "NSMutableString"};
    checks::requireArguments(caller, subject, regex);
    if (!replacement)
        checks::raise(caller, platform::kInvalidArgumentException, "The replacement string argument is NULL.");
    const std::u16string repl = toUtf16(*replacement);
    const bool asciiReplacement = isAscii(*replacement);
    long count = 0;
    std::optional<std::string> changed;
    bool ok = run(caller, subject, regex, options, range, kNoCapture, error, [&](Job& j, auto& pending) {
        std::u16string replaced;
        if (!replaceAll(j, caller, repl, replaced, count, pending) || count == 0) return;
        changed = splice(j.buffer, j.range, utf8Of(replaced, asciiReplacement && j.buffer.ascii));
        // The text is about to change: forget what the cache holds for it (run holds its lock).
        RegexCache& cache = RegexCache::shared();
        cache.mutex().assertHeld();
        // The cache must not keep data for text that is about to change.
        cache.flush(subject);
    });
    if (!ok) return 0;
    if (changed) subject = std::move(*changed);
    return count;
}

long replaceOccurrencesOfRegex(std::string& subject, Text regex, const ReplacementBlock& block) {
    return replaceOccurrencesOfRegex(subject, regex, 0, kWholeRange, nullptr, 0, block);
}
long replaceOccurrencesOfRegex(std::string& subject, Text regex, RegexOptions options, Range range, ErrorRef* error,
                               EnumerationOptions enumerationOptions, const ReplacementBlock& block) {
    const Caller caller{kSelMutableReplaceBlock, "NSMutableString"};
    checkEnumerationOptions(caller, enumerationOptions, true);
    RegexBlockEnumerationHelper h(kSelMutableReplaceBlock, "NSMutableString", subject, regex, options, range, error);
    if (!h.ready()) return 0;
    long count = 0;
    auto replaced = replaceWithBlock(h, block, error, count);
    // The block runs outside the cache lock. The lock is taken only to fetch the subject's buffer,
    // splice the replacement into it, and flush the cache.
    if (!replaced || count == 0) return 0;
    std::string changed;
    {
        RegexCache& cache = RegexCache::shared();
        platform::MutexLock lock(cache.mutex());
        // Using a fresh buffer for the current subject gives splice the byte offsets that match
        // its UTF-16 range.
        Buffer* b = cache.bufferFor(subject);
        changed = splice(*b, h.range(), *replaced);
        cache.flush(subject);
    }
    subject = std::move(changed);
    return count;
}

// ---------------------------------------------------------------------------------------------

void clearStringCache() {
    // Drops everything the shared cache holds, under its lock.
    RegexCache& cache = RegexCache::shared();
    platform::MutexLock lock(cache.mutex());
    cache.clear();
}

void flushCachedRegexData(Text subject) {
    // A null subject does nothing rather than raising.
    if (!subject) return;
    RegexCache& cache = RegexCache::shared();
    platform::MutexLock lock(cache.mutex());
    cache.flush(*subject);
}

// A relaxed load is enough to read the compile counter here.
uint64_t compileCountForTesting() { return RegexCache::compiles().load(std::memory_order_relaxed); }

size_t cacheSetForRegexForTesting(std::string_view regex, RegexOptions options) {
    // Returns the cache set the pattern's hash and options map to.
    return RegexCache::setFor(RegexCache::hashOf(regex), options);
}

}  // namespace common::regex
