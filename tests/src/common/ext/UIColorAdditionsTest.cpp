/*
 * Checks colorFromString against a table of inputs: six- and eight-digit hex with or without a
 * leading hash, surrounding blanks and line breaks, and malformed or non-string values. Each case
 * goes through expectColor, which needs a colour back every time, so the "not a colour" answer is
 * black rather than null.
 */
#include "src/common/ext/UIColorAdditions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using common::ext::colorFromString;
using platform::Value;

struct Rgb {
    int r, g, b;  // 0..255; -1 for black as the "not a colour" answer
};

struct Case {
    const char* name;
    Value input;
    Rgb expected;
};

// A red of -1 marks the black answer, which expectColor checks as a grey colour (white 0, alpha 1)
// rather than through RGB channels.
constexpr Rgb kBlack{-1, 0, 0};

void expectColor(const Value& input, Rgb expected) {
    const auto color = colorFromString(input);
    ASSERT_TRUE(color);
    if (expected.r < 0) {
        EXPECT_TRUE(color->isWhite());
        EXPECT_EQ(color->components(), (std::vector<double>{0.0, 1.0}));
        return;
    }
    ASSERT_FALSE(color->isWhite());
    EXPECT_NEAR(color->red(), expected.r / 255.0, 1e-9);
    EXPECT_NEAR(color->green(), expected.g / 255.0, 1e-9);
    EXPECT_NEAR(color->blue(), expected.b / 255.0, 1e-9);
    EXPECT_EQ(color->alpha(), 1.0);
}

TEST(UIColorAdditionsTest, ColorFromString) {
    const Case cases[] = {
        {"hash and lower case", "#1ba1e2", {0x1b, 0xa1, 0xe2}},
        {"bare upper case", "1BA1E2", {0x1b, 0xa1, 0xe2}},
        {"blanks around", "  #1ba1e2\t ", {0x1b, 0xa1, 0xe2}},
        {"line breaks around", "\n1ba1e2\r\n", {0x1b, 0xa1, 0xe2}},
        {"eight digits skip the first pair", "#FF1BA1E2", {0x1b, 0xa1, 0xe2}},
        {"eight digits, first pair ignored whatever it is", "001ba1e2", {0x1b, 0xa1, 0xe2}},
        {"white", "#ffffff", {255, 255, 255}},
        {"seven digits", "#1234567", kBlack},
        {"seven bare digits", "1234567", kBlack},
        {"three digits", "#fff", kBlack},
        {"five digits", "12345", kBlack},
        {"hash and five digits", "#12345", kBlack},
        {"two hashes", "##123456", kBlack},
        {"blank inside a pair reads as 0", "12 456", {0x12, 0, 0x56}},
        {"empty", "", kBlack},
        {"only blanks", "        ", kBlack},
        {"a number", Value(123456), kBlack},
        {"absent", Value(), kBlack},
        {"null", Value::null(), kBlack},
        {"bad pair reads its leading digit", "1G2233", {0x01, 0x22, 0x33}},
        {"bad pair without digits is 0", "GG2233", {0x00, 0x22, 0x33}},
        {"bad pair with a trailing digit is 0", "11G122", {0x11, 0x00, 0x22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectColor(c.input, c.expected);
    }
}

}  // namespace
