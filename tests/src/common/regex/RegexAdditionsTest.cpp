/*
 * Exercises the regex additions over ICU through their public calls. An invalid pattern gives an
 * empty result and fills an ICU-domain error. Ranges and positions count UTF-16 units of the UTF-8
 * subjects. Bad arguments raise platform exceptions with exact reasons. The file also covers the
 * block forms, in-place replacement and subjects cached by content, least-recently-used eviction
 * within one cache set, two threads at once and ICU's match time limit. All tests share the
 * library's cache, so the eviction test clears it before counting compiles.
 */
#include "src/common/regex/RegexAdditions.h"

#include <gtest/gtest.h>
#include <unicode/utypes.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Exception.h"

namespace {

namespace rx = common::regex;
using rx::Range;
using Strings = std::vector<std::string>;

// The reason of the exception an operation raises, or "" when it raises none.
template <class F>
std::pair<std::string, std::string> raised(F&& f) {
    // Only platform::Exception is caught, so any other exception type still escapes and fails the
    // test instead of reading as "no raise".
    try {
        f();
    } catch (const platform::Exception& e) {
        return {e.name(), e.reason()};
    }
    return {"", ""};
}

// The pattern "a(b" leaves a group open. The error takes ICU's own code, and its failure reason
// gives the line and column and marks the spot with <<HERE>> after the pattern text. userInfo also
// keeps the pattern itself.
TEST(Regex, InvalidPatternAnswersEmptyResultsWithoutRaising) {
    EXPECT_FALSE(rx::isMatchedByRegex("abc", "(a"));
    platform::ErrorRef error;
    EXPECT_FALSE(rx::isMatchedByRegex("abc", "a(b", rx::kNoOptions, rx::kWholeRange, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), rx::kICURegexErrorDomain);
    EXPECT_EQ(error->code(), U_REGEX_MISMATCHED_PAREN);
    EXPECT_EQ(error->localizedDescription(), "There was an error compiling the regular expression.");
    auto reason = error->userInfo()->get(platform::kLocalizedFailureReasonKey).str();
    EXPECT_EQ(reason.rfind("The error U_REGEX_MISMATCHED_PAREN occurred at line 1, column ", 0), 0u) << reason;
    EXPECT_NE(reason.find("a(b<<HERE>>"), std::string::npos) << reason;
    EXPECT_EQ(error->userInfo()->get(rx::kICURegexRegexKey), platform::Value("a(b"));

    // Each operation has its own empty result for a bad pattern: kNotFoundRange, nullopt, an empty
    // vector, or -1 for captureCount.
    EXPECT_EQ(rx::rangeOfRegex("abc", "["), rx::kNotFoundRange);
    EXPECT_EQ(rx::stringByMatching("abc", "["), std::nullopt);
    EXPECT_EQ(rx::stringByReplacingOccurrencesOfRegex("abc", "[", "x"), std::nullopt);
    EXPECT_TRUE(rx::componentsSeparatedByRegex("abc", "[").empty());
    EXPECT_EQ(rx::captureCount("(a"), -1);
    EXPECT_FALSE(rx::isRegexValid("(a"));
    EXPECT_TRUE(rx::isRegexValid("(a)"));
    // Only capturing groups are counted; the (?:b) group adds nothing, so the count is 2.
    EXPECT_EQ(rx::captureCountForRegex("(a)(?:b)(c)"), 2);
}

// The pattern matches one brace pair around text that has no braces. Each match yields the whole
// match followed by group 1.
TEST(Regex, CaptureComponentsOfPlaceholdersInBraces) {
    const char* placeholder = "\\{([^\\{\\}]+)\\}";
    EXPECT_EQ(rx::arrayOfCaptureComponentsMatchedByRegex("a{x}b{y}", placeholder),
              (std::vector<Strings>{{"{x}", "x"}, {"{y}", "y"}}));
    EXPECT_TRUE(rx::arrayOfCaptureComponentsMatchedByRegex("no braces", placeholder).empty());
    EXPECT_EQ(rx::captureComponentsMatchedByRegex("a{x}b{y}", placeholder), (Strings{"{x}", "x"}));
    EXPECT_TRUE(rx::captureComponentsMatchedByRegex("none", placeholder).empty());
    // The third argument picks the capture that each match contributes; without it the whole match
    // is used, as in the digit case.
    EXPECT_EQ(rx::componentsMatchedByRegex("a{x}b{y}", placeholder, 1), (Strings{"x", "y"}));
    EXPECT_EQ(rx::componentsMatchedByRegex("a1b22c333", "\\d+"), (Strings{"1", "22", "333"}));
}

// In the component forms, a group that took no part in a match comes back as "". The range and
// string forms instead report not-found and nullopt for such a group, while group 2, which did
// match, gives "b".
TEST(Regex, AGroupThatTakesNoPartIsTheEmptyText) {
    EXPECT_EQ(rx::captureComponentsMatchedByRegex("b", "(a)|(b)"), (Strings{"b", "", "b"}));
    EXPECT_EQ(rx::arrayOfCaptureComponentsMatchedByRegex("ab", "(a)|(b)"),
              (std::vector<Strings>{{"a", "a", ""}, {"b", "", "b"}}));
    EXPECT_EQ(rx::rangeOfRegex("b", "(a)|(b)", 1), rx::kNotFoundRange);
    EXPECT_EQ(rx::stringByMatching("b", "(a)|(b)", 1), std::nullopt);
    EXPECT_EQ(rx::stringByMatching("b", "(a)|(b)", 2), "b");
    EXPECT_EQ(rx::componentsMatchedByRegex("ab", "(a)|(b)", 1), (Strings{"a", ""}));
}

TEST(Regex, ReplacementTemplates) {
    EXPECT_EQ(rx::stringByReplacingOccurrencesOfRegex("plain text", "\\d", "#"), "plain text");
    EXPECT_EQ(rx::stringByReplacingOccurrencesOfRegex("a\r\n \nb", "[\\n\\r]+[\\t\\r \\n]*", "\n"), "a\nb");
    EXPECT_EQ(rx::stringByReplacingOccurrencesOfRegex("x&nbsp;y<b>z</b>", "<[^>]+>|&nbsp;", ""), "xyz");
    // $n inserts group n, so "joe@host" becomes "host has joe".
    EXPECT_EQ(rx::stringByReplacingOccurrencesOfRegex("joe@host, ann@site", "(\\w+)@(\\w+)", "$2 has $1"),
              "host has joe, site has ann");
    // A backslash before $ makes the dollar literal, and $1 still expands: "5" becomes "$5".
    EXPECT_EQ(rx::stringByReplacingOccurrencesOfRegex("cost 5", "(\\d)", "\\$$1"), "cost $5");
    // The time-shift rule's "$%d" references filled from captures.
    EXPECT_EQ(rx::stringByReplacingOccurrencesOfRegex("20120102", "(\\d{4})(\\d{2})(\\d{2})", "$3/$2/$1"),
              "02/01/2012");
    // Only the range takes part, and only its text comes back.
    EXPECT_EQ(rx::stringByReplacingOccurrencesOfRegex("aaaa", "a", "b", Range{1, 2}), "bb");
    // When nothing matches, the result is still only the range's text, "aa", not the whole
    // subject.
    EXPECT_EQ(rx::stringByReplacingOccurrencesOfRegex("aaaa", "x", "b", Range{1, 2}), "aa");
    // Output much longer than the first buffer estimate.
    std::string many(3000, 'a');
    // The result has 3000 × 10 = 30000 bytes, which checks that the output buffer grows well past
    // its first size.
    auto grown = rx::stringByReplacingOccurrencesOfRegex(many, "a", "0123456789");
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->size(), 30000u);
    // A template naming a group the pattern lacks is an ICU failure, not a crash.
    platform::ErrorRef error;
    // The template names group 5, but the pattern has only one group. The call returns nullopt
    // with ICU's out-of-bounds code.
    EXPECT_EQ(rx::stringByReplacingOccurrencesOfRegex("ab", "(a)", "$5", 0, rx::kWholeRange, &error), std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), U_INDEX_OUTOFBOUNDS_ERROR);
}

TEST(Regex, Splitting) {
    // Trailing empty fields are dropped ("a,b,," gives two), while empty fields inside or at the
    // start are kept.
    EXPECT_EQ(rx::componentsSeparatedByRegex("a,b,,", ","), (Strings{"a", "b"}));
    EXPECT_EQ(rx::componentsSeparatedByRegex("a,,b", ","), (Strings{"a", "", "b"}));
    EXPECT_EQ(rx::componentsSeparatedByRegex(",a", ","), (Strings{"", "a"}));
    EXPECT_EQ(rx::componentsSeparatedByRegex("abc", ","), (Strings{"abc"}));
    EXPECT_TRUE(rx::componentsSeparatedByRegex("", ",").empty());
    // x* matches the empty text at every position, so each character becomes its own field.
    EXPECT_EQ(rx::componentsSeparatedByRegex("ab", "x*"), (Strings{"a", "b"}));  // empty matches
    EXPECT_EQ(rx::componentsSeparatedByRegex("one  two three", "\\s+"), (Strings{"one", "two", "three"}));
    // Range{2,3} covers "y,z" inside "x,y,z", so only those two fields come back.
    EXPECT_EQ(rx::componentsSeparatedByRegex("x,y,z", ",", Range{2, 3}), (Strings{"y", "z"}));
}

TEST(Regex, RangesCountUtf16Units) {
    const std::string s =
        "\xe4\xb8\xad"
        "a"
        "\xf0\x9f\x98\x80"
        "b";  // U+4E2D, a, U+1F600, b
    // The first character counts as 1 UTF-16 unit, "a" as 1 and U+1F600 as 2 (a surrogate pair).
    // So "b" starts at 1+1+2 = 4.
    EXPECT_EQ(rx::rangeOfRegex(s, "b"), (Range{4, 1}));
    EXPECT_EQ(rx::rangeOfRegex(s, "\\x{1F600}"), (Range{2, 2}));
    // Range{1,3} covers "a" and the pair; the first "." match in it is "a".
    EXPECT_EQ(rx::stringByMatching(s, ".", Range{1, 3}), "a");
    EXPECT_EQ(rx::componentsMatchedByRegex(s, "."), (Strings{"\xe4\xb8\xad", "a", "\xf0\x9f\x98\x80", "b"}));
    EXPECT_EQ(rx::stringByReplacingOccurrencesOfRegex(s, "[ab]", "-"), "\xe4\xb8\xad-\xf0\x9f\x98\x80-");
    std::string m = s;
    // Units 2 to 4 hold the pair and "b". "." matches each code point there, so there are 2
    // replacements and the first two characters are left as they were.
    EXPECT_EQ(rx::replaceOccurrencesOfRegex(m, ".", "*", Range{2, 3}), 2);
    EXPECT_EQ(m,
              "\xe4\xb8\xad"
              "a**");
}

TEST(Regex, ChecksRaiseWithTheExactTexts) {
    // A range of length 5 from 2 goes past the 3-unit subject, which raises the range exception
    // with the full reason text.
    auto r = raised([] { rx::isMatchedByRegex("abc", "a", Range{2, 5}); });
    EXPECT_EQ(r.first, platform::kRangeException);
    EXPECT_EQ(r.second, "*** -[NSString isMatchedByRegex:options:inRange:error:]: Range or index out of bounds.");
    r = raised([] { rx::rangeOfRegex("abc", "a", Range{4, 0}); });
    EXPECT_EQ(r.second.rfind("*** -[", 0), 0u);
    EXPECT_TRUE(r.second.ends_with("Range or index out of bounds."));
    // Up to the end from any position inside.
    EXPECT_EQ(rx::rangeOfRegex("abc", "c", Range{3, rx::kToEnd}), rx::kNotFoundRange);

    r = raised([] { rx::isMatchedByRegex("abc", std::nullopt); });
    EXPECT_EQ(r.first, platform::kInvalidArgumentException);
    EXPECT_TRUE(r.second.ends_with("The regular expression argument is NULL."));
    // A null subject raises an internal-inconsistency exception, not the invalid-argument one used
    // for a null pattern.
    r = raised([] { rx::isMatchedByRegex(std::nullopt, "a"); });
    EXPECT_EQ(r.first, platform::kInternalInconsistencyException);
    EXPECT_TRUE(r.second.ends_with("The match string argument is NULL."));
    // A default-constructed Text is the null replacement.
    r = raised([] { rx::stringByReplacingOccurrencesOfRegex("a", "a", rx::Text()); });
    EXPECT_TRUE(r.second.ends_with("The replacement string argument is NULL."));
    // Capture 2 is out of range for a pattern with one group, so it raises instead of returning
    // not-found.
    r = raised([] { rx::rangeOfRegex("abc", "(a)", 2); });
    EXPECT_EQ(r.first, platform::kInvalidArgumentException);
    EXPECT_TRUE(r.second.ends_with("The capture argument is not valid."));
    r = raised([] { rx::captureCountForRegex(std::nullopt); });
    EXPECT_EQ(r.second,
              "*** +[NSString captureCountForRegex:options:error:]: The regular expression argument is NULL.");
    r = raised([] {
        std::string s = "a";
        rx::replaceOccurrencesOfRegex(s, "a", "b", Range{0, 2});
    });
    EXPECT_EQ(r.second.rfind("*** -[NSMutableString replaceOccurrencesOfRegex:", 0), 0u) << r.second;
    r = raised([] {
        // kReleaseStringsBeforeBlockCallback is rejected by the enumeration form, so this block
        // never runs.
        rx::enumerateStringsMatchedByRegex("a", "a", 0, rx::kWholeRange, nullptr,
                                           rx::kReleaseStringsBeforeBlockCallback,
                                           [](size_t, const Strings&, const std::vector<Range>&, bool&) {});
    });
    EXPECT_TRUE(r.second.ends_with("The RegexEnumerationOptions argument is not valid."));
    // The lock is free again after a raise.
    EXPECT_TRUE(rx::isMatchedByRegex("abc", "b"));
}

TEST(Regex, DictionaryForms) {
    const char* re = "(\\w+)=(\\d+)?";
    // \w+=(\d+)? matches "age=42" first. Keys map to capture numbers, with 0 for the whole match,
    // and the result is immutable.
    auto d = rx::dictionaryByMatchingRegex("age=42 x=", re, {{"name", 1}, {"value", 2}, {"all", 0}});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->get("name"), platform::Value("age"));
    EXPECT_EQ(d->get("value"), platform::Value("42"));
    EXPECT_EQ(d->get("all"), platform::Value("age=42"));
    EXPECT_FALSE(d->isMutable());

    auto all = rx::arrayOfDictionariesByMatchingRegex("age=42 x=", re, {{"name", 1}, {"value", 2}});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]->get("name"), platform::Value("x"));
    // The second match "x=" has no digits, so group 2 took no part and its key is left out, not
    // set to "".
    EXPECT_FALSE(all[1]->has("value"));  // the group took no part

    // An absent key ends the list.
    d = rx::dictionaryByMatchingRegex("age=42", re, {{"name", 1}, {std::nullopt, 0}, {"value", 2}});
    // Entries after the absent key are ignored, so only "name" remains.
    EXPECT_EQ(d->count(), 1u);
    // No match gives an empty dictionary rather than a null one.
    EXPECT_TRUE(rx::dictionaryByMatchingRegex("none", "\\d", {{"n", 0}})->empty());

    auto r = raised([&] { rx::dictionaryByMatchingRegex("age=42", re, {{"name", 1}, {"bad", 3}}); });
    EXPECT_EQ(r.first, platform::kInvalidArgumentException);
    // Capture 3 is the second of two pairs and the pattern has only 2 groups, so the reason names
    // "capture 2 of 2".
    EXPECT_TRUE(r.second.ends_with("The capture argument 3 (capture 2 of 2) for key 'bad' is not valid.")) << r.second;
    const rx::Text keys[] = {"a", std::nullopt};
    const int captures[] = {0, 1};
    // The array form takes separate key and capture arrays and a count; here the second key is
    // null.
    r = raised([&] { rx::dictionaryByMatchingRegex("a", "a", 0, rx::kWholeRange, nullptr, keys, captures, 2); });
    EXPECT_TRUE(r.second.ends_with("The capture key (key 2 of 2) is NULL.")) << r.second;
    r = raised([&] { rx::dictionaryByMatchingRegex("a", "a", 0, rx::kWholeRange, nullptr, nullptr, captures, 1); });
    EXPECT_TRUE(r.second.ends_with("The keys argument is NULL."));
}

TEST(Regex, BlockFormsEnumerateAndReplace) {
    std::vector<Strings> seen;
    std::vector<Range> wholes;
    EXPECT_TRUE(rx::enumerateStringsMatchedByRegex(
        "k1=v1;k2=v2;k3=v3", "(\\w+)=(\\w+)",
        [&](size_t count, const Strings& s, const std::vector<Range>& r, bool& stop) {
            EXPECT_EQ(count, 3u);
            seen.push_back(s);
            wholes.push_back(r[0]);
            stop = seen.size() == 2;
        }));
    EXPECT_EQ(seen, (std::vector<Strings>{{"k1=v1", "k1", "v1"}, {"k2=v2", "k2", "v2"}}));
    // Range 0 is the whole match: {0,5} is "k1=v1", and {6,5} starts after the ';'.
    EXPECT_EQ(wholes, (std::vector<Range>{{0, 5}, {6, 5}}));

    Strings pieces;
    EXPECT_TRUE(rx::enumerateStringsSeparatedByRegex(
        "a1b22c", "(\\d)+",
        [&](size_t, const Strings& s, const std::vector<Range>&, bool&) { pieces.push_back(s[0] + "|" + s[1]); }));
    EXPECT_EQ(pieces, (Strings{"a|1", "b|2", "c|"}));

    // A block may run other operations: the cache lock is not held while it runs.
    auto replaced = rx::stringByReplacingOccurrencesOfRegex(
        "x1 y22 z", "\\d+", [](size_t, const Strings& s, const std::vector<Range>&, bool&) {
            // This nested call runs inside the block. It counts the digits of each match, giving
            // "<1>" for "1" and "<2>" for "22".
            return "<" + std::to_string(rx::componentsMatchedByRegex(s[0], "\\d").size()) + ">";
        });
    EXPECT_EQ(replaced, "x<1> y<2> z");

    std::string text = "one two three";
    long n = rx::replaceOccurrencesOfRegex(text, "\\w+",
                                           [](size_t, const Strings& s, const std::vector<Range>&, bool& stop) {
                                               // The match that sets stop is still replaced ("two"
                                               // becomes "t"), and then replacement ends. That
                                               // gives 2 replacements and leaves "three" as it was.
                                               stop = s[0] == "two";
                                               return std::string(1, s[0][0]);
                                           });
    EXPECT_EQ(n, 2);
    EXPECT_EQ(text, "o t three");

    platform::ErrorRef error;
    // An invalid pattern makes the block form return false and fill the error; the block is never
    // called.
    EXPECT_FALSE(rx::enumerateStringsMatchedByRegex("a", "(", 0, rx::kWholeRange, &error, 0,
                                                    [](size_t, const Strings&, const std::vector<Range>&, bool&) {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), U_REGEX_MISMATCHED_PAREN);
}

TEST(Regex, InPlaceReplacementAndContentKeyedSubjects) {
    std::string s = "a-b-c";
    EXPECT_EQ(rx::replaceOccurrencesOfRegex(s, "-", "+"), 2);
    EXPECT_EQ(s, "a+b+c");
    // A second pass finds no "-", so it returns 0 and leaves the string as it was.
    EXPECT_EQ(rx::replaceOccurrencesOfRegex(s, "-", "+"), 0);
    EXPECT_EQ(s, "a+b+c");
    // The same storage with other content of the same length is another subject.
    std::string t = "abc";
    EXPECT_TRUE(rx::isMatchedByRegex(t, "b"));
    // The edit happens in place, with the same storage and length. The next call still sees the
    // new content and misses "b".
    t[1] = 'x';
    EXPECT_FALSE(rx::isMatchedByRegex(t, "b"));
    EXPECT_EQ(rx::rangeOfRegex(t, "x"), (Range{1, 1}));
    rx::flushCachedRegexData(t);
    EXPECT_TRUE(rx::isMatchedByRegex(t, "x"));
}

TEST(Regex, LeastRecentlyUsedWayIsEvictedAndCompiledAgain) {
    // Five distinct patterns that fall into one set of the cache.
    std::vector<std::string> same;
    // This scans p0, p1, … until five patterns share p0's cache set. The loop ends only once five
    // such names exist.
    const size_t set = rx::cacheSetForRegexForTesting("p0", 0);
    for (int i = 0; same.size() < 5; ++i) {
        std::string p = "p" + std::to_string(i);
        if (rx::cacheSetForRegexForTesting(p, 0) == set) same.push_back(p);
    }
    // Clearing first makes the compile counts independent of patterns cached by earlier tests.
    rx::clearStringCache();
    // This returns how many compiles one match caused: 1 for a miss and 0 for a hit.
    auto use = [&](int i) {
        uint64_t before = rx::compileCountForTesting();
        EXPECT_TRUE(rx::isMatchedByRegex(same[i], same[i]));
        return rx::compileCountForTesting() - before;
    };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(use(i), 1u) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(use(i), 0u) << i;  // all four ways hold them
    EXPECT_EQ(use(0), 0u);
    // Order of use before this call, oldest first: 1,2,3,0. Pattern 4 therefore replaces 1,
    // leaving 2,3,0,4.
    EXPECT_EQ(use(4), 1u);  // replaces pattern 1, now the least recently used
    EXPECT_EQ(use(0), 0u);
    EXPECT_EQ(use(2), 0u);
    // After touching 0 and 2, the order is 3,4,0,2. Pattern 1 replaces 3, and then 3 replaces 4.
    EXPECT_EQ(use(1), 1u);  // compiled again, replacing pattern 3
    EXPECT_EQ(use(3), 1u);
    rx::clearStringCache();
    // Clearing the string cache drops compiled patterns too, so pattern 0 compiles again.
    EXPECT_EQ(use(0), 1u);
}

TEST(Regex, TwoThreadsMatchingAtOnceGetTheirOwnResults) {
    std::atomic<int> wrong{0};
    auto worker = [&](int id) {
        for (int i = 0; i < 300; ++i) {
            // When i%50 is 0 the subject ends in "-" with no x's. Its trailing empty field is
            // dropped, which is why only 2 fields are expected.
            std::string subject = "id" + std::to_string(id) + "-n" + std::to_string(i) + "-" + std::string(i % 50, 'x');
            auto parts = rx::captureComponentsMatchedByRegex(subject, "id(\\d+)-n(\\d+)");
            // The expected whole match ends before the dash that follows "n<i>". find starts at
            // index 4, past the first dash of "id1-"/"id2-".
            if (parts != Strings{subject.substr(0, subject.find('-', 4)), std::to_string(id), std::to_string(i)})
                ++wrong;
            if (rx::componentsSeparatedByRegex(subject, "-").size() != (i % 50 ? 3u : 2u)) ++wrong;
            auto r = rx::stringByReplacingOccurrencesOfRegex(subject, "x", "y");
            if (!r || r->find('x') != std::string::npos) ++wrong;
            // A pattern of its own per iteration keeps the cache turning over.
            if (!rx::isMatchedByRegex(subject, "n" + std::to_string(i) + "\\b")) ++wrong;
        }
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Regex, CatastrophicPatternStopsWithAnError) {
    std::string subject(40, 'a');
    subject += '!';
    platform::ErrorRef error;
    // Forty a's followed by '!' make (a+)+$ backtrack exponentially. ICU's time limit stops the
    // match and reports U_REGEX_TIME_OUT in the ICU domain.
    EXPECT_FALSE(rx::isMatchedByRegex(subject, "(a+)+$", 0, rx::kWholeRange, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), rx::kICURegexErrorDomain);
    EXPECT_EQ(error->code(), U_REGEX_TIME_OUT);
    EXPECT_EQ(error->localizedDescription(),
              "ICU regular expression error #" + std::to_string(U_REGEX_TIME_OUT) + ", U_REGEX_TIME_OUT.");
    // The cached pattern still works afterwards.
    EXPECT_TRUE(rx::isMatchedByRegex("aaa", "(a+)+$"));
    error.reset();
    // The enumeration form reports the same timeout with the generic description, not the one
    // naming the ICU code.
    EXPECT_FALSE(rx::enumerateStringsMatchedByRegex(subject, "(a+)+$", 0, rx::kWholeRange, &error, 0,
                                                    [](size_t, const Strings&, const std::vector<Range>&, bool&) {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "An unexpected error occurred.");
}

}  // namespace
