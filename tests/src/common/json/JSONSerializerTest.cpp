// The application's JSON writer: layout, escapes, numbers, every option and encode bit, the
// error texts, the unsupported-value formatters, and round trips over the backend fixtures.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/Exception.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/common/json/JSONSerializing.h"
#include "tests/src/common/json/JsonTestSupport.h"

namespace {

using namespace common::json;
using platform::Array;
using platform::Dictionary;
using platform::ErrorRef;
using platform::Value;

// Serializes with the given option bits and returns the text. If the result is not a string, the
// failed expectation prints the error description, so the test output explains why the writer
// refused.
std::string write(const Value& v, SerializeOptionFlags options = 0) {
    ErrorRef error;
    const Value out = serializing::JSONStringWithOptions(v, options, &error);
    EXPECT_TRUE(out.isString()) << (error ? error->localizedDescription() : "");
    return out.str();
}

// Asserts that serialization fails, and that every failure carries domain "JSONErrorDomain" with
// code -1. It returns the message for comparison. "(no error)" is returned when no error was set,
// so the caller's EXPECT_EQ against the expected text fails with a readable value.
std::string failure(const Value& v, SerializeOptionFlags options = 0) {
    ErrorRef error;
    EXPECT_TRUE(serializing::JSONStringWithOptions(v, options, &error).isAbsent());
    if (!error) return "(no error)";
    EXPECT_EQ(error->domain(), "JSONErrorDomain");
    EXPECT_EQ(error->code(), -1);
    return error->localizedDescription();
}

// Every error of the writer with the smallest value that reaches it.
struct EncodeErrorCase {
    const char* name;
    Value value;
    SerializeOptionFlags options;
    // Passed straight to serializeObject as its third argument. It picks the output form and may
    // add a requirement bit; any other value, such as 4, must be rejected.
    EncodeOptionFlags encodeOption;
    // Compared to localizedDescription() character for character, including the double space after
    // the first sentence of the finiteness message.
    std::string message;
};

// Makes googletest print only the case name for a parameter, instead of a byte dump of the struct
// with its Value member.
void PrintTo(const EncodeErrorCase& c, std::ostream* os) { *os << c.name; }

class EncoderErrors : public testing::TestWithParam<EncodeErrorCase> {};

TEST_P(EncoderErrors, FailWithTheirText) {
    const EncodeErrorCase& c = GetParam();
    ErrorRef error;
    // Calls the writer directly with the three trailing arguments default-constructed, so each
    // case's encode bits reach the writer exactly as listed in the table.
    EXPECT_TRUE(JSONSerializer::serializeObject(c.value, c.options, c.encodeOption, {}, {}, {}, &error).isAbsent());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "JSONErrorDomain");
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->localizedDescription(), c.message);
}

// Builds depth arrays, each holding only the next. Depth 1 (or less) gives [], and depth 3 gives
// [[[]]]. The loop wraps the current value depth-1 times.
Value nestedArrays(int depth) {
    Value v(Array::make());
    for (int i = 1; i < depth; ++i) v = Value(Array::of({v}));
    return v;
}

// Each case reaches one error. The NaN case sits at the top level with the data form, which shows
// the finiteness check applies there as well as inside a container. TooDeep uses 513 levels, one
// past the limit.
const EncodeErrorCase kEncodeErrorCases[] = {
    {"Infinity", Value(Array::of({Value(HUGE_VAL)})), 0, kEncodeAsString,
     "Floating point values must be finite.  JSON does not support NaN or Infinity."},
    {"NaN", Value(std::nan("")), 0, kEncodeAsData,
     "Floating point values must be finite.  JSON does not support NaN or Infinity."},
    {"NotUtf8", Value("\xFF"), 0, kEncodeAsString, "An error occurred converting the contents of a NSString to UTF8."},
    {"NoncharacterEscaped", Value("\xEF\xBF\xBF"), kSerializeEscapeUnicode, kEncodeAsString, "Error converting UTF8."},
    {"NeedsCollection", Value("s"), 0, kEncodeAsString | kEncodeRequireCollection,
     "Unable to serialize object class NSString, expected a NSArray or NSDictionary."},
    {"NeedsCollectionNotNull", Value::null(), 0, kEncodeAsData | kEncodeRequireCollection,
     "Unable to serialize object class NSNull, expected a NSArray or NSDictionary."},
    {"NeedsString", Value(Array::make(false)), 0, kEncodeAsString | kEncodeRequireString,
     "Unable to serialize object class __NSArrayI, expected a NSString."},
    {"UnknownEncodeType", Value(Array::make()), 0, 4, "Unknown encode as type."},
    {"Date", Value::date(0), 0, kEncodeAsString, "Unable to serialize object class NSDate."},
    {"Data", Value::data("x"), 0, kEncodeAsString, "Unable to serialize object class NSData."},
    {"Absent", Value(), 0, kEncodeAsString, "Unable to serialize object class (null)."},
    {"TooDeep", nestedArrays(513), 0, kEncodeAsString, "Maximum nesting depth of 512 exceeded."},
};

// Names each instance after the case, e.g. All/EncoderErrors.FailWithTheirText/TooDeep, instead of
// a numeric index.
INSTANTIATE_TEST_SUITE_P(All, EncoderErrors, testing::ValuesIn(kEncodeErrorCases),
                         [](const testing::TestParamInfo<EncodeErrorCase>& i) { return std::string(i.param.name); });

TEST(JSONSerializerLayout, CompactInInsertionOrder) {
    const auto d = Dictionary::of({{"s", Value("x")},
                                   {"i", Value(42)},
                                   {"n", Value(-7LL)},
                                   {"d", Value(0.5)},
                                   {"b", Value(true)},
                                   {"f", Value(false)},
                                   {"z", Value::null()},
                                   {"u", Value(18446744073709551615ull)},
                                   {"a", Value(Array::of({Value(1), Value(2)}))},
                                   {"e", Value(Dictionary::make())}});
    // The compact form keeps the dictionary's insertion order, with no spaces. The unsigned
    // maximum prints all 20 digits, so it does not pass through a double on the way. -7LL stays a
    // plain negative integer.
    EXPECT_EQ(write(Value(d)),
              "{\"s\":\"x\",\"i\":42,\"n\":-7,\"d\":0.5,\"b\":true,\"f\":false,\"z\":null,"
              "\"u\":18446744073709551615,\"a\":[1,2],\"e\":{}}");
}

TEST(JSONSerializerLayout, NumbersUseSeventeenDigits) {
    const auto a =
        Array::of({Value(1.0), Value(0.1), Value(-0.0), Value(1e300), Value(0.1f), Value(INT64_MIN), Value(INT64_MAX)});
    // Whole doubles such as 1.0 print as "1" and negative zero keeps its sign as "-0". Fractions
    // get 17 significant digits: 0.1 becomes 0.10000000000000001. The float 0.1f is widened to
    // double before printing, which gives 0.10000000149011612.
    EXPECT_EQ(write(Value(a)),
              "[1,0.10000000000000001,-0,1.0000000000000001e+300,0.10000000149011612,-9223372036854775808,"
              "9223372036854775807]");
    // Both infinities and NaN fail even when nested in an array, with the same message as the
    // top-level cases in the error table.
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(failure(Value(Array::of({Value(bad)}))),
                  "Floating point values must be finite.  JSON does not support NaN or Infinity.");
}

// Doubles written without the general conversion read exactly as "%.17g" gives them: around
// every power of ten of the fixed-point range, at exact ties, and across random values.
TEST(JSONSerializerLayout, SeventeenDigitsMatchTheGeneralConversion) {
    // Hand-picked fractional values, including quarters and halves near the top of double
    // precision, where the 17th digit depends on correct rounding of a tie.
    std::vector<double> values = {0.5,
                                  0.1,
                                  1e-4,
                                  0.00012345,
                                  1234567890123456.25,
                                  1234567890123456.75,
                                  1234567890123455.25,
                                  4503599627370495.5,
                                  0.30000000000000004,
                                  99999.999999999985};
    // For k from -5 to 17 this builds 10^k by repeated multiply or divide, then collects the three
    // doubles just below and just above it: 6 values per k, 138 in all. For k = 0 that includes
    // 0.99999999999999989 and 1.0000000000000002.
    for (int k = -5; k <= 17; ++k) {
        double p = 1;
        for (int i = 0; i < std::abs(k); ++i) p = k < 0 ? p / 10 : p * 10;
        double below = p, above = p;
        for (int i = 0; i < 3; ++i) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
            values.push_back(below);
            values.push_back(above);
        }
    }
    // The fixed seed yields the same 20000 values on every run. floor(exponent) spans -6 to 17, so
    // magnitudes run from 1e-6 up to just under 1e19.
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> exponent(-6.0, 18.0), mantissa(1.0, 10.0);
    for (int i = 0; i < 20000; ++i) values.push_back(mantissa(random) * std::pow(10.0, std::floor(exponent(random))));
    const size_t count = values.size();
    // count is taken before the loop, so only the original values are negated and the list grows
    // to exactly twice its size.
    for (size_t i = 0; i < count; ++i) values.push_back(-values[i]);

    std::vector<Value> members;
    std::vector<std::string> expected;
    for (double d : values) {
        // Every double at or above 2^53 is whole, so most of the largest random values drop out
        // here. The check still covers the full fractional range below that.
        if (d == std::trunc(d)) continue;  // whole numbers take their own path
        members.emplace_back(d);
        // 40 bytes hold 17 digits plus sign, decimal point and exponent with room to spare.
        char text[40];
        // std::to_chars with general format and precision 17 gives the same text as printf's
        // %.17g, without locale effects.
        const auto r = std::to_chars(text, text + sizeof text, d, std::chars_format::general, 17);
        expected.emplace_back(text, r.ptr);
    }
    // All members go through one write call, so a single output carries every value and positions
    // map one to one onto expected.
    const std::string written = write(Value(Array::make(std::move(members))));
    ASSERT_GE(written.size(), 2u);
    std::vector<std::string> got;
    // Splits after the leading '[' at each ',' or the closing ']'. Members are bare numbers, so no
    // comma appears inside one. When the final ']' is found at size-1, at becomes size and the
    // loop ends.
    for (size_t at = 1, comma; at < written.size(); at = comma + 1) {
        comma = written.find_first_of(",]", at);
        got.push_back(written.substr(at, comma - at));
    }
    // Equal counts are required first; otherwise an index-wise comparison would report a
    // misleading pair.
    ASSERT_EQ(got.size(), expected.size());
    int wrong = 0;
    // Reports at most five mismatches, so one systematic rounding error does not flood the log
    // with thousands of lines.
    for (size_t i = 0; i < got.size() && wrong < 5; ++i) {
        if (got[i] != expected[i]) {
            ADD_FAILURE() << "wrote " << got[i] << ", wanted " << expected[i];
            ++wrong;
        }
    }
}

TEST(JSONSerializerLayout, StringEscapes) {
    const auto a =
        Array::of({Value(std::string("q\"b\\t\tv\vs/n\nr\rf\fb\b\x01\x1f\x7f"
                                     "é"))});
    EXPECT_EQ(write(Value(a)),
              "[\"q\\\"b\\\\t\\tv\\u000bs/n\\nr\\rf\\fb\\b\\u0001\\u001f\x7f"
              "é\"]");
    EXPECT_EQ(write(Value(Array::of({Value(std::string("a\0b", 3))}))), "[\"a\\u0000b\"]");
}

TEST(JSONSerializerLayout, EscapeSlashAndUnicodeOptions) {
    const auto a = Array::of({Value("a/b é 中 \xF0\x9F\x98\x80")});
    EXPECT_EQ(write(Value(a), kSerializeEscapeSlash), "[\"a\\/b é 中 \xF0\x9F\x98\x80\"]");
    EXPECT_EQ(write(Value(a), kSerializeEscapeUnicode), "[\"a/b \\u00e9 \\u4e2d \\ud83d\\ude00\"]");
    EXPECT_EQ(write(Value(a), kSerializeEscapeUnicode | kSerializeEscapeSlash),
              "[\"a\\/b \\u00e9 \\u4e2d \\ud83d\\ude00\"]");
    // A noncharacter is text but has no escape of its own here.
    EXPECT_EQ(failure(Value(Array::of({Value("\xEF\xBF\xBE")})), kSerializeEscapeUnicode), "Error converting UTF8.");
    // Without the Unicode option the same bytes are copied raw, so this failure depends only on
    // escaping being requested.
    EXPECT_EQ(write(Value(Array::of({Value("\xEF\xBF\xBE")}))), "[\"\xEF\xBF\xBE\"]");
}

TEST(JSONSerializerLayout, TextThatIsNotUtf8Fails) {
    // Bad sequences alone and after good ones, with every kind of lead byte.
    for (const char* bad :
         {"\xC0\x80", "ab\xFF", "\xE4\xB8", "\xED\xA0\x80", "\xE4\xB8\x41", "\xE4\x41\x80", "\xC3\x41", "\xC3",
          "\xC3\xA9\xE4\xB8\xAD\xE4\xB8", "\xE4\xB8\xAD\xF0\x9F\x98", "\xEF\xBF"}) {
        // The malformed-text message is the same with or without the Unicode option. It is
        // distinct from "Error converting UTF8.", which only the escaped noncharacter case
        // produces.
        EXPECT_EQ(failure(Value(Array::of({Value(bad)}))),
                  "An error occurred converting the contents of a NSString to UTF8.");
        EXPECT_EQ(failure(Value(Array::of({Value(bad)})), kSerializeEscapeUnicode),
                  "An error occurred converting the contents of a NSString to UTF8.");
    }
}

TEST(JSONSerializerLayout, PrettySortsKeysAndIndents) {
    const auto d = Dictionary::of({{"beta", Value(1)},
                                   {"alpha", Value(Array::of({Value(true), Value::null()}))},
                                   {"gamma", Value(Dictionary::of({{"z", Value("1")}, {"y", Value(2)}}))}});
    // Pretty output sorts keys at every level, indents two spaces per level, writes ": " between
    // key and value, and puts each member on its own line.
    EXPECT_EQ(write(Value(d), kSerializePretty),
              "{\n  \"alpha\": [\n    true,\n    null\n  ],\n  \"beta\": 1,\n  \"gamma\": {\n    \"y\": 2,\n    "
              "\"z\": \"1\"\n  }\n}");
    // An empty array in pretty form still gets a newline, one indent and a closing newline, giving
    // "[\n  \n]".
    EXPECT_EQ(write(Value(Array::make()), kSerializePretty), "[\n  \n]");
    // Keys in UTF-16 order: U+1F600 (a surrogate pair) sorts before U+FF01.
    const auto k = Dictionary::of({{"\xEF\xBC\x81", Value(1)}, {"\xF0\x9F\x98\x80", Value(2)}, {"a", Value(3)}});
    EXPECT_EQ(write(Value(k), kSerializePretty),
              "{\n  \"a\": 3,\n  \"\xF0\x9F\x98\x80\": 2,\n  \"\xEF\xBC\x81\": 1\n}");
}

// The same Value instance appears four times, once inside a dictionary. Each occurrence is written
// in full with its escapes, and none is rejected as a repeat or a cycle.
TEST(JSONSerializerLayout, RepeatedStringObjectWrittenEachTime) {
    const Value s("a repeated \"text\" value");
    const auto a = Array::of({s, s, Value(Dictionary::of({{"k", s}})), s});
    const std::string one = "\"a repeated \\\"text\\\" value\"";
    EXPECT_EQ(write(Value(a)), "[" + one + "," + one + ",{\"k\":" + one + "}," + one + "]");
}

TEST(JSONSerializerEntryPoints, EncodeBitsChooseTheForm) {
    const Value d(Dictionary::of({{"a", Value(1)}}));
    const Value s("x\"y");
    EXPECT_EQ(serializing::JSONString(d).str(), "{\"a\":1}");
    EXPECT_TRUE(serializing::JSONData(d).isData());
    EXPECT_EQ(serializing::JSONData(d).bytes(), "{\"a\":1}");
    EXPECT_EQ(serializing::JSONString(s).str(), "\"x\\\"y\"");
    EXPECT_EQ(serializing::JSONData(s).bytes(), "\"x\\\"y\"");
    // With false the string is written without surrounding quotes, but its inner quote is still
    // escaped. With true, as on the next line, the quotes are kept.
    EXPECT_EQ(serializing::JSONStringWithOptions(s, 0, false).str(), "x\\\"y");
    EXPECT_EQ(serializing::JSONDataWithOptions(s, kSerializeEscapeSlash, true).bytes(), "\"x\\\"y\"");
    // An absent input gives an absent result rather than a string.
    EXPECT_TRUE(serializing::JSONString(Value()).isAbsent());

    ErrorRef error;
    // The form taking only an error pointer requires a collection at the top, so a bare number
    // fails. With the extra true, as two lines on, a string is required and a dictionary fails.
    EXPECT_TRUE(serializing::JSONStringWithOptions(Value(5), 0, &error).isAbsent());
    EXPECT_EQ(error->localizedDescription(),
              "Unable to serialize object class NSNumber, expected a NSArray or NSDictionary.");
    EXPECT_TRUE(serializing::JSONStringWithOptions(d, 0, true, &error).isAbsent());
    EXPECT_EQ(error->localizedDescription(), "Unable to serialize object class __NSDictionaryM, expected a NSString.");
    EXPECT_TRUE(JSONSerializer::serializeObject(d, 0, 0, {}, {}, {}, &error).isAbsent());
    EXPECT_EQ(error->localizedDescription(), "Unknown encode as type.");
    // Encode values 0, 4 and 7 are all rejected with the same message.
    EXPECT_TRUE(JSONSerializer::serializeObject(d, 0, 7, {}, {}, {}, &error).isAbsent());
    EXPECT_EQ(error->localizedDescription(), "Unknown encode as type.");
    // Without a requirement bit any value may stand at the top.
    EXPECT_EQ(JSONSerializer::serializeObject(Value(5), 0, kEncodeAsString, {}, {}, {}, &error).str(), "5");
    // The successful call clears the error left by the failures above.
    EXPECT_FALSE(error);
}

TEST(JSONSerializerEntryPoints, UnsupportedValuesAndFormatters) {
    const Value withDate(Array::of({Value(1), Value::date(0)}));
    EXPECT_EQ(failure(withDate), "Unable to serialize object class NSDate.");
    EXPECT_EQ(failure(Value(Array::of({Value::data("x")}))), "Unable to serialize object class NSData.");

    ErrorRef error;
    // The block is called for the date, and its string result "0" is written quoted in the date's
    // place. The other member is written as usual.
    const Value viaBlock = serializing::JSONStringWithOptionsUsingBlock(
        withDate, 0, [](const Value& v) { return Value(std::to_string(static_cast<long>(v.dateValue()))); }, &error);
    EXPECT_EQ(viaBlock.str(), "[1,\"0\"]");
    // A formatter that returns absent leaves the original error about the date.
    EXPECT_TRUE(serializing::JSONDataWithOptionsUsingBlock(
                    withDate, 0, [](const Value&) { return Value(); }, &error)
                    .isAbsent());
    EXPECT_EQ(error->localizedDescription(), "Unable to serialize object class NSDate.");
    // A formatter that returns another unsupported value gets a message naming both the returned
    // and the original class.
    EXPECT_TRUE(serializing::JSONStringWithOptionsUsingBlock(
                    withDate, 0, [](const Value&) { return Value::data("b"); }, &error)
                    .isAbsent());
    EXPECT_EQ(error->localizedDescription(),
              "Unable to serialize object class NSData that was returned by the unsupported class formatter.  Original "
              "object class was NSDate.");

    struct Formatter : platform::Object {
        int calls = 0;
    };
    auto delegate = std::make_shared<Formatter>();
    // The selector receives the delegate as a plain Object and casts it back to Formatter to count
    // its calls. Its dictionary result is written in place of the date.
    const UnsupportedClassSelector selector = [](platform::Object& d, const Value&) {
        ++static_cast<Formatter&>(d).calls;
        return Value(Dictionary::of({{"date", Value(true)}}));
    };
    EXPECT_EQ(serializing::JSONStringWithOptionsUsingDelegate(withDate, 0, delegate, selector).str(),
              "[1,{\"date\":true}]");
    EXPECT_EQ(serializing::JSONDataWithOptionsUsingDelegate(withDate, 0, delegate, selector).bytes(),
              "[1,{\"date\":true}]");
    // Two entry points each saw one date, giving two calls.
    EXPECT_EQ(delegate->calls, 2);
    // A delegate without a selector throws platform::Exception instead of setting an error. FAIL()
    // is reached only if nothing is thrown.
    try {
        serializing::JSONStringWithOptionsUsingDelegate(withDate, 0, delegate, UnsupportedClassSelector());
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), "NSInvalidArgumentException");
        EXPECT_EQ(e.reason(), "The delegate argument is not NULL, but the selector argument is NULL.");
    }
    // A formatter may call the writer itself.
    const Value nested = serializing::JSONStringWithOptionsUsingBlock(
        withDate, 0, [](const Value&) { return serializing::JSONString(Value(Array::of({Value(2)}))); });
    EXPECT_EQ(nested.str(), "[1,\"[2]\"]");
}

TEST(JSONSerializerEntryPoints, SelfContainingContainerFails) {
    const auto a = Array::make();
    a->add(Value(1));
    a->add(Value(a));
    // The array holds itself, and the writer reports this only through the depth limit, with the
    // same message as deep nesting.
    EXPECT_EQ(failure(Value(a)), "Maximum nesting depth of 512 exceeded.");
    a->removeAll();  // break the cycle
    Value deep(Array::make());
    // One array plus 511 wraps gives 512 levels, each contributing "[]" in compact form: 1024
    // characters. Wrapping once more makes 513 levels and fails.
    for (int i = 0; i < 511; ++i) deep = Value(Array::of({deep}));
    EXPECT_EQ(write(deep).size(), 1024u);
    EXPECT_EQ(failure(Value(Array::of({deep}))), "Maximum nesting depth of 512 exceeded.");
}

// decode(encode(x)) == x over the backend-shaped fixtures, in every layout.
TEST(JSONRoundTrip, Fixtures) {
    // Each fixture is decoded to a dictionary, written with five option sets, decoded again and
    // compared, so every layout must lose nothing.
    for (const char* name : jsontest::kFixtureNames) {
        const std::string text = jsontest::fixtureText(name);
        ASSERT_FALSE(text.empty()) << name;
        const Value decoded = deserializing::objectFromJSONString(text);
        ASSERT_TRUE(decoded.isDictionary()) << name;
        for (SerializeOptionFlags options : {0u, 1u, 2u, 16u, 19u}) {
            ErrorRef error;
            const Value encoded = serializing::JSONStringWithOptions(decoded, options, &error);
            ASSERT_TRUE(encoded.isString()) << name << " " << (error ? error->localizedDescription() : "");
            const Value again = deserializing::objectFromJSONString(encoded.str());
            ASSERT_EQ(again, decoded) << name << " options " << options;
        }
    }
    // A record without doubles or escapes is written back byte for byte.
    std::string user = jsontest::fixtureText("user.json");
    user.pop_back();  // the file's final line feed
    // Equality here requires the decoder to keep key order and the compact writer to reproduce the
    // file's spacing and number text.
    EXPECT_EQ(serializing::JSONString(deserializing::objectFromJSONString(user)).str(), user);
}

TEST(JSONRoundTrip, BackendRecordsKeepKindsAndValues) {
    const Value config = deserializing::objectFromJSONString(jsontest::fixtureText("config.json"));
    // Checks the decoded fixture values: text with non-ASCII characters, an integer read as long
    // long, and a fraction read as double.
    EXPECT_EQ(config["apps"][0]["id"].str(), "news");
    EXPECT_EQ(config["apps"][1]["tabName"].str(), "直播频道");
    EXPECT_EQ(config["params"]["weibo_uid"].longLongValue(), 1645381302);
    EXPECT_EQ(config["params"]["ratio"].doubleValue(), 0.75);
    const Value news = deserializing::objectFromJSONString(jsontest::fixtureText("news.json"));
    // The fixture holds exactly 120 entries. The source field may be null or a string, and either
    // is accepted.
    EXPECT_EQ(news["list"].array()->count(), 120u);
    EXPECT_EQ(news["list"][0]["image"].str().rfind("http://", 0), 0u);  // "\/" unescaped
    EXPECT_TRUE(news["list"][0]["source"].isNil() || news["list"][0]["source"].isString());
    const Value big = deserializing::objectFromJSONString(jsontest::fixtureText("large_list.json"));
    // The numeric id and its string twin must agree, so the large integer survives decoding
    // exactly.
    EXPECT_EQ(big["statuses"][0]["id"].longLongValue(), 3500000000000000);
    EXPECT_EQ(big["statuses"][0]["idstr"].str(), "3500000000000000");
    // Records stored as JSON text come back equal.
    const Value user = deserializing::objectFromJSONString(jsontest::fixtureText("user.json"));
    // Writing a record as text and decoding it again must give an equal value.
    const Value stored = serializing::JSONString(user);
    EXPECT_EQ(deserializing::objectFromJSONString(stored.str()), user);
    EXPECT_EQ(user["name"].str(), "张三");
}

}  // namespace
