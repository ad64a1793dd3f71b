// The strict codec: every parser and writer error with its code and the nested trace, the
// lenient comma, numbers that keep their digits, the facade and the one-call additions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Log.h"
#include "src/common/json/DecimalNumber.h"
#include "src/common/json/StrictJSON.h"
#include "src/common/json/StrictJSONAdditions.h"

namespace {

using namespace common::json;
using platform::Array;
using platform::Dictionary;
using platform::ErrorRef;
using platform::Value;

using Trace = std::vector<std::pair<long, std::string>>;

// A codec with no recorded failure yields an empty Trace, so a success compares equal to Trace{}.
// Otherwise the pairs keep the stored order, which the cases expect to be innermost first.
Trace traceOf(const StrictJsonBase& b) {
    Trace t;
    if (const auto trace = b.errorTrace())
        for (const Value& v : *trace) {
            const auto e = v.as<platform::Error>();
            t.emplace_back(e->code(), e->localizedDescription());
        }
    return t;
}

// One failing parse: the input, the entry point it goes through, and the whole error chain
// expected for it.
struct ParseCase {
    const char* name;
    std::string input;
    bool fragment;  // fragmentWithString, else objectWithString
    Trace trace;    // innermost first
};

// Lets gtest print the case name instead of a byte dump of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class StrictParserErrors : public testing::TestWithParam<ParseCase> {};

TEST_P(StrictParserErrors, RecordTheTrace) {
    const ParseCase& c = GetParam();
    StrictJsonParser parser;
    // Fragment cases accept a scalar at the top level. The others go through objectWithString,
    // which turns a bare scalar into the code 4 error.
    const Value v = c.fragment ? parser.fragmentWithString(c.input) : parser.objectWithString(c.input);
    EXPECT_TRUE(v.isAbsent());
    EXPECT_EQ(traceOf(parser), c.trace);
    // Each error points to the one before it; all are in the codec's domain.
    ErrorRef previous;
    // The trace is dereferenced without a check; every case expects at least one error, which the
    // comparison above has just checked.
    for (const Value& item : *parser.errorTrace()) {
        const auto e = item.as<platform::Error>();
        EXPECT_EQ(e->domain(), "org.kervasund.JSON.ErrorDomain");
        // The first error has no underlying error and each later one wraps its predecessor, so the
        // last entry is the outermost error.
        EXPECT_EQ(e->underlyingError(), previous);
        previous = e;
    }
}

const Trace kBrokenQuad = {{6, "Missing hex digit in quad"}, {6, "Missing hex quad"}, {6, "Broken unicode character"}};

// Takes the trace by value, so appending an outer error leaves kBrokenQuad as it was.
Trace plus(Trace t, long code, std::string text) {
    t.emplace_back(code, std::move(text));
    return t;
}

// "[01]" shows that an error inside an array gains the array's wrapper. The NUL after "[1]" is
// part of a 4-byte string, so it counts as garbage. An unterminated string is reported as control
// character 0x0 at the end. "[ " ends in a blank and so wraps an end-of-string error, while "[1 "
// gives only the array's end-of-input error.
const ParseCase kParseCases[] = {
    {"Empty", "", false, {{11, "Unexpected end of string"}}},
    {"BlanksOnly", " \t", true, {{11, "Unexpected end of string"}}},
    {"NotUtf8IsNil", "[\"\xC0\x80\"]", false, {{12, "Input was 'nil'"}}},
    {"Garbage", "[1]x", false, {{10, "Garbage after JSON"}}},
    {"NulAfterValue", std::string("[1]\0", 4), false, {{10, "Garbage after JSON"}}},
    {"ScalarIsNotJSON", "5", false, {{4, "Valid fragment, but not JSON"}}},
    {"StringIsNotJSON", "\"s\"", false, {{4, "Valid fragment, but not JSON"}}},
    {"ArrayTrailingComma", "[1,]", false, {{9, "Trailing comma disallowed in array"}}},
    {"ObjectTrailingComma", "{\"a\":1, }", false, {{9, "Trailing comma disallowed in object"}}},
    {"LeadingPlus", "+1", true, {{2, "Leading + disallowed in number"}}},
    {"LeadingZero", "[01]", false, {{2, "Leading 0 disallowed in number"}, {3, "Expected value while parsing array"}}},
    {"MinusAlone", "-x", true, {{2, "No digits after initial minus"}}},
    {"NoFractionDigits", "1.e5", true, {{2, "No digits after decimal point"}}},
    {"NoExponentDigits", "1e+", true, {{2, "No digits after exponent"}}},
    {"UnknownCharacter", "x", true, {{3, "Unrecognised leading character"}}},
    {"BadTrue", "tru", true, {{3, "Expected 'true'"}}},
    {"BadFalse", "falsy", true, {{3, "Expected 'false'"}}},
    {"BadNull", "nul", true, {{3, "Expected 'null'"}}},
    {"KeyNotString", "{1:2}", false, {{3, "Object key string expected"}}},
    {"MissingColon", "{\"a\" 1}", false, {{3, "Expected ':' separating key and value"}}},
    {"MissingValue",
     "{\"a\":}",
     false,
     {{3, "Unrecognised leading character"}, {3, "Object value expected for key: a"}}},
    {"ControlInString", "\"\x01\"", true, {{5, "Unescaped control character '0x1'"}}},
    {"UnterminatedString", "\"abc", true, {{5, "Unescaped control character '0x0'"}}},
    {"BadEscape", "\"\\q\"", true, {{8, "Illegal escape sequence '0x71'"}}},
    {"EndAfterEscape", "\"\\n", true, {{11, "Unexpected EOF while parsing string"}}},
    {"BadQuad", "\"\\u12x4\"", true, kBrokenQuad},
    {"BadQuadInArray", "[\"\\u12x4\"]", false, plus(kBrokenQuad, 3, "Expected value while parsing array")},
    {"LowSurrogateFirst",
     "\"\\udfff\"",
     true,
     {{6, "Invalid high character in surrogate pair"}, {6, "Broken unicode character"}}},
    {"MissingLowSurrogate",
     "\"\\ud800x\"",
     true,
     {{6, "Missing low character in surrogate pair"}, {6, "Broken unicode character"}}},
    {"BadLowQuad",
     "\"\\ud800\\uzz00\"",
     true,
     {{6, "Missing hex digit in quad"},
      {6, "Missing low character in surrogate pair"},
      {6, "Broken unicode character"}}},
    {"NotALowSurrogate",
     "\"\\ud800\\u0041\"",
     true,
     {{6, "Invalid low surrogate char"}, {6, "Broken unicode character"}}},
    {"LowSurrogateAtBottomFirst",
     "\"\\udc00\"",
     true,
     {{6, "Invalid high character in surrogate pair"}, {6, "Broken unicode character"}}},
    {"AboveTheLowSurrogates",
     "\"\\udbff\\ue000\"",
     true,
     {{6, "Invalid low surrogate char"}, {6, "Broken unicode character"}}},
    {"HighSurrogateTwice",
     "\"\\ud800\\udbff\"",
     true,
     {{6, "Invalid low surrogate char"}, {6, "Broken unicode character"}}},
    {"ArrayAtEnd", "[1 ", false, {{11, "End of input while parsing array"}}},
    {"ArrayOpenAtEnd", "[", false, {{11, "End of input while parsing array"}}},
    {"ArrayBlankAtEnd", "[ ", false, {{11, "Unexpected end of string"}, {3, "Expected value while parsing array"}}},
    {"ObjectOpenAtEnd", "{", false, {{11, "End of input while parsing object"}}},
    {"ObjectAfterValueAtEnd", "{\"a\":1", false, {{11, "End of input while parsing object"}}},
};

// Each test is named after its case's name field, so the names must be unique and valid as
// identifiers.
INSTANTIATE_TEST_SUITE_P(All, StrictParserErrors, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& i) { return std::string(i.param.name); });

TEST(StrictParser, NilInput) {
    StrictJsonParser parser;
    // A default string_view has no data and counts as nil input. That is a different error from
    // the empty-string case, which reports an unexpected end.
    EXPECT_TRUE(parser.objectWithString(std::string_view()).isAbsent());
    EXPECT_EQ(traceOf(parser), (Trace{{12, "Input was 'nil'"}}));
}

TEST(StrictParser, DepthLimit) {
    StrictJsonParser parser;
    // With the default limit, 512 nested arrays parse.
    EXPECT_TRUE(parser.objectWithString(std::string(512, '[') + std::string(512, ']')).isArray());
    const std::string deep = std::string(513, '[') + std::string(513, ']');
    EXPECT_TRUE(parser.objectWithString(deep).isAbsent());
    // The depth error is the one reported, not buried under one error per open container.
    EXPECT_EQ(traceOf(parser), (Trace{{7, "Nested too deep"}}));
    // The same single error comes back when the too-deep array is the value of an object key.
    EXPECT_TRUE(parser.objectWithString("{\"a\":" + deep + "}").isAbsent());
    EXPECT_EQ(traceOf(parser), (Trace{{7, "Nested too deep"}}));
    // A limit of 0 lifts the depth check, so the 513-level input now parses.
    parser.setMaxDepth(0);
    EXPECT_TRUE(parser.objectWithString(deep).isArray());
    // No limit still stops before the stack runs out.
    EXPECT_TRUE(parser.objectWithString(std::string(100000, '[')).isAbsent());
    // Even with no limit, 100000 unclosed '[' fail with the depth error first in the trace rather
    // than running out of stack.
    EXPECT_EQ(traceOf(parser).front().second, "Nested too deep");
}

TEST(StrictParser, ValuesAndLeniency) {
    StrictJsonParser parser;
    // Leading \v and \f and the trailing tab are skipped. Values with no comma between them, such
    // as "1 2" and "{…} true", still count as separate elements. That gives 10 elements: 1, 2, the
    // string, the object, true, false, null and three strings.
    const Value v = parser.objectWithString(
        "\v\f [1 2, \"a\\u0000b\" {\"k\":1 \"k\":2} true false null \"\\ud83d\\ude00\" \"\\ud800\\udfff\" \"\\/\"]\t");
    // Streams the trace size so a failure shows how many errors were recorded.
    ASSERT_TRUE(v.isArray()) << traceOf(parser).size();
    EXPECT_TRUE(v.array()->isMutable());
    EXPECT_EQ(v.array()->count(), 10u);
    EXPECT_EQ(v[1].intValue(), 2);
    EXPECT_EQ(v[2].str(), std::string("a\0b", 3));
    EXPECT_EQ(v[3]["k"].intValue(), 2);  // a later duplicate replaces the value
    EXPECT_TRUE(v[3].dict()->isMutable());
    EXPECT_TRUE(v[4].boolValue());
    // A parsed true keeps the Bool kind and is not reduced to the number 1.
    EXPECT_EQ(v[4].numberKind(), platform::NumberKind::Bool);
    EXPECT_TRUE(v[6].isNull());
    EXPECT_EQ(v[7].str(), "\xF0\x9F\x98\x80");
    // High 0xD800 and low 0xDFFF combine as 0x10000 + ((0xD800−0xD800)<<10) + (0xDFFF−0xDC00) =
    // 0x103FF.
    EXPECT_EQ(v[8].str(), "\xF0\x90\x8F\xBF");  // U+103FF
    EXPECT_EQ(v[9].str(), "/");
    EXPECT_EQ(parser.fragmentWithString("5").intValue(), 5);
    EXPECT_EQ(parser.fragmentWithString("\"s\"").str(), "s");
    // After these successes no trace remains.
    EXPECT_FALSE(parser.errorTrace());
}

TEST(StrictParser, NumbersKeepAllTheirDigits) {
    StrictJsonParser parser;
    const Value v = parser.objectWithString(
        "[5,-0,18446744073709551615,12345678901234567890123,1.5,-2.25e3,0.1234567890123456789,1e400,4e-320,1.50]");
    ASSERT_TRUE(v.isArray());
    // A number that fits a signed 64-bit integer is LongLong. 18446744073709551615 fits only
    // unsigned, so it becomes UnsignedLongLong. A longer one becomes a DecimalNumber that keeps
    // every digit.
    EXPECT_EQ(v[0].numberKind(), platform::NumberKind::LongLong);
    EXPECT_EQ(v[1].longLongValue(), 0);
    EXPECT_EQ(v[2].numberKind(), platform::NumberKind::UnsignedLongLong);
    EXPECT_EQ(v[2].unsignedLongLongValue(), UINT64_MAX);
    const auto big = v[3].as<DecimalNumber>();
    ASSERT_TRUE(big);
    EXPECT_EQ(big->description(), "12345678901234567890123");
    EXPECT_EQ(v[3].description(), "12345678901234567890123");
    // The numeric readers read a decimal number as its value (as its text would read).
    EXPECT_EQ(v[3].doubleValue(), 12345678901234567890123.0);
    // Readers of a decimal number too large for the type saturate at INT64_MAX and UINT64_MAX
    // instead of wrapping.
    EXPECT_EQ(v[3].longLongValue(), INT64_MAX);
    EXPECT_EQ(v[3].unsignedLongLongValue(), UINT64_MAX);
    EXPECT_TRUE(v[3].boolValue());
    EXPECT_EQ(v[6].doubleValue(), 0.1234567890123456789);
    // 1e400 overflows a double, so it is kept as a DecimalNumber whose double reading is HUGE_VAL.
    EXPECT_EQ(v[7].doubleValue(), HUGE_VAL);
    EXPECT_EQ(v[4].numberKind(), platform::NumberKind::Double);
    EXPECT_EQ(v[4].doubleValue(), 1.5);
    EXPECT_EQ(v[5].doubleValue(), -2250.0);
    // 0.1234567890123456789 has more digits than a double holds, so it is stored as a
    // DecimalNumber, while 1.5 stays a plain Double.
    ASSERT_TRUE(v[6].as<DecimalNumber>());
    EXPECT_EQ(v[6].description(), "0.1234567890123456789");
    ASSERT_TRUE(v[7].as<DecimalNumber>());
    EXPECT_EQ(v[7].as<DecimalNumber>()->doubleValue(), HUGE_VAL);
    ASSERT_TRUE(v[8].as<DecimalNumber>());  // subnormal: fewer digits than written
    EXPECT_EQ(v[9].doubleValue(), 1.5);
    // isEqual compares values, not text: 1.50e1 equals 15 and -0.0 equals 0. Yet 1e400 and 1e401
    // differ, although both read as HUGE_VAL.
    EXPECT_TRUE(DecimalNumber::make("1.50e1")->isEqual(*DecimalNumber::make("15")));
    EXPECT_TRUE(DecimalNumber::make("-0.0")->isEqual(*DecimalNumber::make("0")));
    EXPECT_FALSE(DecimalNumber::make("1e400")->isEqual(*DecimalNumber::make("1e401")));
}

// ---- writer ----

struct Proxy : platform::Object, StrictJsonProxy {
    // The writer asks the proxy for proxyForJson and writes the returned value in its place.
    Value value;
    explicit Proxy(Value v) : value(std::move(v)) {}
    Value proxyForJson() const override { return value; }
};

TEST(StrictWriter, FragmentsObjectsAndEscapes) {
    StrictJsonWriter writer;
    // stringWithObject takes only arrays and dictionaries, so a bare string fails with code 4.
    EXPECT_TRUE(writer.stringWithObject(Value("s")).isAbsent());
    EXPECT_EQ(traceOf(writer), (Trace{{4, "Not valid type for JSON"}}));
    EXPECT_EQ(writer
                  .stringWithFragment(Value("a\tb\vc/d\"\\\x7f"
                                            "é"))
                  .str(),
              "\"a\\tb\\u000bc/d\\\"\\\\\x7f"
              "é\"");
    EXPECT_FALSE(writer.errorTrace());
    EXPECT_EQ(writer.stringWithFragment(Value(true)).str(), "true");
    EXPECT_EQ(writer.stringWithFragment(Value(5)).str(), "5");
    EXPECT_EQ(writer.stringWithFragment(Value(0.1)).str(), "0.1");
    EXPECT_EQ(writer.stringWithFragment(Value::null()).str(), "null");
    EXPECT_EQ(
        writer.stringWithFragment(Value(platform::ObjectRef(DecimalNumber::make("12345678901234567890123")))).str(),
        "12345678901234567890123");
    EXPECT_EQ(writer.stringWithObject(Value(Array::make())).str(), "[]");
    EXPECT_EQ(writer.stringWithObject(Value(Dictionary::make())).str(), "{}");
    // A non-finite double fails with code 1, and the message includes the value ("inf").
    EXPECT_TRUE(writer.stringWithFragment(Value(HUGE_VAL)).isAbsent());
    EXPECT_EQ(traceOf(writer), (Trace{{1, "JSON serialisation not supported for non-finite number inf"}}));
}

// A whole double beyond the 64-bit integers is written with an exponent: as digits alone it
// would read back as a decimal number (an object) that no longer equals it.
TEST(StrictWriter, LargeWholeDoublesReadBackAsDoubles) {
    StrictJSON json;
    // Each number is parsed, written and parsed again. It must still be a Double and equal the
    // first value.
    for (const char* text : {"774755046040061e5", "-930000000000001e4", "1e300", "123456789012345e10"}) {
        const Value v = json.fragmentWithString(text, nullptr);
        ASSERT_EQ(v.numberKind(), platform::NumberKind::Double) << text;
        const Value written = json.stringWithFragment(v, nullptr);
        ASSERT_TRUE(written.isString()) << text;
        const Value again = json.fragmentWithString(written.str(), nullptr);
        EXPECT_EQ(again.numberKind(), platform::NumberKind::Double) << written.str();
        EXPECT_EQ(again, v) << written.str();
    }
    // 77475504604006100000 exceeds UINT64_MAX (about 1.8447e19), so it gets an exponent.
    // 123456789012345 is a whole number within range, so it is written as plain digits.
    EXPECT_EQ(json.stringWithFragment(Value(774755046040061e5), nullptr).str(), "7.74755046040061e+19");
    EXPECT_EQ(json.stringWithFragment(Value(123456789012345.0), nullptr).str(), "123456789012345");  // an equal integer
}

TEST(StrictWriter, UnsupportedValuesNestTheirErrors) {
    StrictJsonWriter writer;
    // A date under a key gives two errors, the type error inside the key's wrapper.
    EXPECT_TRUE(writer.stringWithObject(Value(Dictionary::of({{"d", Value::date(0)}}))).isAbsent());
    EXPECT_EQ(traceOf(writer), (Trace{{1, "JSON serialisation not supported for NSDate"},
                                      {1, "Unsupported value for key d in object"}}));
    // Inside an array the same kind of failure gives only the type error, with no wrapper from the
    // array.
    EXPECT_TRUE(writer.stringWithFragment(Value(Array::of({Value::data("x")}))).isAbsent());
    EXPECT_EQ(traceOf(writer), (Trace{{1, "JSON serialisation not supported for NSData"}}));
}

TEST(StrictWriter, HumanReadableSortedLayout) {
    StrictJsonWriter writer;
    writer.setHumanReadable(true);
    writer.setSortKeys(true);
    const Value d(Dictionary::of({{"b", Value(1)}, {"a", Value(Array::of({Value(true), Value::null()}))}}));
    // Human-readable output indents by two spaces and puts " : " between key and value. Sorting
    // puts "a" before "b".
    EXPECT_EQ(writer.stringWithObject(d).str(), "{\n  \"a\" : [\n    true,\n    null\n  ],\n  \"b\" : 1\n}");
    // Empty containers stay on one line even in human-readable mode.
    EXPECT_EQ(writer.stringWithObject(Value(Array::make())).str(), "[]");
    EXPECT_EQ(writer.stringWithObject(Value(Dictionary::make())).str(), "{}");
    writer.setHumanReadable(false);
    EXPECT_EQ(writer.stringWithObject(d).str(), "{\"a\":[true,null],\"b\":1}");
    writer.setSortKeys(false);
    // Without sorting, keys come out in insertion order, "b" then "a".
    EXPECT_EQ(writer.stringWithObject(d).str(), "{\"b\":1,\"a\":[true,null]}");
}

TEST(StrictWriter, ProxiesAndDepth) {
    StrictJsonWriter writer;
    const auto proxy = std::make_shared<Proxy>(Value(Array::of({Value(1)})));
    EXPECT_EQ(writer.stringWithObject(Value(proxy)).str(), "[1]");
    // A proxy inside an array is replaced by its value there as well.
    EXPECT_EQ(writer.stringWithObject(Value(Array::of({Value(proxy)}))).str(), "[[1]]");
    const auto scalarProxy = std::make_shared<Proxy>(Value("x"));
    // A proxy standing for a scalar fails at the top level just as the scalar itself would.
    EXPECT_TRUE(writer.stringWithObject(Value(scalarProxy)).isAbsent());
    EXPECT_EQ(traceOf(writer), (Trace{{4, "Not valid type for JSON"}}));
    Value deep(Array::make());
    // 512 wraps around an empty array give 513 levels, one more than the default limit.
    for (int i = 0; i < 512; ++i) deep = Value(Array::of({deep}));
    EXPECT_TRUE(writer.stringWithObject(deep).isAbsent());
    EXPECT_EQ(traceOf(writer).front(), (std::pair<long, std::string>{7, "Nested too deep"}));
    writer.setMaxDepth(0);
    EXPECT_TRUE(writer.stringWithObject(deep).isString());
    const auto loop = Array::make();
    // The array holds itself, so writing it never ends in a leaf; it must still stop with a
    // failure when there is no limit.
    loop->add(Value(loop));
    EXPECT_TRUE(writer.stringWithObject(Value(loop)).isAbsent());  // bounded even without a limit
    // Emptying the array makes it no longer hold itself.
    loop->removeAll();
}

// ---- facade and additions ----

TEST(StrictFacade, CopiesTheTraceAndHandsOutTheOutermostError) {
    StrictJSON json;
    // The facade's depth limit defaults to 512, like the parser's and the writer's.
    EXPECT_EQ(json.maxDepth(), 512u);
    EXPECT_TRUE(json.objectWithString("[\"\\u12x4\"]").isAbsent());
    // The facade keeps a copy of the parser's full trace: the three escape errors plus the array's
    // wrapper.
    ASSERT_EQ(traceOf(json).size(), 4u);
    ErrorRef error;
    // The error out-parameter gets one error, the outermost.
    EXPECT_TRUE(json.objectWithString("5", &error).isAbsent());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 4);
    EXPECT_EQ(json.fragmentWithString("5", &error).intValue(), 5);
    // A successful call clears the trace left by the failure before it.
    EXPECT_FALSE(json.errorTrace());
    // The bool argument allows fragments; this input fails for another reason. The error handed
    // out is the array's error, and the one it wraps is the last of the escape errors.
    EXPECT_TRUE(json.objectWithString("[\"\\u12x4\"]", true, &error).isAbsent());
    EXPECT_EQ(error->localizedDescription(), "Expected value while parsing array");
    EXPECT_EQ(error->underlyingError()->localizedDescription(), "Broken unicode character");

    EXPECT_EQ(json.stringWithObject(Value(Array::of({Value(1)}))).str(), "[1]");
    EXPECT_TRUE(json.stringWithObject(Value(1), &error).isAbsent());
    EXPECT_EQ(error->localizedDescription(), "Not valid type for JSON");
    EXPECT_EQ(json.stringWithFragment(Value(1), &error).str(), "1");
    // With fragments allowed, stringWithObject writes a bare 1 that it rejected just above.
    EXPECT_EQ(json.stringWithObject(Value(1), true, &error).str(), "1");
    json.setHumanReadable(true);
    json.setSortKeys(true);
    EXPECT_TRUE(json.humanReadable());
    EXPECT_TRUE(json.sortKeys());
    EXPECT_EQ(json.stringWithObject(Value(Dictionary::of({{"b", Value(1)}, {"a", Value(2)}}))).str(),
              "{\n  \"a\" : 2,\n  \"b\" : 1\n}");

    const std::string deep = std::string(513, '[') + std::string(513, ']');
    EXPECT_TRUE(json.objectWithString(deep).isAbsent());
    json.setMaxDepth(0);
    EXPECT_EQ(json.maxDepth(), 0u);
    EXPECT_TRUE(json.objectWithString(deep).isArray());
    Value nested(Array::make());
    for (int i = 0; i < 600; ++i) nested = Value(Array::of({nested}));
    // 600 levels are written, so setMaxDepth on the facade changed the writer's limit as well as
    // the parser's.
    EXPECT_TRUE(json.stringWithObject(nested).isString());  // the writer's limit moved too
}

TEST(StrictAdditions, ParseWriteAndLogFailures) {
    // Captures log lines so the test can count them; the four successful calls below log nothing.
    platform::LogCapture log;
    EXPECT_EQ(strictjson::JSONValue("{\"a\":[1]}")["a"][0].intValue(), 1);
    EXPECT_EQ(strictjson::JSONFragmentValue("\"x\"").str(), "x");
    EXPECT_EQ(strictjson::JSONRepresentation(Value(Array::of({Value("x")}))).str(), "[\"x\"]");
    EXPECT_EQ(strictjson::JSONFragment(Value("x")).str(), "\"x\"");
    EXPECT_TRUE(log.lines().empty());

    // Each failing one-call form logs one line with its name and the error trace; the four
    // failures make four lines.
    EXPECT_TRUE(strictjson::JSONValue("5").isAbsent());
    EXPECT_TRUE(log.contains("-JSONValue failed. Error trace is: "));
    EXPECT_TRUE(log.contains("Valid fragment, but not JSON"));
    EXPECT_TRUE(strictjson::JSONFragmentValue("[").isAbsent());
    EXPECT_TRUE(log.contains("-JSONFragmentValue failed. Error trace is: "));
    EXPECT_TRUE(strictjson::JSONRepresentation(Value("x")).isAbsent());
    EXPECT_TRUE(log.contains("-JSONRepresentation failed. Error trace is: "));
    EXPECT_TRUE(strictjson::JSONFragment(Value::date(0)).isAbsent());
    EXPECT_TRUE(log.contains("-JSONFragment failed. Error trace is: "));
    EXPECT_EQ(log.lines().size(), 4u);
    // Nil receivers answer absent without a word.
    EXPECT_TRUE(strictjson::JSONValue(std::string_view()).isAbsent());
    EXPECT_TRUE(strictjson::JSONRepresentation(Value()).isAbsent());
    EXPECT_EQ(log.lines().size(), 4u);
}

}  // namespace
