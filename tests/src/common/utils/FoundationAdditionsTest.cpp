/*
 * Tests the FoundationAdditions and BEnumerator helpers. Fixed tables check the string helpers:
 * MD5 hex digests, UTF-16 offsets, splitting, placeholder filling, replacement, version
 * comparison, e-mail and URL checks, and double URL escaping. The pinyin tests read the bundled
 * initials table through platform::Bundle, and one swaps the resources folder to show the table
 * missing and then found again. Other tests cover array reversal, multipart form bodies, and date
 * formatting and parsing under a locale and time zone pinned by ScopedLocale. The last test steps
 * the enumerator, including past the end.
 */
#include "src/common/utils/FoundationAdditions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "src/common/utils/BEnumerator.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace common::utils;
using platform::Value;

TEST(FoundationAdditionsStringTest, Md5Vectors) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"中文", "a7bac2239fcdcb3a067903d8077c4a07"},
    };
    // Digests are compared as lowercase hex text; the empty string and non-ASCII UTF-8 input are
    // both hashed.
    for (const Case& c : cases) EXPECT_EQ(md5(c.text), c.digest) << c.text;
    EXPECT_EQ(md5(std::string("a\0b", 3)), md5(std::string("a\0b", 3)));
    // Differing from md5("a") shows the embedded NUL and the byte after it are hashed, not cut off
    // at the NUL.
    EXPECT_NE(md5(std::string("a\0b", 3)), md5("a"));
}

TEST(FoundationAdditionsStringTest, IndexOfCountsUtf16Units) {
    struct Case {
        const char* text;
        const char* part;
        long first, last;
    } cases[] = {
        {"abcabc", "bc", 1, 4},   {"abc", "x", -1, -1},
        {"", "a", -1, -1},        {"😀ab😀ab", "ab", 2, 6},  // the emoji is two UTF-16 units
        {"中文中文", "文", 1, 3}, {"aaa", "aa", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Positions count UTF-16 units. The emoji takes units 0–1, so "ab" starts at 2, the second
        // emoji takes 4–5 and the last "ab" is at 6. For "aaa" the last match of "aa" is 1, so
        // matches may overlap.
        EXPECT_EQ(indexOf(c.text, c.part), c.first);
        EXPECT_EQ(lastIndexOf(c.text, c.part), c.last);
    }
}

TEST(FoundationAdditionsStringTest, SplitKeepsEmptyPartsAndTakesAnyOfTheCharacters) {
    using Parts = std::vector<std::string>;
    // Adjacent or edge separators give empty parts, and an empty input gives one empty part rather
    // than none.
    EXPECT_EQ(split("a,b,,c", ","), (Parts{"a", "b", "", "c"}));
    EXPECT_EQ(split(",a,", ","), (Parts{"", "a", ""}));
    // The second argument is a set of separator characters, any one of which splits.
    EXPECT_EQ(split("a,b;c", ",;"), (Parts{"a", "b", "c"}));
    EXPECT_EQ(split("", ","), (Parts{""}));
    EXPECT_EQ(split("abc", ""), (Parts{"abc"}));
    // The full-width comma is three UTF-8 bytes, yet no empty parts appear, so the separator set
    // works on whole characters.
    EXPECT_EQ(split("甲，乙，丙", "，"), (Parts{"甲", "乙", "丙"}));
}

TEST(FoundationAdditionsStringTest, PlaceHolderFillsEveryOccurrence) {
    // Only the exact "{id}" is filled; "{idx}" differs after "id", so it stays.
    EXPECT_EQ(placeHolder("/list/{id}?p={id}&q={idx}", "id", "42"), "/list/42?p=42&q={idx}");
    // A replacement containing the placeholder is not filled again.
    EXPECT_EQ(placeHolder("{a}{a}", "a", "{a}"), "{a}{a}");
    EXPECT_EQ(placeHolder("none", "a", "b"), "none");
}

TEST(FoundationAdditionsStringTest, ReplaceAllGoesLeftToRightAndNeverRescansWhatItPutIn) {
    // "aaa" has "aa" at 0 replaced by "b", and the leftover "a" is too short to match, giving
    // "ba".
    EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replaceAll("x-x", "x", "xx"), "xx-xx");
    // An empty pattern leaves the text unchanged.
    EXPECT_EQ(replaceAll("abc", "", "z"), "abc");
    EXPECT_EQ(replaceAll("", "a", "b"), "");
}

TEST(FoundationAdditionsStringTest, CompareToVersion) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1.2", "1.2.0", 0}, {"1.2.0", "1.2", 0}, {"1.10", "1.9", 1},    {"1.9", "1.10", -1},
        {"2", "10", -1},     {"10", "2", 1},      {"1.0.1", "1", 1},     {"", "0", 0},
        {"1.a", "1.0", 0},   {"2.0", "1.99", 1},  {"3.1.4", "3.1.4", 0},
    };
    // The cases show the rules: parts compare as numbers (10 > 9), missing trailing parts count as
    // 0 ("1.2" equals "1.2.0"), and a non-numeric part reads as 0 ("1.a" equals "1.0"). The empty
    // string equals "0".
    for (const Case& c : cases) EXPECT_EQ(compareToVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(FoundationAdditionsStringTest, IsEmail) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"name@example.com", true},
        {"first.last-1_x@mail-host.example.cn", true},
        {"a@b.c", true},
        {"name@localhost", false},  // no dot after the "@"
        {"@example.com", false},    // nothing before the "@"
        {"name@@example.com", false},
        {"name example@example.com", false},
        {"name@example.com ", false},
        {"name@example.com\n", false},  // the whole text, line break included
        {"a@b.cn\nx@y.cn", false},
        {"", false},
        {".name@example.com", false},
        {"名字@example.com", false},
    };
    // The match covers the whole text: a trailing space, a line break or a second address all
    // fail. A one-letter ending after the dot is accepted, while a leading dot or non-ASCII
    // letters before the "@" are not.
    for (const Case& c : cases) EXPECT_EQ(isEmail(c.text), c.expected) << c.text;
}

TEST(FoundationAdditionsStringTest, IsUrlIsCaseSensitiveHttpOnly) {
    EXPECT_TRUE(isURL("http://example.com"));
    EXPECT_FALSE(isURL("HTTP://example.com"));
    EXPECT_FALSE(isURL("https://example.com"));
    EXPECT_FALSE(isURL("ftp://example.com"));
    EXPECT_FALSE(isURL(std::nullopt));
}

TEST(FoundationAdditionsStringTest, EncodeUrlStringEscapesTwice) {
    // Escaping is applied twice: the space becomes "%20", then its "%" becomes "%25", giving
    // "%2520".
    EXPECT_EQ(encodeUrlString("a b"), "a%2520b");
    EXPECT_EQ(encodeUrlString("a&b=c/d"), "a%2526b%253Dc%252Fd");
    EXPECT_EQ(encodeUrlString("中"), "%25E4%25B8%25AD");
    // A literal "%" becomes "%25" and then "%2525".
    EXPECT_EQ(encodeUrlString("100%"), "100%2525");
    // Letters, digits and "-", "_", "." and "~" pass through both rounds unchanged.
    EXPECT_EQ(encodeUrlString("plain-text_1.2~"), "plain-text_1.2~");
}

TEST(FoundationAdditionsPinyinTest, InitialsOfKnownSamplesAndOtherCharactersKept) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"中国", "zg"},  {"北京电视台", "bjdst"}, {"爱", "a"},      {"二", "e"},
        {"绿", "l"},     {"张三abc", "zsabc"},    {"A1 ,", "A1 ,"}, {"é", "é"},  // 0xE9 kept whole, not cut to a byte
        {"😀中", "😀z"},                                                           // a surrogate pair stays a pair
        {"龥龦", "y龦"},                                                         // U+9FA6 has no initial: kept
        {"兙", "兙"},                                                            // no initial from ICU: kept
        {"〇", "〇"},                                                            // outside the table
        {"", ""},
    };
    // The capture starts before the first call, so the first logged line comes from the "中国" case.
    platform::LogCapture capture;
    for (const Case& c : cases) EXPECT_EQ(pinyin(c.text), c.expected) << c.text;
    EXPECT_EQ(capture.lines().front(), "pinyin:zg");
}

TEST(FoundationAdditionsPinyinTest, TableHasOneLowerCaseInitialPerIdeographAndNoIUOrV) {
    const std::optional<std::string> path = platform::Bundle::pathForResource("pinyin_initials", "dat");
    ASSERT_TRUE(path.has_value()) << "resources/pinyin_initials.dat missing";
    std::ifstream in(*path, std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The resource is a flat byte table with one entry per ideograph, read as raw bytes.
    ASSERT_EQ(table.size(), 20903u);
    size_t zeros = 0;
    for (char letter : table) {
        if (letter == 0) {
            ++zeros;
            continue;
        }
        ASSERT_TRUE(letter >= 'a' && letter <= 'z') << int(letter);
        // Pinyin syllables are never written starting with i, u or ü (v), so such an initial would
        // mark a bad entry.
        EXPECT_TRUE(letter != 'i' && letter != 'u' && letter != 'v') << letter;
    }
    // A zero byte marks an ideograph without an initial; only a few are allowed.
    EXPECT_LT(zeros, 50u);
}

TEST(FoundationAdditionsPinyinTest, MissingTableKeepsEveryCharacter) {
    const std::string previous = platform::Bundle::resourcesDirectory();
    // An empty resources folder means the table cannot be found, so every character is kept as it
    // was.
    platform::Bundle::setResourcesDirectory(tvapp::test::makeTempDir("empty-bundle"));
    EXPECT_EQ(pinyin("中国a"), "中国a");
    platform::Bundle::setResourcesDirectory(previous);
    // After the folder is restored the table is found again, so a failed lookup is not kept for
    // later calls.
    EXPECT_EQ(pinyin("中国a"), "zga");
}

TEST(FoundationAdditionsCollectionTest, ReverseGivesANewMutableArray) {
    const platform::ArrayRef source = platform::Array::of({Value(1), Value("b"), Value::null()}, false);
    const platform::ArrayRef reversed = reverse(source);
    ASSERT_EQ(reversed->count(), 3u);
    EXPECT_TRUE(reversed->at(0).isNull());
    EXPECT_EQ(reversed->at(1), Value("b"));
    EXPECT_EQ(reversed->at(2), Value(1));
    // The result is a new mutable array whatever the source is, and the source keeps its order.
    EXPECT_TRUE(reversed->isMutable());
    EXPECT_EQ(source->at(0), Value(1));
    // A null source gives an empty array, not null.
    EXPECT_EQ(reverse(nullptr)->count(), 0u);
}

TEST(FoundationAdditionsCollectionTest, NullReadsAsZero) {
    EXPECT_EQ(Value::null().intValue(), 0);
    EXPECT_EQ(Value::null().floatValue(), 0.0f);
}

// Multipart separator line written before and after each form part.
const std::string kSep = "--HelloPilvo\r\n";

TEST(FoundationAdditionsFormTest, PostDataWritesOnePartPerKeyInOrder) {
    const platform::DictRef dict =
        platform::Dictionary::of({{"b", Value("x y")}, {"a", Value(5)}, {"名", Value("中")}});
    // Each part is the separator, a Content-Disposition line with the percent-encoded name, a
    // blank line, then the percent-encoded value and CRLF. Numbers become their text, and one more
    // separator closes the body.
    const std::string expected = kSep + "Content-Disposition: form-data; name=\"b\"\r\n\r\nx%20y\r\n" + kSep +
                                 "Content-Disposition: form-data; name=\"a\"\r\n\r\n5\r\n" + kSep +
                                 "Content-Disposition: form-data; name=\"%E5%90%8D\"\r\n\r\n%E4%B8%AD\r\n" + kSep;
    EXPECT_EQ(postData(dict), expected);
    // An empty or null dictionary gives an empty body, with no separators at all.
    EXPECT_EQ(postData(platform::Dictionary::make()), "");
    EXPECT_EQ(postData(nullptr), "");
}

TEST(FoundationAdditionsFormTest, SeparatorLeadsOnlyWhileTheDataIsShort) {
    std::string data;
    // Raw data is appended as-is, without a Content-Disposition header.
    appendDataForKey(data, std::string("\x00\x01", 2), "file");
    EXPECT_EQ(data, kSep + std::string("\x00\x01", 2) + kSep);
    std::string shortData = "123456789";
    appendDataForKey(shortData, "x", "f");
    // Nine bytes of existing data still get a leading separator.
    EXPECT_EQ(shortData, "123456789" + kSep + "x" + kSep);
    std::string longData = "1234567890";
    appendStringForKey(longData, Value("v"), "k");
    // At ten bytes no leading separator is added, so the limit lies between 9 and 10 bytes.
    EXPECT_EQ(longData, "1234567890Content-Disposition: form-data; name=\"k\"\r\n\r\nv\r\n" + kSep);
}

// 2024-03-05 06:07:08 UTC, a Tuesday.
constexpr double kTuesday = 1709618828.0;

TEST(FoundationAdditionsDateTest, FormatWeekNameAndParseInBothPinnedLocales) {
    struct Case {
        const char* locale;
        const char* zone;
        const char* text;
        const char* week;
    } cases[] = {
        {"zh_CN", "Asia/Shanghai", "2024年03月05日 14:07", "周二"},
        {"en_US", "UTC", "2024年03月05日 06:07", "Tue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        platform::ScopedLocale pinned(c.locale, c.zone);
        // Shanghai is 8 hours ahead of UTC, so the same instant reads 14:07 there and 06:07 in
        // UTC. The literal 年, 月 and 日 stay even under en_US.
        EXPECT_EQ(format(kTuesday, "yyyy年MM月dd日 HH:mm"), c.text);
        EXPECT_EQ(weekName(kTuesday), c.week);
        // The text keeps only hours and minutes, so parsing drops the 8 seconds and gives kTuesday
        // - 8.
        EXPECT_EQ(dateWithFormat(c.text, "yyyy年MM月dd日 HH:mm"), std::optional<double>(kTuesday - 8));
        EXPECT_EQ(dateWithFormat("not a date", "yyyy-MM-dd"), std::nullopt);
        // An impossible date is refused instead of rolling over into March.
        EXPECT_EQ(dateWithFormat("2024-02-31", "yyyy-MM-dd"), std::nullopt);
    }
}

TEST(BEnumeratorTest, StepsThroughAndStaysOnTheLastElementPastTheEnd) {
    const auto it = iterator(platform::Array::of({Value("a"), Value("b")}));
    // A new enumerator sits before the first element, at -1, with no current object.
    EXPECT_EQ(it->pos(), -1);
    EXPECT_TRUE(it->currentObject().isAbsent());
    EXPECT_EQ(it->count(), 2);
    EXPECT_EQ(it->nextObject(), Value("a"));
    EXPECT_EQ(it->nextObject(), Value("b"));
    // Past the end, nextObject gives nothing, but the position stays on the last element, so
    // currentObject is still "b".
    EXPECT_TRUE(it->nextObject().isAbsent());
    EXPECT_EQ(it->currentObject(), Value("b"));
    EXPECT_EQ(it->pos(), 1);
    EXPECT_TRUE(it->objectInArrayAtIndex(-1).isAbsent());
    // A bad index gives nothing and leaves the position unchanged.
    EXPECT_EQ(it->pos(), 1);
    EXPECT_EQ(it->firstObject(), Value("a"));
    EXPECT_EQ(it->pos(), 0);
    // Setting a new array resets the position to -1.
    it->setArray(platform::Array::make());
    EXPECT_EQ(it->pos(), -1);
    EXPECT_TRUE(it->firstObject().isAbsent());
    // firstObject moves to 0 even on an empty array, where it gives nothing.
    EXPECT_EQ(it->pos(), 0);
    // An enumerator over null acts as an empty one.
    EXPECT_TRUE(iterator(nullptr)->nextObject().isAbsent());
}

}  // namespace
