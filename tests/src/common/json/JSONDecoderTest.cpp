// The application's JSON decoder: every error text with the smallest input that reaches it,
// the option bits, the value kinds, the token cache and the one-call forms.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Sanitizers.h"
#include "src/common/json/JSONDecoder.h"
#include "src/common/json/JSONDeserializing.h"

namespace {

using namespace common::json;
using platform::ErrorRef;
using platform::NumberKind;
using platform::Value;

const char* const kUnexpectedToken =
    "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'.";

struct ErrorCase {
    const char* name;
    std::string input;
    ParseOptionFlags options;
    std::string message;
    unsigned long long index;
    long long line;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class DecoderErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(DecoderErrors, ReportsMessageIndexAndLine) {
    const ErrorCase& c = GetParam();
    ErrorRef error;
    const Value v = deserializing::objectFromJSONDataWithParseOptions(c.input, c.options, &error);
    EXPECT_TRUE(v.isAbsent());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "JSONErrorDomain");
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->localizedDescription(), c.message);
    const Value index = error->userInfo()->get("JSONAtIndexKey");
    EXPECT_EQ(index.numberKind(), NumberKind::UnsignedLongLong);
    EXPECT_EQ(index.unsignedLongLongValue(), c.index);
    EXPECT_EQ(error->userInfo()->get("JSONLineNumberKey").longLongValue(), c.line);

    // A decoder object reports the same, and so does the text form for UTF-8 input.
    ErrorRef again;
    JSONDecoder decoder(c.options);
    EXPECT_TRUE(decoder.objectWithData(c.input, &again).isAbsent());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->localizedDescription(), c.message);
}

const ErrorCase kErrorCases[] = {
    {"Empty", "", 0, "Reached the end of the buffer.", 0, 1},
    {"OnlyBlanks", " ", 0, kUnexpectedToken, 1, 1},
    {"OpenBracketAtEnd", "[", 0, "Reached the end of the buffer.", 1, 1},
    {"OpenBracketThenBlank", "[ ", 0, kUnexpectedToken, 2, 1},
    {"OpenBraceAtEnd", "{", 0, "Reached the end of the buffer.", 1, 1},
    {"EndAfterComma", "[1,", 0, "Reached the end of the buffer.", 3, 1},
    {"EndInsideNestedArray", "[[", 0, "Internal error: Object == NULL", 1, 1},
    {"EndInsideObjectValue", "{\"a\":[", 0, "Internal error: Object == NULL.", 5, 1},
    {"EndInsideNestedArrayAfterMembers", "[[1,\n2,", 0, "Internal error: Object == NULL", 1, 2},
    {"EndInsideObjectValueAfterMembers", "{\"a\":{\"b\":[]", 0, "Internal error: Object == NULL.", 5, 1},
    {"ScalarAtTop", "]", 0, "Expected either '[' or '{'.", 0, 1},
    {"NumberAtTop", "5 ", 0, "Expected either '[' or '{'.", 0, 1},
    {"TrueAtTop", "true ", 0, "Expected either '[' or '{'.", 0, 1},
    {"StringAtTop", "\"s\"", 0, "Expected either '[' or '{'.", 0, 1},
    {"TrailingText", "[1] x", 0,
     "A valid JSON object was parsed but there were additional non-white-space characters remaining.", 4, 1},
    {"TrailingComment", "[1] /**/", 0,
     "A valid JSON object was parsed but there were additional non-white-space characters remaining.", 4, 1},
    {"ArrayTrailingComma", "[1,]", 0, "Unexpected ']'.", 3, 1},
    {"ObjectTrailingComma", "{\"a\":1,}", 0, "Unexpected '}'.", 7, 1},
    {"ArrayLeadingComma", "[,", 0, "Unexpected ','.", 1, 1},
    {"ObjectLeadingComma", "{,", 0, "Unexpected ','.", 1, 1},
    {"ValueAfterValue", "[01]", 0, "Unexpected value.", 2, 1},
    {"StringAfterValue", "{\"\":0\"\"}", 0, "Unexpected string.", 5, 1},
    {"MissingColon", "{\"\"}", 0, "Expected ':'.", 3, 1},
    {"ArrayWantsValueOrClose", "[:", 0, "Expected a value or a ']', not ':'", 1, 1},
    {"ArrayWantsCommaOrClose", "[1:", 0, "Expected a comma or a ']', not ':'", 2, 1},
    {"ArrayWantsValue", "[1,:", 0, "Expected a value, not ':'", 3, 1},
    {"ArrayWantsValueNotBrace", "[}", 0, "Expected a value or a ']', not '}'", 1, 1},
    {"ObjectWantsKeyOrClose", "{:", 0, "Expected a \"STRING\" or a '}', not ':'", 1, 1},
    {"ObjectWantsKeyNotNumber", "{12 ", 0, "Expected a \"STRING\" or a '}', not '12'", 1, 1},
    {"ObjectWantsCommaOrClose", "{\"\":0:", 0, "Expected a comma or a '}', not ':'", 5, 1},
    {"ObjectWantsKey", "{\"\":0,:", 0, "Expected a \"STRING\", not ':'", 6, 1},
    {"ObjectWantsValue", "{\"\":}", 0, "Expected a value or a '}', not '}'", 4, 1},
    {"ObjectWantsValueAfterComma", "{\"\":0,\"\":]", 0, "Expected a value, not ']'", 9, 1},
    {"ColonAtEnd", "{\"a\"", 0, kUnexpectedToken, 4, 1},
    {"NumberNoFraction", "[1.]", 0, "Invalid number.", 1, 1},
    {"NumberMinusOnly", "[-]", 0, "Invalid number.", 1, 1},
    {"NumberNoExponentDigits", "[1e]", 0, "Invalid number.", 1, 1},
    {"NumberAtEnd", "[1", 0, "Invalid number.", 1, 1},
    {"LeadingPlus", "[+1]", 0, kUnexpectedToken, 1, 1},
    {"LiteralNeedsAByteAfter", "[true", 0, kUnexpectedToken, 1, 1},
    {"LiteralThenLetter", "[truex]", 0, kUnexpectedToken, 5, 1},
    {"AboveUnsigned", "[18446744073709551616]", 0,
     "The value '18446744073709551616' exceeded the maximum value that could be represented: 18446744073709551615.", 1,
     1},
    {"BelowSigned", "[-9223372036854775809]", 0,
     "The value '-9223372036854775809' exceeded the minimum value that could be represented: -9223372036854775808.", 1,
     1},
    {"DoubleOverflow", "[1e400]", 0, "The value '1e400' could not be represented as a 'double' due to overflow.", 1, 1},
    {"DoubleUnderflow", "[1e-400]", 0, "The value '1e-400' could not be represented as a 'double' due to underflow.", 1,
     1},
    {"DoubleUnderflowSmallFraction", "[0.000002e-319]", 0,
     "The value '0.000002e-319' could not be represented as a 'double' due to underflow.", 1, 1},
    {"EscapedNul", "[\"\\u0000\"]", 0, "Illegal \\u Unicode escape sequence.", 1, 1},
    {"LoneLowSurrogate", "[\"\\udc00\"]", 0, "Illegal \\u Unicode escape sequence.", 1, 1},
    {"Noncharacter", "[\"\\ufffe\"]", 0, "Illegal \\u Unicode escape sequence.", 1, 1},
    {"NoncharacterRange", "[\"\\ufdd0\"]", 0, "Illegal \\u Unicode escape sequence.", 1, 1},
    {"PairGivesNoncharacter", "[\"\\ud83f\\udfff\"]", 0, "Illegal \\u Unicode escape sequence.", 1, 1},
    {"HighSurrogateAlone", "[\"\\ud800\"]", 0,
     "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape sequence.", 1, 1},
    {"HighSurrogateThenNonLow", "[\"\\ud800\\u0041\"]", 0, "Illegal \\u Unicode escape sequence.", 1, 1},
    {"HighSurrogateThenHigh", "[\"\\ud83d\\udbff\"]", 0, "Illegal \\u Unicode escape sequence.", 1, 1},
    {"HighSurrogateThenAboveLow", "[\"\\ud83d\\ue000\"]", 0, "Illegal \\u Unicode escape sequence.", 1, 1},
    {"LowSurrogateAtTopAlone", "[\"\\udfff\"]", 0, "Illegal \\u Unicode escape sequence.", 1, 1},
    {"BadEscape", "[\"\\x\"]", 0, "Invalid escape sequence found in \"\" string.", 1, 1},
    {"BadHexDigit", "[\"\\u00g0\"]", 0,
     "Unexpected character found in \\u Unicode escape sequence.  Found 'g', expected [0-9a-fA-F].", 1, 1},
    {"BadHexDigitHighByte", "[\"\\u00\xC3\xA9\"]", 0,
     "Unexpected character found in \\u Unicode escape sequence.  Found '\xC3\x83', expected [0-9a-fA-F].", 1, 1},
    {"OverlongUtf8", "[\"\xC0\x80\"]", 0, "Illegal UTF8 sequence found in \"\" string.", 1, 1},
    {"RawNoncharacter", "[\"\xEF\xBF\xBE\"]", 0, "Illegal UTF8 sequence found in \"\" string.", 1, 1},
    {"Utf8CutOffByEnd", "[\"\xE4\xB8", 0, "End of buffer reached while parsing UTF8 in \"\" string.", 1, 1},
    {"Utf8CutOffEvenWhenReplacing", "[\"\xE4\xB8", kParseReplaceIllegalUnicode,
     "End of buffer reached while parsing UTF8 in \"\" string.", 1, 1},
    {"StringOpenAtEnd", "[\"", 0, "Invalid string.", 1, 1},
    {"EscapeOpenAtEnd", "[\"\\u12", 0, "Invalid string.", 1, 1},
    {"RawTab", "[\"\t\"]", 0, "Invalid character < 0x20 found in string: 0x09.", 1, 1},
    {"RawControlAfterEscape", "[\"\\n\x01\"]", 0, "Invalid character < 0x20 found in string: 0x01.", 1, 1},
    {"ThirdLineCrLf", "[1,\r\n2,\r\n]", 0, "Unexpected ']'.", 9, 3},
    {"LineFeedsAndReturns", "[\n1\r,\r\n\n2]]", 0,
     "A valid JSON object was parsed but there were additional non-white-space characters remaining.", 10, 5},
    {"FormFeedIsNotWhitespace", "[\f1]", 0, kUnexpectedToken, 1, 1},
    {"ByteOrderMark", "\xEF\xBB\xBF[1]", 0, kUnexpectedToken, 0, 1},
    {"CommentNeedsOption", "[/**/1]", 0, kUnexpectedToken, 1, 1},
    {"LoneSlashWithComments", "[/ 1]", kParseComments, kUnexpectedToken, 1, 1},
    {"CommentRunsToEnd", "[/* 1]", kParseComments, kUnexpectedToken, 6, 1},
    {"LinesInsideComments", "[/*\n\r\n*/ 1, // x\n]", kParseComments, "Unexpected ']'.", 17, 4},
    {"UnicodeLineBreakNeedsOption", "[1,\xE2\x80\xA8 2]", 0, kUnexpectedToken, 3, 1},
    {"UnicodeLineBreaksCountLines", "[1,\xE2\x80\xA8\xC2\x85\xE2\x80\xA9]", kParseUnicodeLineBreaks, "Unexpected ']'.",
     11, 4},
    {"DepthLimit", std::string(513, '['), 0, "Maximum nesting depth of 512 exceeded.", 512, 1},
};

INSTANTIATE_TEST_SUITE_P(All, DecoderErrors, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

// ---- values ----

Value parse(const std::string& text, ParseOptionFlags options = 0) {
    ErrorRef error;
    Value v = deserializing::objectFromJSONDataWithParseOptions(text, options, &error);
    EXPECT_FALSE(v.isAbsent()) << text << ": " << (error ? error->localizedDescription() : "");
    return v;
}

TEST(JSONDecoderValues, NumbersKeepTheirKinds) {
    const Value a = parse(
        "[5,-5,9223372036854775807,-9223372036854775808,9223372036854775808,"
        "18446744073709551615,1.5,-0,0,1e2,4e-320,3500000000000000123]");
    ASSERT_EQ(a.array()->count(), 12u);
    EXPECT_EQ(a[0].numberKind(), NumberKind::LongLong);
    EXPECT_EQ(a[0].longLongValue(), 5);
    EXPECT_EQ(a[1].longLongValue(), -5);
    EXPECT_EQ(a[2].longLongValue(), INT64_MAX);
    EXPECT_EQ(a[3].longLongValue(), INT64_MIN);
    EXPECT_EQ(a[4].numberKind(), NumberKind::UnsignedLongLong);
    EXPECT_EQ(a[4].unsignedLongLongValue(), 9223372036854775808ull);
    EXPECT_EQ(a[5].unsignedLongLongValue(), UINT64_MAX);
    EXPECT_EQ(a[6].numberKind(), NumberKind::Double);
    EXPECT_EQ(a[6].doubleValue(), 1.5);
    EXPECT_EQ(a[7].numberKind(), NumberKind::Double);
    EXPECT_TRUE(std::signbit(a[7].doubleValue()));
    EXPECT_EQ(a[8].numberKind(), NumberKind::LongLong);
    EXPECT_EQ(a[9].numberKind(), NumberKind::Double);
    EXPECT_EQ(a[9].doubleValue(), 100.0);
    EXPECT_EQ(a[10].doubleValue(), 4e-320);  // subnormal, accepted
    EXPECT_GT(a[10].doubleValue(), 0.0);
    EXPECT_EQ(a[11].longLongValue(), 3500000000000000123);  // above 2^53, exact
}

// Numbers of every shape read exactly as the C library's conversion reads their text: short
// and long digit runs (the integer part is read eight digits at a time), fractions and
// exponents on both sides of the quick exact conversion's limits (15 digits, 10^22).
TEST(JSONDecoderValues, NumbersReadAsTheirText) {
    std::vector<std::string> texts = {"0.1",
                                      "4.807",
                                      "-0.0",
                                      "123456789012345e7",
                                      "1234567890123456e7",
                                      "1e22",
                                      "1e23",
                                      "1e-22",
                                      "1e-23",
                                      "0.000001",
                                      "9007199254740993.0",
                                      "2.2250738585072014e-308",
                                      "1.7976931348623157e308",
                                      "123456789012345.6",
                                      "12345678.87654321",
                                      "0.30000000000000004",
                                      "1E+2",
                                      "5e-324"};
    std::mt19937_64 rng(3);
    for (int i = 0; i < 3000; ++i) {
        std::string t = rng() % 4 == 0 ? "-" : "";
        const int intDigits = 1 + static_cast<int>(rng() % 20);
        for (int d = 0; d < intDigits; ++d) t += static_cast<char>('0' + (d == 0 ? 1 + rng() % 9 : rng() % 10));
        if (rng() % 2) {
            t += '.';
            const int fraction = 1 + static_cast<int>(rng() % 18);
            for (int d = 0; d < fraction; ++d) t += static_cast<char>('0' + rng() % 10);
        }
        if (rng() % 2) t += "e" + std::to_string(static_cast<int>(rng() % 61) - 30);
        if (t.find_first_of(".e") == std::string::npos && intDigits > 18) t.resize(t.size() - 2);  // stays signed
        texts.push_back(t);
    }
    std::string doc = "[";
    for (const auto& t : texts) doc += t + ",";
    doc.back() = ']';
    const Value a = parse(doc);
    ASSERT_TRUE(a.isArray());
    ASSERT_EQ(a.array()->count(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& t = texts[i];
        if (t.find_first_of(".eE") == std::string::npos) {
            EXPECT_EQ(a[i].longLongValue(), std::stoll(t)) << t;
            continue;
        }
        double want = 0;
        std::from_chars(t.data(), t.data() + t.size(), want);
        const double got = a[i].doubleValue();
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << t << " read as " << got;
    }
}

// Numbers of up to 15 digits are read eight bytes at a time where 16 bytes can be read, else
// byte by byte. Each text below, at the edges of the digit counts and of the forms the quick
// reading leaves alone, reads as the C library reads it (integers as such, -0 as a double)
// or fails, and does the same close to the end of the input and far from it, in an array
// and in an object.
TEST(JSONDecoderValues, NumbersReadAlikeNearAndFarFromTheEnd) {
    const char* const texts[] = {"0",
                                 "7",
                                 "-7",
                                 "-0",
                                 "0.0",
                                 "-0.0",
                                 "0.51",
                                 "-4.35",
                                 "1234567",
                                 "-12345678",
                                 "123456789",
                                 "999999999999999",
                                 "-999999999999999",
                                 "1000000000000000",
                                 "9999999999999999",
                                 "1234567.1234567",
                                 "12345678.1234567",
                                 "1234567.12345678",
                                 "0.1234567",
                                 "0.12345678",
                                 "12345678901234.5",
                                 "123456789012345.6",
                                 "1.0000001",
                                 "9007199254740993",
                                 "1e5",
                                 "1E5",
                                 "1.5e3",
                                 "1.5E-3",
                                 "01",
                                 "-01",
                                 "00",
                                 "1.",
                                 "1.e5",
                                 "-",
                                 "-x",
                                 "1/",
                                 "1:",
                                 "1\xFF",
                                 "1\xFA",
                                 "2.5x",
                                 "1.5.",
                                 "12345678x"};
    const std::string far(20, ' ');
    for (const char* text : texts) {
        for (const bool inObject : {false, true}) {
            const std::string open = inObject ? "{\"k\":" : "[", close = inObject ? "}" : "]";
            SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(text)) << " object " << inObject);
            std::string nearText = open, farText = open;
            nearText.append(text).append(close);
            farText.append(text).append(far).append(close);
            ErrorRef nearError, farError;
            const Value nearEnd = deserializing::objectFromJSONDataWithParseOptions(nearText, 0, &nearError);
            const Value farFromEnd = deserializing::objectFromJSONDataWithParseOptions(farText, 0, &farError);
            ASSERT_EQ(nearEnd.isAbsent(), farFromEnd.isAbsent());
            if (nearEnd.isAbsent()) {
                ASSERT_TRUE(nearError && farError);
                EXPECT_EQ(nearError->localizedDescription(), farError->localizedDescription());
                EXPECT_EQ(nearError->userInfo()->get("JSONAtIndexKey"), farError->userInfo()->get("JSONAtIndexKey"));
                continue;
            }
            for (const Value& v : {nearEnd, farFromEnd}) {
                const Value n = inObject ? v["k"] : v[0];
                const std::string_view t(text);
                if (t.find_first_of(".eE") == std::string_view::npos && t != "-0") {
                    EXPECT_EQ(n.numberKind(), NumberKind::LongLong);
                    EXPECT_EQ(n.longLongValue(), std::stoll(text));
                } else {
                    double want = 0;
                    std::from_chars(t.data(), t.data() + t.size(), want);
                    const double got = n.doubleValue();
                    EXPECT_EQ(n.numberKind(), NumberKind::Double);
                    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << got;
                }
            }
        }
    }
}

TEST(JSONDecoderValues, LiteralsStringsAndEscapes) {
    const Value a = parse(
        "[true,false,null,\"\",\"\\/\",\"\\\"\\\\\\b\\f\\n\\r\\t\",\"\\ud83d\\ude00\","
        "\"\\u00e9\\u4E2D\",\"中文\",\"\x7F\"]");
    EXPECT_EQ(a[0].numberKind(), NumberKind::Bool);
    EXPECT_TRUE(a[0].boolValue());
    EXPECT_FALSE(a[1].boolValue());
    EXPECT_TRUE(a[2].isNull());
    EXPECT_TRUE(a[3].isString());
    EXPECT_EQ(a[3].str(), "");
    EXPECT_EQ(a[4].str(), "/");
    EXPECT_EQ(a[5].str(), "\"\\\b\f\n\r\t");
    EXPECT_EQ(a[6].str(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(a[7].str(), "\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(a[8].str(), "中文");
    EXPECT_EQ(a[9].str(), "\x7F");
}

// Escapes at each edge of the ranges they must fall in decode to their code point.
TEST(JSONDecoderValues, EscapesAtTheEdgesOfTheirRanges) {
    const std::pair<const char*, std::string> cases[] = {
        {"\\u0001", "\x01"},
        {"\\ud7ff", "\xED\x9F\xBF"},  // last before the surrogates
        {"\\ue000", "\xEE\x80\x80"},  // first after them
        {"\\ufdcf", "\xEF\xB7\x8F"},  // just below the noncharacters
        {"\\ufdf0", "\xEF\xB7\xB0"},  // just above them
        {"\\ufffd", "\xEF\xBF\xBD"},
        {"\\ud800\\udc00", "\xF0\x90\x80\x80"},  // lowest pair: U+10000
        {"\\ud83d\\udfff", "\xF0\x9F\x9F\xBF"},  // last low surrogate: U+1F7FF
        {"\\udbff\\udc00", "\xF4\x8F\xB0\x80"},  // last high surrogate: U+10FC00
        {"\\udbff\\udffd", "\xF4\x8F\xBF\xBD"},  // U+10FFFD, the last character
    };
    for (const auto& [escape, utf8] : cases) {
        const Value v = parse(std::string("[\"") + escape + "\"]");
        ASSERT_TRUE(v.isArray()) << escape;
        EXPECT_EQ(v[0].str(), utf8) << escape;
    }
}

TEST(JSONDecoderValues, RepeatedKeyKeepsItsPlaceAndTakesTheLastValue) {
    const Value d = parse("{\"a\":1,\"b\":2,\"a\":3}");
    ASSERT_EQ(d.dict()->count(), 2u);
    EXPECT_EQ(d.dict()->entries()[0].key, "a");
    EXPECT_EQ(d["a"].intValue(), 3);
    EXPECT_EQ(d["b"].intValue(), 2);
}

TEST(JSONDecoderValues, EscapedKeysAndNesting) {
    const Value d = parse("{\"k\\u00e9y\":{\"x\\n\":[{\"\":[]}]},\"plain\":{}}");
    EXPECT_EQ(d["kéy"]["x\n"][0][""].array()->count(), 0u);
    EXPECT_EQ(d["plain"].dict()->count(), 0u);
    EXPECT_EQ(d.dict()->className(), "JSONDictionary");
    EXPECT_EQ(d["kéy"]["x\n"].array()->className(), "JSONArray");
}

// Keys and texts of up to 15 bytes are copied as a fixed 15 bytes and cut to length where
// that much can be read. Each length keeps exactly its own bytes: with the document running
// on after it, at the very end of the input, and unescaped from an escape; in a dictionary
// with and without the index.
TEST(JSONDecoderValues, ShortKeysAndTextsKeepTheirLength) {
    const std::string letters = "abcdefghijklmnopqr";
    for (size_t n = 1; n <= 17; ++n) {
        const std::string text = letters.substr(0, n);
        const std::string unescaped = "A" + text.substr(1);
        const std::string escaped = "\\u0041" + text.substr(1);
        std::string doc;
        for (const std::string_view piece : std::initializer_list<std::string_view>{
                 "{\"", text, "\":\"", text, "\",\"", escaped, "\":\"", escaped, "\",\"z\":[\"", text, "\"],\"", text,
                 "1\":0,\"", text, "2\":\"", text, "\"}"})
            doc += piece;
        for (const bool isMutable : {false, true}) {
            const Value d = isMutable ? deserializing::mutableObjectFromJSONData(doc) : parse(doc);
            ASSERT_TRUE(d.isDictionary()) << doc;
            const auto entries = d.dict()->entries();
            ASSERT_EQ(entries.size(), 5u) << doc;
            EXPECT_EQ(entries[0].key, text);
            EXPECT_EQ(entries[0].value.str(), text);
            EXPECT_EQ(entries[1].key, unescaped);
            EXPECT_EQ(entries[1].value.str(), unescaped);
            EXPECT_EQ(d["z"][0].str(), text);
            EXPECT_EQ(entries[3].key, text + "1");
            EXPECT_EQ(entries[4].key, text + "2");  // key and text close to the end of the input
            EXPECT_EQ(entries[4].value.str(), text);
            EXPECT_EQ(d[text + "2"].str(), text);
        }
        EXPECT_EQ(parse("[\"" + text + "\"]")[0].str(), text);  // the text ends the input
    }
}

TEST(JSONDecoderValues, TwelveHundredKeysAllFindable) {
    std::string text = "{";
    for (int i = 0; i < 1200; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    text += "}";
    const Value d = parse(text);
    ASSERT_EQ(d.dict()->count(), 1200u);
    for (int i = 0; i < 1200; ++i) ASSERT_EQ(d["k" + std::to_string(i)].intValue(), i);
    EXPECT_TRUE(d["k1200"].isAbsent());
    EXPECT_EQ(d.dict()->entries()[777].key, "k777");  // document order
}

TEST(JSONDecoderValues, NestingUpToTheLimitParses) {
    const std::string text = std::string(512, '[') + std::string(512, ']');
    EXPECT_TRUE(parse(text).isArray());
}

TEST(JSONDecoderValues, HundredThousandOpenBracketsFailCleanly) {
    ErrorRef error;
    EXPECT_TRUE(deserializing::objectFromJSONDataWithParseOptions(std::string(100000, '['), 0, &error).isAbsent());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "Maximum nesting depth of 512 exceeded.");
    const std::string objects = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i) s += "{\"a\":";
        return s;
    }();
    EXPECT_TRUE(deserializing::objectFromJSONDataWithParseOptions(objects, 0, &error).isAbsent());
    EXPECT_EQ(error->localizedDescription(), "Maximum nesting depth of 512 exceeded.");
}

// ---- options ----

TEST(JSONDecoderOptions, CommentsAreSkippedWhereWhitespaceMayStand) {
    const Value v = parse("/* lead */ [1, // one\n 2 /* two */, \"/*not*/\"] // end", kParseComments);
    ASSERT_EQ(v.array()->count(), 3u);
    EXPECT_EQ(v[1].intValue(), 2);
    EXPECT_EQ(v[2].str(), "/*not*/");
    EXPECT_TRUE(parse("[1] /* unterminated", kParseComments).isArray());
}

TEST(JSONDecoderOptions, UnicodeLineBreaksAreWhitespace) {
    EXPECT_EQ(parse("[1,\xC2\x85 2\xE2\x80\xA8,\xE2\x80\xA9 3]", kParseUnicodeLineBreaks).array()->count(), 3u);
}

TEST(JSONDecoderOptions, ReplaceIllegalUnicode) {
    const std::string fffd = "\xEF\xBF\xBD";
    const Value v = parse(
        "[\"\\u0000\",\"a\xC0\x80z\",\"\\ud800x\",\"\\ud800\\u0041\",\"\\udc00\",\"\xEF\xBF\xBF\","
        "\"\x80\x80\",\"\xE4\xB8\"]",
        kParseReplaceIllegalUnicode);
    EXPECT_EQ(v[0].str(), fffd);
    EXPECT_EQ(v[1].str(), "a" + fffd + "z");
    EXPECT_EQ(v[2].str(), fffd + "x");  // the byte after the lone surrogate is read again
    EXPECT_EQ(v[3].str(), fffd);        // the second value is dropped
    EXPECT_EQ(v[4].str(), fffd);
    EXPECT_EQ(v[5].str(), fffd);
    EXPECT_EQ(v[6].str(), fffd + fffd);
    EXPECT_EQ(v[7].str(), fffd);  // stopped by the quote: ill-formed, not cut off
}

TEST(JSONDecoderOptions, TrailingTextAllowed) {
    EXPECT_EQ(parse("[1] x", kParseAllowTrailingText)[0].intValue(), 1);
    EXPECT_EQ(parse("{} ]]]", kParseAllowTrailingText).dict()->count(), 0u);
}

TEST(JSONDecoderOptions, SixteenOrMoreRaises) {
    try {
        JSONDecoder d(16);
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), "NSInvalidArgumentException");
        EXPECT_EQ(e.reason(), "Invalid parse options.");
    }
    EXPECT_THROW(JSONDecoder::decoderWithParseOptions(99), platform::Exception);
    EXPECT_THROW(deserializing::objectFromJSONStringWithParseOptions("[]", 16), platform::Exception);
    EXPECT_EQ(JSONDecoder::decoderWithParseOptions(15)->parseOptions(), 15u);
    EXPECT_EQ(JSONDecoder::decoder()->parseOptions(), 0u);
}

// ---- decoder object, token cache, nil arguments ----

TEST(JSONDecoderObject, EqualStringsShareOneObject) {
    const Value a = parse("[\"abc\",\"abc\",\"\",\"\",\"a\\u0062c\"]");
    EXPECT_EQ(a[0].sharedStr().get(), a[1].sharedStr().get());
    EXPECT_EQ(a[0].sharedStr().get(), a[4].sharedStr().get());  // same text after unescaping
    EXPECT_EQ(a[2].sharedStr().get(), a[3].sharedStr().get());
}

// Long texts are told apart by the cache only after their bytes are compared: texts of one
// length that share their first and last sixteen bytes still decode to their own text, and a
// repeated long text (written once with escapes) is still shared.
TEST(JSONDecoderObject, LongTextsShareOnlyWhenEqual) {
    const std::string head = "0123456789abcdef", tail = "fedcba9876543210";
    std::vector<std::string> texts;
    for (const char* middle : {"one", "two", "six", "one\\u00e9", "two\\u00e9"}) {
        std::string text = head;
        text.append(middle).append(tail);
        texts.push_back(std::move(text));
    }
    std::string doc = "[";
    for (const std::string& t : texts) doc += "\"" + t + "\",";
    doc += "\"0123456789abcdef\\u006fne" + tail + "\"]";  // the first text again, escaped
    const Value a = parse(doc);
    ASSERT_EQ(a.array()->count(), texts.size() + 1);
    const std::string decoded[] = {head + "one" + tail, head + "two" + tail, head + "six" + tail,
                                   head + "one\xC3\xA9" + tail, head + "two\xC3\xA9" + tail};
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(a[i].str(), decoded[i]) << i;
        for (size_t j = 0; j < i; ++j) EXPECT_NE(a[i].sharedStr().get(), a[j].sharedStr().get()) << i << " " << j;
    }
    EXPECT_EQ(a[texts.size()].sharedStr().get(), a[0].sharedStr().get());
}

TEST(JSONDecoderObject, CacheLivesAsLongAsTheDecoder) {
    auto decoder = JSONDecoder::decoder();
    const std::string text = "[\"shared text\"]";
    const Value a = decoder->objectWithData(text);
    const Value b = decoder->objectWithUTF8String(text.data(), text.size());
    EXPECT_EQ(a[0].sharedStr().get(), b[0].sharedStr().get());
    decoder->clearCache();
    const Value c = decoder->parseJSONData(text);
    EXPECT_NE(a[0].sharedStr().get(), c[0].sharedStr().get());
    EXPECT_EQ(a, c);
    // One-call forms never keep anything between calls.
    const Value d = deserializing::objectFromJSONString(text);
    const Value e = deserializing::objectFromJSONString(text);
    EXPECT_NE(d[0].sharedStr().get(), e[0].sharedStr().get());
}

TEST(JSONDecoderObject, ManyDistinctStringsSurviveCacheEviction) {
    std::string text = "[";
    for (int i = 0; i < 5000; ++i) text += (i ? ",\"s" : "\"s") + std::to_string(i % 1700) + "\"";
    text += "]";
    auto decoder = JSONDecoder::decoder();
    for (int round = 0; round < 2; ++round) {
        const Value v = decoder->objectWithData(text);
        ASSERT_EQ(v.array()->count(), 5000u);
        for (int i = 0; i < 5000; ++i) ASSERT_EQ(v[i].str(), "s" + std::to_string(i % 1700));
    }
}

// A document's collections and texts are carved from memory they share: whatever a caller keeps
// stays valid after the rest is released, here or on another thread, and a failed parse leaves
// nothing behind (the sanitizers watch both).
TEST(JSONDecoderObject, KeptPiecesOutliveTheirDocument) {
    Value record, text, cached, grown;
    {
        auto decoder = JSONDecoder::decoder();
        const Value doc = decoder->objectWithData(
            R"({"list":[{"name":"a text longer than fifteen bytes","n":1},{"k":[1,2]}],"tag":"t"})");
        record = doc["list"][0];
        text = doc["list"][0]["name"];
        cached = decoder->objectWithData(R"(["t"])")[0];  // the first document's text, through the cache
        EXPECT_EQ(cached.sharedStr().get(), doc["tag"].sharedStr().get());
        const Value mutableDoc = decoder->mutableObjectWithData(R"({"a":[1]})");
        grown = mutableDoc["a"];
        for (int i = 0; i < 100; ++i) grown.array()->add(Value(i));  // outgrows its first room
        EXPECT_TRUE(decoder->objectWithData(R"({"a":[1,{"b":"c"},)").isAbsent());
    }
    std::thread([keep = record]() mutable { keep = Value(); }).join();
    // The last piece of a document released on a thread that then ends.
    Value whole = deserializing::objectFromJSONString(R"({"list":[{"name":"a text longer than fifteen bytes"}]})");
    std::thread([last = std::move(whole)]() mutable { last = Value(); }).join();
    EXPECT_EQ(record["name"].str(), "a text longer than fifteen bytes");
    EXPECT_EQ(record["n"].intValue(), 1);
    record = Value();
    EXPECT_EQ(text.str(), "a text longer than fifteen bytes");
    EXPECT_EQ(cached.str(), "t");
    EXPECT_EQ(grown.array()->count(), 101u);
    EXPECT_EQ(grown[100].intValue(), 99);
}

// A document's texts share their memory in runs: texts kept from several runs (short, long,
// unescaped into the scratch buffer, as dictionary values) stay whole after the document and
// the rest of their runs are released, also on another thread.
TEST(JSONDecoderObject, KeptTextsOutliveTheirRuns) {
    auto textAt = [](int i) {
        switch (i % 3) {
            case 0: return "t" + std::to_string(i);
            case 1: return "a text longer than fifteen bytes, number " + std::to_string(i);
            default: return "line\n" + std::to_string(i) + " \xC3\xA9";
        }
    };
    auto written = [](const std::string& t) {
        std::string out;
        for (char c : t) out += c == '\n' ? std::string("\\n") : std::string(1, c);
        return "\"" + out + "\"";
    };
    std::string doc = "[";
    for (int i = 0; i < 700; ++i)
        doc += (i ? "," : "") + (i % 2 ? "{\"k\":" + written(textAt(i)) + "}" : written(textAt(i)));
    doc += "]";
    std::vector<std::pair<int, Value>> kept;
    {
        const Value v = deserializing::objectFromJSONString(doc);
        ASSERT_EQ(v.array()->count(), 700u);
        for (int i = 0; i < 700; i += 37) kept.emplace_back(i, i % 2 ? v[i]["k"] : v[i]);
    }
    std::thread([&kept] { kept.back().second = Value(); }).join();
    kept.pop_back();
    for (const auto& [i, text] : kept) EXPECT_EQ(text.str(), textAt(i)) << i;
}

// The piece of a decoded document at a path of keys and indices ("list/0/name").
Value pieceAt(Value v, const std::string& path) {
    size_t from = 0;
    while (from < path.size()) {
        size_t to = path.find('/', from);
        if (to == std::string::npos) to = path.size();
        const std::string step = path.substr(from, to - from);
        v = v.isArray() ? v[static_cast<size_t>(std::stoul(step))] : v[step];
        from = to + 1;
    }
    return v;
}

// A document of `records` records, large enough to take several chunks of the decoder's memory.
std::string recordsDocument(int records) {
    std::string doc = "{\"list\":[";
    for (int i = 0; i < records; ++i) {
        const std::string n = std::to_string(i);
        doc.append(i ? ",{" : "{").append("\"id\":").append(n);
        doc.append(",\"name\":\"a text longer than fifteen bytes #").append(n);
        doc.append("\",\"a key longer than fifteen bytes\":[\"t\",\"").append(n).append("\"]}");
    }
    return doc + "],\"tail\":\"end\"}";
}

// Every piece of an immutable document keeps the whole document: kept alone after the root,
// the input and the decoder are gone, copied and released on other threads at once, and let go
// of last on a thread that then ends, it still reads as a fresh decode of the same text does.
// The big cases take several chunks, and rooms of their own on the heap.
TEST(JSONDecoderObject, KeptPieceKeepsItsWholeDocument) {
    std::string bigArray = "{\"big\":[";
    for (int i = 0; i < 100000; ++i) bigArray += (i ? "," : "") + std::to_string(i);
    bigArray += "],\"after\":{\"k\":\"a text longer than fifteen bytes\"}}";
    const std::string records = recordsDocument(3000);
    const struct {
        const char* name;
        std::string document;
        std::vector<std::string> paths;  // kept together, let go of in this order
    } cases[] = {
        {"nested dictionary", R"({"a":{"b":{"c":"x","d":[1,2,{"e":null}]}},"f":"g"})", {"a/b"}},
        {"nested array", R"([[1,[2,"two"]],{"k":[true,false]}])", {"0/1"}},
        {"long text", R"({"a":["a text longer than fifteen bytes, in a list"]})", {"a/0"}},
        {"long keys", R"({"o":{"a key longer than fifteen bytes":1,"another long key, escaped\n":"v"}})", {"o"}},
        {"repeated key", R"({"o":{"k":[1,2],"z":0,"k":"a text longer than fifteen bytes"}})", {"o"}},
        {"repeated key, indexed",
         R"({"o":{"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"k":{"x":1},"l":12,"m":13,)"
         R"("k":"a text longer than fifteen bytes"}})",
         {"o"}},
        {"first chunk, then a later one", records, {"list/0", "list/2999"}},
        {"later chunk, then the first", records, {"list/2999", "list/0"}},
        {"texts of two chunks", records, {"list/2999/name", "list/1/a key longer than fifteen bytes/1"}},
        {"room on the heap", bigArray, {"big", "after/k"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Value> kept;
        {
            auto decoder = JSONDecoder::decoder();
            auto input = std::make_unique<std::string>(c.document);
            const Value root = decoder->objectWithData(*input);
            ASSERT_TRUE(root.present());
            for (const std::string& path : c.paths) kept.push_back(pieceAt(root, path));
            input.reset();
        }
        const Value fresh = deserializing::objectFromJSONString(c.document);
        std::vector<std::thread> threads;
        threads.reserve(4);
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&kept] {
                for (int i = 0; i < 2000; ++i) {
                    std::vector<Value> copies(kept.begin(), kept.end());
                    platform::ObjectRef object = copies.front().object();
                    copies.clear();
                }
            });
        }
        for (std::thread& t : threads) t.join();
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_TRUE(kept[i] == pieceAt(fresh, c.paths[i])) << c.paths[i];
            std::thread([last = std::move(kept[i])]() mutable { last = Value(); }).join();
        }
    }
}

// A container kept through Ref, and through the shared pointer a Ref converts to or it hands
// out itself, keeps its document as a value does.
TEST(JSONDecoderObject, RefsToPiecesKeepTheDocument) {
    platform::DictRef dict;
    platform::ObjectRef object;
    std::shared_ptr<platform::Dictionary> self;
    {
        const Value root = deserializing::objectFromJSONString(
            R"({"a":{"name":"a text longer than fifteen bytes","list":[1,2]},"b":[{"c":"d"}],"e":{"f":"g"}})");
        dict = root["a"].dict();
        object = root["b"].array();
        self = root["e"].dict()->selfAs<platform::Dictionary>();
    }
    EXPECT_EQ(self->get("f").str(), "g");
    self.reset();
    std::thread([&dict] {
        const Value name = dict->get("name");
        dict.reset();
        EXPECT_EQ(name.str(), "a text longer than fifteen bytes");
    }).join();
    auto array = std::dynamic_pointer_cast<platform::Array>(object);
    ASSERT_TRUE(array);
    EXPECT_EQ(array->at(0)["c"].str(), "d");
    const Value again(object);
    object.reset();
    array.reset();
    EXPECT_EQ(again[0]["c"].str(), "d");
}

// A reference a document's text or key hands out (str(), an entry's key) lives as long as the
// document. Under AddressSanitizer one kept past the document's release is reported, also after
// the thread decoded its next document (which may take over the same memory where the
// sanitizer is not watching).
#if TVAPP_ADDRESS_SANITIZER
std::string readPastItsDocument(const char* document, const std::string& (*reference)(const Value& root)) {
    const std::string* kept;
    {
        const Value root = deserializing::objectFromJSONString(document);
        kept = &reference(root);
    }
    const Value next = deserializing::objectFromJSONString(document);
    return *kept;
}
#endif

TEST(JSONDecoderObjectDeathTest, AReferenceKeptPastItsDocumentIsReported) {
#if !TVAPP_ADDRESS_SANITIZER
    GTEST_SKIP() << "only AddressSanitizer sees a read of freed memory";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        const char* document;
        const std::string& (*reference)(const Value& root);
    } cases[] = {
        {"short text", R"({"k":"short"})", [](const Value& root) -> const std::string& { return root["k"].str(); }},
        {"text with its characters on the heap", R"(["a text longer than fifteen bytes"])",
         [](const Value& root) -> const std::string& { return root[0].str(); }},
        {"key", R"({"key":1})", [](const Value& root) -> const std::string& { return root.dict()->begin()->key; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(static_cast<void>(readPastItsDocument(c.document, c.reference)), "heap-use-after-free");
    }
#endif
}

// A decoder's token cache lends texts of one document to the next: a later document keeps the
// texts it took from an earlier one after that one, the cache and the decoder are gone.
TEST(JSONDecoderObject, TextsLentByTheCacheOutliveTheirDocument) {
    const std::string text = R"(["a text longer than fifteen bytes","short"])";
    Value later;
    {
        auto decoder = JSONDecoder::decoder();
        Value earlier = decoder->objectWithData(text);
        later = decoder->objectWithData(R"({"x":["short","a text longer than fifteen bytes","short"]})");
        EXPECT_EQ(later["x"][1].sharedStr().get(), earlier[0].sharedStr().get());
        earlier = Value();
        decoder->clearCache();
    }
    EXPECT_EQ(later["x"][0].str(), "short");
    EXPECT_EQ(later["x"][1].str(), "a text longer than fifteen bytes");
    EXPECT_EQ(later["x"][2].str(), "short");
}

// A mutable document's containers take foreign values and give up members: what leaves one
// stays valid with the document gone, and what came in from elsewhere is released with it.
TEST(JSONDecoderObject, MutableDocumentMembersComeAndGo) {
    Value removed, list, foreign;
    {
        const Value other = deserializing::objectFromJSONString(R"({"t":"a text longer than fifteen bytes"})");
        auto decoder = JSONDecoder::decoder();
        const Value root = decoder->mutableObjectWithData(
            R"({"a":{"gone":["a text longer than fifteen bytes",{"k":"v"}],"stay":1},"list":[1,2,3]})");
        platform::DictRef a = root["a"].dict();
        removed = a->get("gone");
        a->remove("gone");
        a->set("from another document", other["t"]);
        list = root["list"];
        list.array()->add(other);
        list.array()->removeAt(0);
        foreign = a->get("from another document");
    }
    EXPECT_EQ(removed[0].str(), "a text longer than fifteen bytes");
    EXPECT_EQ(removed[1]["k"].str(), "v");
    EXPECT_EQ(list.array()->count(), 3u);
    EXPECT_EQ(list[2]["t"].str(), "a text longer than fifteen bytes");
    std::thread([keep = std::move(list)]() mutable { keep = Value(); }).join();
    EXPECT_EQ(foreign.str(), "a text longer than fifteen bytes");
}

TEST(JSONDecoderObject, NullArgumentsRaise) {
    JSONDecoder decoder;
    auto expectRaise = [](auto&& call, const char* reason) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.name(), "NSInvalidArgumentException");
            EXPECT_EQ(e.reason(), reason);
        }
    };
    expectRaise([&] { decoder.objectWithUTF8String(nullptr, 0); }, "The string argument is NULL.");
    expectRaise([&] { decoder.mutableObjectWithUTF8String(nullptr, 3); }, "The string argument is NULL.");
    expectRaise([&] { decoder.parseUTF8String(nullptr, 0); }, "The string argument is NULL.");
    expectRaise([&] { decoder.objectWithData(std::string_view()); }, "The jsonData argument is NULL.");
    expectRaise([&] { decoder.mutableObjectWithData(std::string_view()); }, "The jsonData argument is NULL.");
    expectRaise([&] { decoder.parseJSONData(std::string_view()); }, "The jsonData argument is NULL.");
    // The one-call forms answer absent for a nil receiver.
    EXPECT_TRUE(deserializing::objectFromJSONString(std::string_view()).isAbsent());
    EXPECT_TRUE(deserializing::objectFromJSONData(std::string_view()).isAbsent());
}

TEST(JSONDecoderObject, ErrorPointerWrittenOnlyOnFailure) {
    ErrorRef error = platform::Error::make("x", 1, std::string("keep"));
    JSONDecoder decoder;
    EXPECT_TRUE(decoder.objectWithData("[1]", &error).isArray());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "x");
    EXPECT_TRUE(decoder.objectWithData("[1", nullptr).isAbsent());  // no pointer: nothing to write
}

// ---- text input ----

TEST(JSONDecoderText, TextThatIsNotUtf8FailsAsAConversion) {
    const char* const kConversion = "An error occurred converting the contents of a NSString to UTF8.";
    for (const std::string& text : {std::string("[\"\xC0\x80\"]"), std::string("[1 2] \xFF"),
                                    std::string("[\"\xED\xA0\x80\"]"), std::string("\xE4\xB8")}) {
        for (ParseOptionFlags options : {0u, kParseReplaceIllegalUnicode, kParseAllowTrailingText, kParseComments}) {
            ErrorRef error;
            EXPECT_TRUE(deserializing::objectFromJSONStringWithParseOptions(text, options, &error).isAbsent());
            ASSERT_TRUE(error);
            EXPECT_EQ(error->localizedDescription(), kConversion);
            EXPECT_EQ(error->domain(), "JSONErrorDomain");
            EXPECT_EQ(error->code(), -1);
        }
    }
    // Trailing text and comments are checked too.
    ErrorRef error;
    EXPECT_TRUE(
        deserializing::objectFromJSONStringWithParseOptions("[1] \xFF", kParseAllowTrailingText, &error).isAbsent());
    EXPECT_EQ(error->localizedDescription(), kConversion);
    EXPECT_TRUE(
        deserializing::objectFromJSONStringWithParseOptions("[1] /* \xFF */", kParseComments, &error).isAbsent());
    EXPECT_EQ(error->localizedDescription(), kConversion);
    // Noncharacters are text: the decoder's own rule applies.
    EXPECT_TRUE(deserializing::objectFromJSONStringWithParseOptions("[\"\xEF\xBF\xBE\"]", 0, &error).isAbsent());
    EXPECT_EQ(error->localizedDescription(), "Illegal UTF8 sequence found in \"\" string.");
    EXPECT_EQ(
        deserializing::objectFromJSONStringWithParseOptions("[\"\xEF\xBF\xBE\"]", kParseReplaceIllegalUnicode)[0].str(),
        "\xEF\xBF\xBD");
    // The same bytes as data are repaired under option 4.
    EXPECT_EQ(deserializing::objectFromJSONDataWithParseOptions("[\"\xC0\x80\"]", kParseReplaceIllegalUnicode)[0].str(),
              "\xEF\xBF\xBD");
}

// Long runs of Chinese text are checked in blocks: a sequence that needs a closer look (or
// ends the run) gets the same verdict anywhere in such a run as alone, as data and as text,
// strict and repaired.
TEST(JSONDecoderText, SequencesInsideLongChineseRunsAsAlone) {
    std::string run;
    for (int i = 0; i < 10; ++i) run += "电视台";  // 30 characters of three bytes
    const char* const kInserted[] = {"\x80",
                                     "\xC3\xA9",
                                     "\xE0\x80\x80",
                                     "\xE0\xA0\x80",
                                     "\xED\xA0\x80",
                                     "\xEF\xBF\xBE",
                                     "\xEF\xB7\x90",
                                     "\xEF\xBC\x8C",
                                     "\xF0\x9F\x93\xBA",
                                     "\xE4\xB8",
                                     "\xE4\xB8\xE4\xB8",
                                     "\\u00e9",
                                     "a",
                                     "\x01"};
    for (bool asText : {false, true}) {
        for (ParseOptionFlags options : {0u, kParseReplaceIllegalUnicode}) {
            auto decode = [&](const std::string& body) {
                const std::string doc = "[\"" + body + "\"]";
                return asText ? deserializing::objectFromJSONStringWithParseOptions(doc, options)
                              : deserializing::objectFromJSONDataWithParseOptions(doc, options);
            };
            for (const char* inserted : kInserted) {
                const Value alone = decode(inserted);
                for (size_t at = 0; at <= run.size(); at += 3) {
                    const Value v = decode(run.substr(0, at) + inserted + run.substr(at));
                    SCOPED_TRACE(testing::Message() << "text " << asText << " options " << options << " at " << at);
                    ASSERT_EQ(v.isAbsent(), alone.isAbsent()) << testing::PrintToString(std::string(inserted));
                    if (!alone.isAbsent()) {
                        EXPECT_EQ(v[0].str(), run.substr(0, at) + alone[0].str() + run.substr(at));
                    }
                }
            }
        }
    }
}

// A string whose closing quote lies within 16 bytes of its start is read in one block. Each
// piece below is put at every offset of a short text (after ASCII or after three-byte
// characters), with the quote anywhere in the block or past it, and with the block inside
// the input or running past its end. A legal piece reads as `text`; any other gets the same
// verdict, message and repair as when 16 ASCII bytes before it leave no quote in the block.
struct ShortTextCase {
    const char* json;  // the piece as it stands between the quotes
    const char* text;  // what it reads as; null where it fails strictly
};

const ShortTextCase kShortTextCases[] = {
    {"a", "a"},
    {"\x7F", "\x7F"},
    {"\xC2\x80", "\xC2\x80"},                  // U+0080
    {"\xDF\xBF", "\xDF\xBF"},                  // U+07FF
    {"\xE0\xA0\x80", "\xE0\xA0\x80"},          // U+0800
    {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},          // U+4E2D
    {"\xED\x9F\xBF", "\xED\x9F\xBF"},          // U+D7FF, below the surrogates
    {"\xEE\x80\x80", "\xEE\x80\x80"},          // U+E000
    {"\xEF\xB7\x8F", "\xEF\xB7\x8F"},          // U+FDCF, below the noncharacters
    {"\xEF\xB7\xB0", "\xEF\xB7\xB0"},          // U+FDF0, above them
    {"\xEF\xBC\x8C", "\xEF\xBC\x8C"},          // U+FF0C
    {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},          // U+FFFD
    {"\xF0\x9F\x93\xBA", "\xF0\x9F\x93\xBA"},  // U+1F4FA
    {"\\n", "\n"},
    {"\\\"", "\""},
    {"\\\\", "\\"},
    {"\\u4e2d", "\xE4\xB8\xAD"},
    {"\x01", nullptr},
    {"\x1F", nullptr},
    {"\x80", nullptr},
    {"\xBF", nullptr},
    {"\xC0\x80", nullptr},  // overlong U+0000
    {"\xC1\xBF", nullptr},  // overlong
    {"\xC3", nullptr},      // cut short
    {"\xE4\xB8", nullptr},  // cut short
    {"\xE4\xB8\xE4\xB8\xAD", nullptr},
    {"\xE0\x9F\xBF", nullptr},      // overlong
    {"\xED\xA0\x80", nullptr},      // surrogate
    {"\xED\xBF\xBF", nullptr},      // surrogate
    {"\xEF\xB7\x90", nullptr},      // U+FDD0
    {"\xEF\xB7\xAF", nullptr},      // U+FDEF
    {"\xEF\xBF\xBE", nullptr},      // U+FFFE
    {"\xEF\xBF\xBF", nullptr},      // U+FFFF
    {"\xF0\x9F\xBF\xBE", nullptr},  // U+1FFFE
    {"\xF4\x90\x80\x80", nullptr},  // above U+10FFFF
    {"\xF8\x88\x80\x80\x80", nullptr},
    {"\xFF", nullptr},
    {"\\x", nullptr},
};

TEST(JSONDecoderText, ShortTextsReadInOneBlockAsInLongOnes) {
    const std::string farFromEnd(20, ' ');  // white space after the document keeps the block inside
    for (const ShortTextCase& c : kShortTextCases) {
        for (bool asText : {false, true}) {
            for (ParseOptionFlags options : {0u, kParseReplaceIllegalUnicode}) {
                auto decode = [&](const std::string& body, const std::string& after, ErrorRef* error) {
                    std::string doc = "[\"";
                    doc.append(body).append("\"]").append(after);
                    return asText ? deserializing::objectFromJSONStringWithParseOptions(doc, options, error)
                                  : deserializing::objectFromJSONDataWithParseOptions(doc, options, error);
                };
                for (const bool wideBefore : {false, true}) {
                    for (size_t at = 0; at <= 16; ++at) {
                        std::string prefix;
                        for (size_t i = 0; wideBefore && i + 3 <= at; i += 3) prefix += "\xE7\x94\xB5";
                        prefix += std::string(at - prefix.size(), 'x');
                        for (const size_t tail : {0, 1, 2, 16}) {
                            const std::string suffix(tail, 'z');
                            std::string body = prefix;
                            body.append(c.json).append(suffix);
                            for (const std::string& after : {std::string(), farFromEnd}) {
                                SCOPED_TRACE(testing::Message()
                                             << testing::PrintToString(body) << " text " << asText << " options "
                                             << options << " trailing " << after.size());
                                ErrorRef error, longError;
                                const Value v = decode(body, after, &error);
                                const Value inLong = decode(std::string(16, 'w') + body, after, &longError);
                                ASSERT_EQ(v.isAbsent(), inLong.isAbsent());
                                if (c.text) {
                                    ASSERT_FALSE(v.isAbsent());
                                    std::string want = prefix;
                                    want.append(c.text).append(suffix);
                                    EXPECT_EQ(v[0].str(), want);
                                } else if (v.isAbsent()) {
                                    ASSERT_TRUE(error && longError);
                                    EXPECT_EQ(error->localizedDescription(), longError->localizedDescription());
                                } else {
                                    EXPECT_NE(options, 0u);
                                    EXPECT_EQ(std::string(16, 'w') + v[0].str(), inLong[0].str());
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(JSONDecoderText, AllFormsAgree) {
    const std::string text = "{\"a\":[1,\"x\"]}";
    const Value expected = deserializing::objectFromJSONString(text);
    EXPECT_EQ(deserializing::objectFromJSONData(text), expected);
    EXPECT_EQ(deserializing::mutableObjectFromJSONString(text), expected);
    EXPECT_EQ(deserializing::mutableObjectFromJSONData(text), expected);
    EXPECT_EQ(deserializing::mutableObjectFromJSONStringWithParseOptions(text, 0), expected);
    EXPECT_EQ(deserializing::mutableObjectFromJSONDataWithParseOptions(text, 0), expected);
    EXPECT_EQ(deserializing::objectFromJSONStringWithParseOptions(text, kParseComments), expected);
    EXPECT_FALSE(deserializing::objectFromJSONString(text).dict()->isMutable());
    EXPECT_TRUE(deserializing::mutableObjectFromJSONData(text).dict()->isMutable());
    EXPECT_TRUE(deserializing::mutableObjectFromJSONData(text)["a"].array()->isMutable());
}

}  // namespace
