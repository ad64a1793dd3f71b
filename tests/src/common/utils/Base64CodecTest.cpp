/*
 * Checks Base64Codec's standard and web-safe encoders and decoders. A table of named cases goes
 * through run(), which maps each Op to one codec entry point, and gtest makes one test per row,
 * named from the row's text. Further tests do three things. They round-trip every byte value at
 * every position for short inputs, and a long input with and without line breaks. They probe the
 * raw baseDecode and baseEncode cores with undersized or null buffers. They check the text forms
 * that return UTF-8 strings.
 */
#include "src/common/utils/Base64Codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using common::utils::Base64Codec;
using Maybe = std::optional<std::string>;

// Each value selects one public call in run(); WebEncodePadded and WebEncode differ only in the
// padding flag passed to the web-safe encoder.
enum class Op { Encode, WebEncodePadded, WebEncode, Decode, WebDecode };

// One table row. name labels the gtest instance. expected is nullopt where the call must fail or
// give nothing, so a single EXPECT_EQ checks both success and value.
struct Case {
    const char* name;
    Op op;
    std::string input;
    Maybe expected;
};

Maybe run(Op op, const std::string& in) {
    switch (op) {
        case Op::Encode: return Base64Codec::stringByEncodingData(in);
        case Op::WebEncodePadded: return Base64Codec::stringByWebSafeEncodingData(in, true);
        case Op::WebEncode: return Base64Codec::stringByWebSafeEncodingData(in, false);
        case Op::Decode: return Base64Codec::decodeString(in);
        case Op::WebDecode: return Base64Codec::webSafeDecodeString(in);
    }
    // Reached only for a value outside the enumerators; returning nullopt keeps every path
    // returning something.
    return std::nullopt;
}

// Worked letter case: bytes 0xFB 0xFF are 11111011 11111111, cut into sixes as 111110, 111111 and
// 1111 plus two zero bits, so 62, 63 and 60. The standard alphabet gives "+/8" plus one "=", the
// web-safe one "-_8". In "YR==", Y is 24 and R is 17, so 011000 010001 gives byte 0x61 and leaves
// 0001 over. Those spare bits must be zero, hence the failure.
const Case kCases[] = {
    {"abc", Op::Encode, "abc", "YWJj"},
    {"a padded", Op::Encode, "a", "YQ=="},
    {"ab padded", Op::Encode, "ab", "YWI="},
    {"a web-safe unpadded", Op::WebEncode, "a", "YQ"},
    {"a web-safe padded", Op::WebEncodePadded, "a", "YQ=="},
    {"web-safe letters", Op::WebEncode, "\xfb\xff", "-_8"},
    {"standard letters", Op::Encode, "\xfb\xff", "+/8="},
    {"empty encodes to nothing", Op::Encode, "", std::nullopt},
    {"empty web-safe encodes to nothing", Op::WebEncode, "", std::nullopt},
    {"unpadded fails when padding is required", Op::Decode, "YQ", std::nullopt},
    {"unpadded accepted web-safe", Op::WebDecode, "YQ", "a"},
    {"padded", Op::Decode, "YQ==", "a"},
    {"bits beyond the last byte", Op::Decode, "YR==", std::nullopt},
    {"bits beyond the last byte web-safe", Op::WebDecode, "YR", std::nullopt},
    {"single letter", Op::Decode, "Y", std::nullopt},
    {"single letter web-safe", Op::WebDecode, "Y", std::nullopt},
    {"one padding letter only", Op::Decode, "YQ=", std::nullopt},
    {"space after padding", Op::Decode, "YQ== ", "a"},
    {"space between padding letters", Op::Decode, "YQ= =", "a"},
    {"letter after padding", Op::Decode, "YQ==a", std::nullopt},
    {"second padding after full group", Op::Decode, "YWI==", std::nullopt},
    {"padding in third place", Op::Decode, "Y===", std::nullopt},
    {"white space ignored", Op::Decode, " Y W\r\nJ\tj\x0b\x0c ", "abc"},
    {"byte 160 and 255 are white space", Op::Decode, "YW\xa0J\xffj", "abc"},
    {"plus fails web-safe", Op::WebDecode, "+/8", std::nullopt},
    {"minus fails standard", Op::Decode, "-_8=", std::nullopt},
    {"high byte fails", Op::Decode, "YW\x80Jj", std::nullopt},
    {"high byte fails web-safe", Op::WebDecode, "YW\xc3Jj", std::nullopt},
    {"only white space decodes to nothing", Op::Decode, " \r\n\t", std::nullopt},
    {"empty decodes to nothing", Op::Decode, "", std::nullopt},
    {"NUL ends the input", Op::Decode, std::string("YWJj\0!!!!", 9), "abc"},
    {"padding only", Op::Decode, "====", std::nullopt},
};

// Makes gtest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Base64Table : public ::testing::TestWithParam<Case> {};

TEST_P(Base64Table, GivesTheExpectedResult) {
    const Case& c = GetParam();
    // Comparing the optionals checks that the call succeeded or failed as expected and, on
    // success, that the string matches exactly.
    EXPECT_EQ(run(c.op, c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Base64Table, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    // gtest instance names may hold only letters, digits and underscores, so any other character
    // becomes '_'; "a web-safe unpadded" becomes "a_web_safe_unpadded". The cast to unsigned char
    // keeps std::isalnum defined for bytes above 127.
    for (char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
});

// Every byte value at every position, lengths 0 to 7, through both alphabets.
TEST(Base64Codec, EveryByteValueRoundTripsInBothAlphabets) {
    for (size_t len = 0; len <= 7; ++len) {
        // max(len, 1) still runs the empty input once per byte value, so the empty case is checked
        // rather than skipped.
        for (size_t pos = 0; pos < std::max<size_t>(len, 1); ++pos) {
            for (int b = 0; b < 256; ++b) {
                // Filler byte everywhere except at pos, so each value is seen at each offset
                // within the last group.
                std::string data(len, '\x5a');
                if (len) data[pos] = static_cast<char>(b);
                auto std64 = Base64Codec::encodeData(data);
                auto webPadded = Base64Codec::webSafeEncodeData(data, true);
                auto web = Base64Codec::webSafeEncodeData(data, false);
                if (len == 0) {
                    EXPECT_FALSE(std64 || webPadded || web);
                    continue;
                }
                ASSERT_TRUE(std64 && webPadded && web);
                // Padded standard output always comes in whole groups of four letters.
                EXPECT_EQ(std64->size() % 4, 0u);
                // Unpadded length is the ceiling of 8·len/6: len 1 gives 13/6 = 2 letters, len 2
                // gives 21/6 = 3, len 3 gives 29/6 = 4.
                EXPECT_EQ(web->size(), (8 * len + 5) / 6);
                EXPECT_EQ(Base64Codec::decodeData(*std64), data) << len << " " << b;
                EXPECT_EQ(Base64Codec::webSafeDecodeData(*webPadded), data) << len << " " << b;
                EXPECT_EQ(Base64Codec::webSafeDecodeData(*web), data) << len << " " << b;
                // Web-safe output must hold neither '+' nor '/', and the unpadded form has no '='.
                EXPECT_EQ(web->find_first_of("+/="), std::string::npos);
            }
        }
    }
}

TEST(Base64Codec, LongInputRoundTripsAcrossTheFastPath) {
    std::string data;
    // Gives a repeatable mix of byte values. 10007 is 3·3335 + 2, so the last group carries two
    // bytes and the encoding ends with one padding letter.
    for (int i = 0; i < 10007; ++i) data += static_cast<char>((i * 131) ^ (i >> 3));
    auto enc = Base64Codec::encodeData(data);
    ASSERT_TRUE(enc);
    EXPECT_EQ(Base64Codec::decodeData(*enc), data);
    // Line breaks every 76 letters, as mail bodies carry them.
    std::string wrapped;
    for (size_t i = 0; i < enc->size(); i += 76) wrapped += enc->substr(i, 76) + "\r\n";
    EXPECT_EQ(Base64Codec::decodeData(wrapped), data);
}

TEST(Base64Codec, CoresNeverWritePastTheDestination) {
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // "YWJjZA==" is four bytes; a destination of two must fail, not overflow.
    EXPECT_EQ(Base64Codec::baseDecode("YWJjZA==", 8, out, 2, Base64Codec::standardDecodeTable(), true), 0u);
    // The byte just past the allowed two keeps its marker, showing the failed call wrote nothing
    // beyond the given length.
    EXPECT_EQ(out[2], 0xEE);
    EXPECT_EQ(Base64Codec::baseDecode("YWJjZA==", 8, out, 4, Base64Codec::standardDecodeTable(), true), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "abcd");
    char enc[3] = {'x', 'x', 'x'};
    // Three input bytes need four letters, so a three-letter destination gives 0.
    EXPECT_EQ(Base64Codec::baseEncode(reinterpret_cast<const uint8_t*>("abc"), 3, enc, 3, Base64Codec::kStandardCharset,
                                      true),
              0u);
    // A null source with a nonzero length is refused with 0.
    EXPECT_EQ(Base64Codec::baseDecode(nullptr, 4, out, 4, Base64Codec::standardDecodeTable(), true), 0u);
}

TEST(Base64Codec, TextForms) {
    // Sixteen bytes encode to (128 + 5) / 6 = 22 letters with no padding.
    EXPECT_EQ(Base64Codec::stringByWebSafeEncodeString("http://a.b/c?d=1"), "aHR0cDovL2EuYi9jP2Q9MQ");
    EXPECT_EQ(Base64Codec::stringByWebSafeDecodeString("aHR0cDovL2EuYi9jP2Q9MQ"), "http://a.b/c?d=1");
    // This text form gives an empty string for empty input, where stringByEncodingData gives
    // nullopt; decoding empty text still gives nullopt.
    EXPECT_EQ(Base64Codec::stringByWebSafeEncodeString(""), "");
    EXPECT_EQ(Base64Codec::stringByWebSafeDecodeString(""), std::nullopt);
    // Decoded bytes that are not UTF-8 give no text.
    EXPECT_EQ(Base64Codec::stringByWebSafeDecodeString("_w"), std::nullopt);
    // Three UTF-8 bytes form exactly one group, so no padding arises.
    EXPECT_EQ(Base64Codec::stringByWebSafeEncodeString("\xe4\xb8\xad"), "5Lit");
}

}  // namespace
