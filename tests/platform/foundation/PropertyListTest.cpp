/*
 * Tests conversion between Value trees and property-list XML, both in memory and on disk. The
 * roundTrip helper serializes a value and parses the text back, and table-driven cases push every
 * value kind through it, both alone and nested. Other tests fix the exact output layout, the
 * leniencies the parser accepts, container mutability after parsing, and the domain, code and
 * wording of errors for bad input. File tests check that failed reads and writes leave existing
 * files byte-for-byte unchanged and leave no extra files in the directory.
 */
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/Exception.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Secret.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::Array;
using platform::Dictionary;
using platform::ErrorRef;
using platform::FileUtil;
using platform::NumberKind;
using platform::PropertyList;
using platform::Value;
using platform::ValueKind;

// Serializes v and parses the text back, sharing one ErrorRef for both steps. A failure in either
// step is recorded with EXPECT rather than ASSERT, so the calling test keeps running. The parse
// failure message also carries the XML. The result may be absent, so callers check its kind before
// comparing.
Value roundTrip(const Value& v) {
    std::string xml;
    ErrorRef error;
    EXPECT_TRUE(PropertyList::serialize(v, xml, &error)) << (error ? error->localizedDescription() : "");
    const Value back = PropertyList::parse(xml, &error);
    EXPECT_TRUE(back.present()) << (error ? error->localizedDescription() : "") << "\n" << xml;
    return back;
}

// Builds a 256-byte string holding each byte value from 0 to 255 once, in ascending order, so one
// Data case covers NUL and every high byte.
std::string allBytes() {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

// One row of the kind table. The number field is only read for Number rows; other rows carry Int
// there without it being checked.
struct KindCase {
    const char* name;
    Value value;
    ValueKind kind;
    NumberKind number;  // for numbers
};

TEST(PropertyListTest, EveryKindRoundTrips) {
    // The expected number kinds show normalisation. Value(0) built from an int comes back as
    // LongLong, values above the signed 64-bit range (2^63 and the unsigned maximum) come back as
    // UnsignedLongLong, and 0.1f comes back as Double.
    const KindCase cases[] = {
        {"text", Value("hello"), ValueKind::String, NumberKind::Int},
        {"empty text", Value(""), ValueKind::String, NumberKind::Int},
        {"chinese", Value("新闻 直播 点播 天气 爆料"), ValueKind::String, NumberKind::Int},
        {"markup and blanks", Value("  a<b>&c \"q\" 'x' ]]>\t\n\r\n "), ValueKind::String, NumberKind::Int},
        {"astral", Value("\xF0\x9F\x93\xBA tv"), ValueKind::String, NumberKind::Int},
        {"zero", Value(0), ValueKind::Number, NumberKind::LongLong},
        {"negative", Value(-42), ValueKind::Number, NumberKind::LongLong},
        {"int64 max", Value(std::numeric_limits<long long>::max()), ValueKind::Number, NumberKind::LongLong},
        {"int64 min", Value(std::numeric_limits<long long>::min()), ValueKind::Number, NumberKind::LongLong},
        {"uint64 max", Value(std::numeric_limits<unsigned long long>::max()), ValueKind::Number,
         NumberKind::UnsignedLongLong},
        {"2^63", Value(9223372036854775808ull), ValueKind::Number, NumberKind::UnsignedLongLong},
        {"0.1", Value(0.1), ValueKind::Number, NumberKind::Double},
        {"-2.5e-300", Value(-2.5e-300), ValueKind::Number, NumberKind::Double},
        {"1e300", Value(1e300), ValueKind::Number, NumberKind::Double},
        {"3.0", Value(3.0), ValueKind::Number, NumberKind::Double},
        {"float 0.1f", Value(0.1f), ValueKind::Number, NumberKind::Double},
        {"infinity", Value(-std::numeric_limits<double>::infinity()), ValueKind::Number, NumberKind::Double},
        {"true", Value(true), ValueKind::Number, NumberKind::Bool},
        {"false", Value(false), ValueKind::Number, NumberKind::Bool},
        {"date", Value::date(1767323045.0), ValueKind::Date, NumberKind::Int},
        {"date before 1970", Value::date(-14182940.0), ValueKind::Date, NumberKind::Int},
        {"leap day", Value::date(951782400.0), ValueKind::Date, NumberKind::Int},
        {"all bytes", Value::data(allBytes()), ValueKind::Data, NumberKind::Int},
        {"empty data", Value::data(""), ValueKind::Data, NumberKind::Int},
        {"one byte", Value::data("\xff"), ValueKind::Data, NumberKind::Int},
        {"two bytes", Value::data("\x00\x01"), ValueKind::Data, NumberKind::Int},
        {"empty dict", Value(Dictionary::make()), ValueKind::Dictionary, NumberKind::Int},
        {"empty array", Value(Array::make()), ValueKind::Array, NumberKind::Int},
    };
    // Each case is checked twice: as the top-level value, and as the only element of an array
    // stored under key "k" in a dictionary.
    for (const auto& c : cases) {
        // All cases share one test, so the trace tags any failure with the case name.
        SCOPED_TRACE(c.name);
        // Alone at the top and inside containers.
        const Value back = roundTrip(c.value);
        // ASSERT returns from the whole test function, so a kind mismatch also skips every later
        // case.
        ASSERT_EQ(back.kind(), c.kind);
        if (c.kind == ValueKind::Number) {
            EXPECT_EQ(back.numberKind(), c.number);
        }
        // Compared with == rather than EXPECT_EQ; on a mismatch, description() prints the parsed
        // value.
        EXPECT_TRUE(back == c.value) << back.description();
        const Value nested = roundTrip(Value(Dictionary::of({{"k", Value(Array::of({c.value}))}})));
        // Only the leaf is compared here, not the wrapping dictionary and array.
        EXPECT_TRUE(nested["k"][0] == c.value);
    }
}

TEST(PropertyListTest, NestedTreeRoundTripsWithOrderAndTypes) {
    // The keys are not in sorted order ("zeta" before "alpha"), and one is non-ASCII and one is
    // empty. This lets the key check prove that insertion order survives serialization and
    // parsing, rather than being sorted. The tree also holds empty containers and three levels of
    // dictionaries.
    const Value tree(Dictionary::of({
        {"zeta", Value(1)},
        {"频道", Value(Array::of({Value("CCTV-1"), Value(Dictionary::of({{"id", Value(7)}, {"hd", Value(true)}})),
                                  Value(Array::make()), Value(Dictionary::make())}))},
        {"alpha", Value(Dictionary::of({{"deep", Value(Dictionary::of({{"deeper", Value::data("\x01\x02")}}))}}))},
        {"", Value("empty key")},
    }));
    const Value back = roundTrip(tree);
    EXPECT_TRUE(back == tree);
    // The expected order is the order of the initializer list, not an alphabetical order.
    EXPECT_EQ(back.dict()->keys(), (std::vector<std::string>{"zeta", "频道", "alpha", ""}));
    // A true nested two containers deep must still come back as Bool, not as integer 1.
    EXPECT_EQ(back["频道"][1]["hd"].numberKind(), NumberKind::Bool);
}

TEST(PropertyListTest, WritesThePlatformLayout) {
    std::string xml;
    // The error out-parameter is omitted; only success and the exact text matter here.
    ASSERT_TRUE(
        PropertyList::serialize(Value(Dictionary::of({{"name", Value("a&b")},
                                                      {"list", Value(Array::of({Value(1), Value(2.5), Value(false)}))},
                                                      {"when", Value::date(1767323045.0)},
                                                      {"blob", Value::data("hello")},
                                                      {"none", Value(Array::make())}})),
                                xml));
    // Fixes the layout byte for byte. It covers one tab per nesting level, '&' escaped as &amp;,
    // integer versus real chosen by number kind, and false as an empty element. Base64 data sits
    // on its own line at the parent's indentation, and an empty array is written self-closed. The
    // date line must be the UTC text form of the seconds given to Value::date.
    EXPECT_EQ(xml,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>name</key>\n"
              "\t<string>a&amp;b</string>\n"
              "\t<key>list</key>\n"
              "\t<array>\n"
              "\t\t<integer>1</integer>\n"
              "\t\t<real>2.5</real>\n"
              "\t\t<false/>\n"
              "\t</array>\n"
              "\t<key>when</key>\n"
              "\t<date>2026-01-02T03:04:05Z</date>\n"
              "\t<key>blob</key>\n"
              "\t<data>\n"
              "\taGVsbG8=\n"
              "\t</data>\n"
              "\t<key>none</key>\n"
              "\t<array/>\n"
              "</dict>\n"
              "</plist>\n");
}

// Exercises parser leniencies: comments, CDATA whose '<' needs no escaping, blanks around integer
// text, an explicit '+' sign, exponent reals, reals without a leading digit, Base64 split over
// indented lines, and both hex and decimal character references.
TEST(PropertyListTest, ReadsHandWrittenFiles) {
    // Comments, CDATA, blanks around numbers, data split over lines, no DOCTYPE.
    const Value v = PropertyList::parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<!-- schema -->
<array>
    <string><![CDATA[CREATE TABLE IF NOT EXISTS t (a < b)]]></string>
    <integer> -17 </integer>
    <integer>+5</integer>
    <real>1e3</real>
    <real>.5</real>
    <date>2000-02-29T00:00:00Z</date>
    <data>
        AAEC
        Aw==
    </data>
    <string>&lt;&#x4E2D;&#25991;&gt;</string>
    <true/>
</array>
</plist>)");
    ASSERT_TRUE(v.isArray());
    EXPECT_EQ(v[0].str(), "CREATE TABLE IF NOT EXISTS t (a < b)");
    EXPECT_EQ(v[1].longLongValue(), -17);
    EXPECT_EQ(v[2].longLongValue(), 5);
    // 1e3 must parse exactly to 1000.0, so exact floating equality is sound here.
    EXPECT_EQ(v[3].doubleValue(), 1000.0);
    EXPECT_EQ(v[4].doubleValue(), 0.5);
    // This is the same seconds value as the round-trip table's leap day case, so writing and
    // reading agree on the epoch.
    EXPECT_EQ(v[5].dateValue(), 951782400.0);
    // The two Base64 lines are joined before decoding. The expected string is built with an
    // explicit length of 4 because it starts with a NUL byte.
    EXPECT_EQ(v[6].bytes(), std::string("\x00\x01\x02\x03", 4));
    // &lt; and &gt; are resolved alongside the numeric references in the same string.
    EXPECT_EQ(v[7].str(), "<中文>");
    EXPECT_TRUE(v[8].boolValue());
}

// By default, parse returns frozen containers at every depth, and set on one throws
// platform::Exception. MutableContainers makes every container mutable, including those nested
// inside arrays.
TEST(PropertyListTest, ContainersAreImmutableUnlessAskedOtherwise) {
    const std::string xml = "<plist version=\"1.0\"><dict><key>a</key><array><dict/></array></dict></plist>";
    const Value frozen = PropertyList::parse(xml);
    ASSERT_TRUE(frozen.isDictionary());
    EXPECT_FALSE(frozen.dict()->isMutable());
    EXPECT_FALSE(frozen["a"].array()->isMutable());
    EXPECT_FALSE(frozen["a"][0].dict()->isMutable());
    EXPECT_THROW(frozen.dict()->set("b", Value(1)), platform::Exception);

    // The error pointer is optional; nullptr is accepted.
    const Value open = PropertyList::parse(xml, nullptr, PropertyList::Mutability::MutableContainers);
    EXPECT_TRUE(open.dict()->isMutable());
    EXPECT_TRUE(open["a"].array()->isMutable());
    EXPECT_TRUE(open["a"][0].dict()->isMutable());
    // open is a const Value, yet dict() still yields a container whose set can be called. The
    // change is visible through a later lookup from open.
    open["a"][0].dict()->set("x", Value(1));
    EXPECT_EQ(open["a"][0]["x"].intValue(), 1);
}

struct BadCase {
    const char* name;
    std::string xml;
    // A substring that the error description must contain, so that surrounding wording can change
    // freely.
    const char* mentions;  // part of the description
};

TEST(PropertyListTest, MalformedInputGivesAClearError) {
    // A valid prolog and an opening <plist>, so most rows differ only in the element that follows.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    // "integer too big" is 2^64, one past the unsigned maximum, and "negative too big" is one
    // below the signed minimum. Reals that overflow a double are rejected rather than read as
    // infinity. Only 29 February of a common year fails; the leap-year date above parses. An
    // entity declared in an inline DTD is refused, not expanded.
    const BadCase cases[] = {
        {"empty", "", "empty"},
        {"blank", "  \n ", "empty"},
        {"not xml", "hello", "line 1"},
        {"truncated", head + "<dict>\n<key>a</key>\n<string>b</str", "line"},
        {"unknown element", head + "<dict>\n<key>a</key>\n<strin>b</strin>\n</dict></plist>",
         "unknown element <strin>"},
        {"bad integer", head + "<integer>12x</integer></plist>", "\"12x\" is not an integer"},
        {"empty integer", head + "<integer></integer></plist>", "is not an integer"},
        {"integer too big", head + "<integer>18446744073709551616</integer></plist>", "out of the 64-bit range"},
        {"negative too big", head + "<integer>-9223372036854775809</integer></plist>", "out of the 64-bit range"},
        {"bad real", head + "<real>1.2.3</real></plist>", "is not a number"},
        {"hex real", head + "<real>0x1p3</real></plist>", "is not a number"},
        {"real beyond a double", head + "<real>1e99999</real></plist>", "is not a number"},
        {"negative real beyond a double", head + "<real>-1e99999</real></plist>", "is not a number"},
        {"bad date", head + "<date>2026-13-01T00:00:00Z</date></plist>", "YYYY-MM-DDTHH:MM:SSZ"},
        {"29 Feb of a common year", head + "<date>2025-02-29T00:00:00Z</date></plist>", "<date>"},
        {"bad base64", head + "<data>ab$d</data></plist>", "Base64"},
        {"text after padding", head + "<data>AA==AA</data></plist>", "Base64"},
        {"key without value", head + "<dict>\n<key>a</key>\n</dict></plist>", "key \"a\" has no value"},
        {"two keys", head + "<dict><key>a</key><key>b</key><string/></dict></plist>", "key \"a\" has no value"},
        {"value without key", head + "<dict><string>x</string></dict></plist>", "where a <key> belongs"},
        {"text in array", head + "<array>loose</array></plist>", "unexpected text \"loose\""},
        {"two roots", head + "<string>a</string><string>b</string></plist>", "more than one value"},
        {"nothing in plist", head + "</plist>", "holds no value"},
        {"element in string", head + "<string>a<b/></string></plist>", "may not contain <b>"},
        {"content in true", head + "<true>yes</true></plist>", "<true> must be empty"},
        {"key at top", head + "<key>a</key></plist>", "<key> outside a <dict>"},
        {"entity", "<!DOCTYPE plist [<!ENTITY e \"boom\">]><plist><string>&e;</string></plist>", "entity"},
    };
    // Every malformed input must give an absent value and an error with the same domain and code.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorRef error;
        const Value v = PropertyList::parse(c.xml, &error);
        EXPECT_TRUE(v.isAbsent());
        // The following lines dereference error, so its absence stops the test here.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
        EXPECT_EQ(error->code(), 3840);
        EXPECT_NE(error->localizedDescription().find(c.mentions), std::string::npos) << error->localizedDescription();
    }
}

TEST(PropertyListTest, ErrorsNameTheLine) {
    ErrorRef error;
    PropertyList::parse("<plist>\n<dict>\n<key>a</key>\n<integer>x</integer>\n</dict>\n</plist>", &error);
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription().find("line 4"), std::string::npos) << error->localizedDescription();
}

// A failed read names the file in the description and puts the full path in userInfo under
// "NSFilePath". The bytes on disk stay unchanged, and the directory gains no other entry.
TEST(PropertyListTest, MalformedFileIsReportedAndLeftUntouched) {
    const std::string dir = tvapp::test::makeTempDir("plist");
    const std::string path = dir + "/broken.plist";
    // The text stops mid-integer, with no closing tags.
    const std::string bytes = "<plist version=\"1.0\">\n<dict>\n<key>a</key>\n<integer>1";
    ASSERT_TRUE(FileUtil::writeFileAtomically(path, bytes));
    ErrorRef error;
    EXPECT_TRUE(PropertyList::readFile(path, &error).isAbsent());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 3840);
    EXPECT_NE(error->localizedDescription().find("broken.plist"), std::string::npos);
    EXPECT_EQ(error->userInfo()->get("NSFilePath").str(), path);
    std::string after;
    ASSERT_TRUE(FileUtil::readFile(path, after));
    EXPECT_EQ(after, bytes);
    // listDirectory answers bare names; a single entry shows that no temporary or backup file was
    // created.
    EXPECT_EQ(FileUtil::listDirectory(dir), std::vector<std::string>{"broken.plist"});
}

// A missing file gives the same domain as a parse error, but a different code.
TEST(PropertyListTest, MissingFileGivesTheNoSuchFileError) {
    ErrorRef error;
    EXPECT_TRUE(PropertyList::readFile(tvapp::test::makeTempDir("plist") + "/none.plist", &error).isAbsent());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
    EXPECT_EQ(error->code(), 260);
}

TEST(PropertyListTest, FilesAreWrittenWholeAndReadBack) {
    const std::string dir = tvapp::test::makeTempDir("plist");
    const std::string path = dir + "/x.plist";
    const Value first(Dictionary::of({{"v", Value(1)}}));
    const Value second(Dictionary::of({{"v", Value(2)}, {"s", Value("二")}}));
    ASSERT_TRUE(PropertyList::writeFile(first, path));
    // The second write replaces the first and passes permission bits 0600 (owner read and write);
    // its mode is not checked here.
    ASSERT_TRUE(PropertyList::writeFile(second, path, nullptr, 0600));
    EXPECT_TRUE(PropertyList::readFile(path) == second);
    // Only the target name remains, so the write left nothing else behind.
    EXPECT_EQ(FileUtil::listDirectory(dir), std::vector<std::string>{"x.plist"});  // no temporary left
}

// Covers values that a property list cannot hold: null, absent, arbitrary objects such as a
// Secret, control characters in strings or keys, embedded NUL, malformed UTF-8 and encoded
// surrogates. Each must fail both isValid and writeFile with the same domain and code, while the
// earlier file keeps its bytes.
TEST(PropertyListTest, ValuesAPropertyListCannotHoldWriteNothing) {
    const std::string dir = tvapp::test::makeTempDir("plist");
    const std::string path = dir + "/keep.plist";
    const Value good(Dictionary::of({{"keep", Value("me")}}));
    // A good file written first lets each failed write show it did not truncate or replace it.
    ASSERT_TRUE(PropertyList::writeFile(good, path));
    std::string before;
    ASSERT_TRUE(FileUtil::readFile(path, before));

    const struct {
        const char* name;
        Value value;
    } cases[] = {
        {"null", Value(Dictionary::of({{"a", Value::null()}}))},
        {"absent", Value()},
        {"object", Value(Array::of({Value(platform::Secret::make("pw"))}))},
        {"control character", Value(Dictionary::of({{"a", Value(std::string("x\x01y"))}}))},
        {"NUL", Value(std::string("a\0b", 3))},
        {"control character in key", Value(Dictionary::of({{std::string_view("k\x02"), Value(1)}}))},
        {"invalid UTF-8", Value(std::string("\xC3\x28"))},
        {"encoded surrogate", Value(std::string("\xED\xA0\x80"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorRef error;
        // isValid checks without writing and must agree with writeFile's refusal.
        EXPECT_FALSE(PropertyList::isValid(c.value));
        EXPECT_FALSE(PropertyList::writeFile(c.value, path, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
        EXPECT_EQ(error->code(), 3851);
        // Secrets are never spelled out, not even in an error.
        EXPECT_EQ(error->localizedDescription().find("pw"), std::string::npos);
        std::string after;
        ASSERT_TRUE(FileUtil::readFile(path, after));
        // After each refused write, the file still holds exactly what the good write produced.
        EXPECT_EQ(after, before);
    }
    // After all the refusals, no temporary file from any attempt remains.
    EXPECT_EQ(FileUtil::listDirectory(dir), std::vector<std::string>{"keep.plist"});
}

}  // namespace
