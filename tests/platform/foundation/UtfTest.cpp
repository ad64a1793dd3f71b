#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Utf.h"

using namespace platform;

TEST(Utf, IndexAndOffsetRoundTrips) {
    // a(1 byte, 1 unit) 中(3 bytes, 1 unit) 😀(4 bytes, 2 units) b(1 byte, 1 unit)
    const std::string s = "a中😀b";
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(utf::utf16Length(s), 5u);
    struct Case {
        size_t index, offset;
    };
    // Index of each UTF-16 unit -> byte offset; index 3 is inside the surrogate pair.
    const Case toOffset[] = {{0, 0}, {1, 1}, {2, 4}, {3, 4}, {4, 8}, {5, 9}, {99, 9}};
    for (const auto& c : toOffset) EXPECT_EQ(utf::byteOffsetOfUtf16Index(s, c.index), c.offset) << c.index;
    // Every byte offset -> the index of the character that holds it.
    const Case toIndex[] = {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}, {2, 7}, {4, 8}, {5, 9}, {5, 50}};
    for (const auto& c : toIndex) EXPECT_EQ(utf::utf16IndexOfByteOffset(s, c.offset), c.index) << c.offset;
    // Round trips at every character start.
    for (size_t index : {0u, 1u, 2u, 4u, 5u}) {
        EXPECT_EQ(utf::utf16IndexOfByteOffset(s, utf::byteOffsetOfUtf16Index(s, index)), index);
    }

    EXPECT_EQ(utf::substrUtf16(s, 1, 1), "中");
    EXPECT_EQ(utf::substrUtf16(s, 2, 2), "😀");
    EXPECT_EQ(utf::substrUtf16(s, 2, 1), "");    // ends inside the pair: the character is not taken
    EXPECT_EQ(utf::substrUtf16(s, 3, 2), "😀b");  // starts inside the pair: from its start
    EXPECT_EQ(utf::substrUtf16(s, 4, 100), "b");
    EXPECT_EQ(utf::substrUtf16(s, 1, static_cast<size_t>(-1)), "中😀b");
    EXPECT_EQ(utf::substrUtf16(s, 10, 1), "");
    EXPECT_EQ(utf::utf16Length(""), 0u);
}

TEST(Utf, Conversions) {
    const std::string s = "a中😀b";
    std::u16string u16;
    ASSERT_TRUE(utf::toUtf16(s, u16));
    EXPECT_EQ(u16, u"a中😀b");
    std::string back;
    ASSERT_TRUE(utf::fromUtf16(u16, back));
    EXPECT_EQ(back, s);
    EXPECT_EQ(utf::toUtf16(s), u16);
    EXPECT_EQ(utf::fromUtf16(u16), s);
    std::string withNul("x\0y", 3);
    EXPECT_EQ(utf::toUtf16(withNul), std::u16string(u"x\0y", 3));

    // Strict forms refuse and leave the output empty; the lenient ones replace.
    u16 = u"left";
    EXPECT_FALSE(utf::toUtf16("ok\xC0\x80", u16));
    EXPECT_TRUE(u16.empty());
    EXPECT_EQ(utf::toUtf16("a\xFF"
                           "b"),
              u"a\uFFFDb");
    EXPECT_EQ(utf::toUtf16("a\xE4\xB8"), u"a\uFFFD");  // a truncated sequence is one replacement
    const char16_t lone[] = {u'x', 0xD800, u'y'};
    back = "left";
    EXPECT_FALSE(utf::fromUtf16(std::u16string_view(lone, 3), back));
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(utf::fromUtf16(std::u16string_view(lone, 3)), "x\uFFFDy");
    const char16_t trailing[] = {0xDE00};
    EXPECT_EQ(utf::fromUtf16(std::u16string_view(trailing, 1)), "\uFFFD");
}

TEST(Utf, InvalidSequencesAreReported) {
    struct Case {
        const char* name;
        std::string text;
        size_t firstInvalid;
    };
    const Case cases[] = {
        {"valid mixed", "a中😀b", utf::npos},
        {"valid edges", "\x7F\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF", utf::npos},
        {"empty", "", utf::npos},
        {"NUL is valid", std::string("a\0b", 3), utf::npos},
        {"lone continuation", "ab\x80", 2},
        {"overlong 2-byte", "\xC0\xAF", 0},
        {"overlong C1", "x\xC1\xBF", 1},
        {"overlong 3-byte", "\xE0\x80\xAF", 0},
        {"overlong 4-byte", "\xF0\x8F\xBF\xBF", 0},
        {"surrogate D800", "ok\xED\xA0\x80", 2},
        {"surrogate DFFF", "\xED\xBF\xBF", 0},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"F5 lead", "\xF5\x80\x80\x80", 0},
        {"FF byte", "abc\xFF", 3},
        {"truncated 2-byte", "a\xC3", 1},
        {"truncated 3-byte", "中\xE4\xB8", 3},
        {"truncated 4-byte", "\xF0\x9F\x98", 0},
        {"bad continuation", "\xE4\x41\x41", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf::firstInvalidUtf8(c.text), c.firstInvalid) << c.name;
        EXPECT_EQ(utf::isValidUtf8(c.text), c.firstInvalid == utf::npos) << c.name;
        std::u16string out;
        EXPECT_EQ(utf::toUtf16(c.text, out), c.firstInvalid == utf::npos) << c.name;
        // Counting never reads past the end, whatever the input.
        EXPECT_LE(utf::byteOffsetOfUtf16Index(c.text, 100), c.text.size()) << c.name;
        EXPECT_LE(utf::utf16IndexOfByteOffset(c.text, 100), utf::utf16Length(c.text)) << c.name;
    }
}

TEST(Utf, CaseMapping) {
    struct Case {
        const char* in;
        const char* lower;
        const char* upper;
    };
    const Case cases[] = {
        {"Hello, World", "hello, world", "HELLO, WORLD"},
        {"ÀÉÎ straße", "àéî straße", "ÀÉÎ STRASSE"},  // root locale: ß upper-cases to SS
        {"ΣΑΣ", "σας", "ΣΑΣ"},                        // final sigma
        {"中文Abc😀", "中文abc😀", "中文ABC😀"},
        {"İ", "i̇", "İ"},  // root, not Turkish
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf::toLower(c.in), c.lower) << c.in;
        EXPECT_EQ(utf::toUpper(c.in), c.upper) << c.in;
    }
}

TEST(Utf, AsciiLowerLeavesOtherBytesAlone) {
    EXPECT_EQ(platform::utf::asciiLower("Content-TYPE: Ä中"), "content-type: Ä中");
    EXPECT_EQ(platform::utf::asciiLower(""), "");
}
