// Address templates: filling, merging, escaping and parsing.
#include <gtest/gtest.h>

#include "platform/foundation/Value.h"
#include "src/app/core/Utils.h"

namespace {

using app::core::Utils;
using platform::Array;
using platform::Dictionary;
using platform::DictRef;
using platform::Value;

// One row for Utils::url: a template with optional {name} placeholders, the caller's parameters
// (null allowed) and the expected address.
struct TemplateCase {
    const char* name;
    const char* templ;
    DictRef params;
    const char* expected;
};

// Found through argument-dependent lookup, so gtest prints a failing case by its name instead of
// as raw bytes.
void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.name; }

class UrlWithParamTest : public testing::TestWithParam<TemplateCase> {};

TEST_P(UrlWithParamTest, FillsMergesAndEscapes) {
    const TemplateCase& c = GetParam();
    EXPECT_EQ(Utils::url(c.templ, c.params), c.expected);
}

// These cases set out url()'s rules. Placeholders are filled from the parameters, and missing ones
// are left empty. A caller's parameter replaces the same-named one already in the template's
// query, and new ones are appended after it. Values are percent-escaped so that "&", "=", "#",
// "?", "+" and space cannot split the query, while escapes already in the template are kept. An
// array repeats its name, and null gives the name alone. A trailing "/" before the query, a
// fragment and a bare "?" are all dropped.
INSTANTIATE_TEST_SUITE_P(
    Templates, UrlWithParamTest,
    testing::Values(
        // The placeholder takes cid; the caller's offset wins over the template's; type is added.
        TemplateCase{"PlaceholderAndCallerWin", "http://h/api/list.php?cid={cid}&offset=0",
                     Dictionary::of({{"cid", 7}, {"offset", 20}, {"type", "a"}}),
                     "http://h/api/list.php?cid=7&offset=20&type=a"},
        TemplateCase{"MissingPlaceholderIsEmpty", "http://h/mod/{mod}/list.php", Dictionary::of({{"x", 1}}),
                     "http://h/mod//list.php?x=1"},
        TemplateCase{"NoQueryGetsQuestionMark", "http://h/a/b.php", Dictionary::of({{"k", "v"}}),
                     "http://h/a/b.php?k=v"},
        TemplateCase{"NilParametersOnlyEscape", "http://h/a b/c.php?x=1", nullptr, "http://h/a%20b/c.php?x=1"},
        TemplateCase{"ValueCannotSplitTheQuery", "http://h/s.php", Dictionary::of({{"q", "a&b=c#d e?f+g"}}),
                     "http://h/s.php?q=a%26b%3Dc%23d%20e%3Ff%2Bg"},
        // A caller's "%20" is text and is escaped once; a template's "%20" is an escape already.
        TemplateCase{"CallerPercentIsEscapedOnce", "http://h/s.php", Dictionary::of({{"q", "%20"}}),
                     "http://h/s.php?q=%2520"},
        TemplateCase{"TemplateEscapeKept", "http://h/a%20b.php?x=%E4%B8%AD", Dictionary::make(),
                     "http://h/a%20b.php?x=%E4%B8%AD"},
        TemplateCase{"PlaceholderFillEscaped", "http://h/s.php?q={q}", Dictionary::of({{"q", "a&b c"}}),
                     "http://h/s.php?q=a%26b%20c"},
        TemplateCase{"NonAsciiValue", "http://h/w", Dictionary::of({{"city", "杭州"}}),
                     "http://h/w?city=%E6%9D%AD%E5%B7%9E"},
        TemplateCase{"ArrayRepeatsNullNamesAlone", "http://h/t.php",
                     Dictionary::of({{"tag", Value(Array::of({"x", "y"}))}, {"flag", Value::null()}}),
                     "http://h/t.php?tag=x&tag=y&flag"},
        // Peers expect the "/" before the query dropped.
        TemplateCase{"TrailingSlashDropped", "http://h/tarn/api2/mod/weather/", Dictionary::of({{"code", "101"}}),
                     "http://h/tarn/api2/mod/weather?code=101"},
        TemplateCase{"FragmentDropped", "http://h/a/b.php?x=1#top", Dictionary::of({{"y", 2}}),
                     "http://h/a/b.php?x=1&y=2"},
        TemplateCase{"BareQuestionMarkAddsNothing", "http://h/mod/comment/?", Dictionary::of({{"offset", 0}}),
                     "http://h/mod/comment?offset=0"}),
    [](const testing::TestParamInfo<TemplateCase>& info) { return std::string(info.param.name); });

// One row for parseURL: the address, the parameters that fill placeholder values, the expected
// path before the last "/" and page after it, and the expected query pairs.
struct ParseCase {
    const char* name;
    const char* address;
    DictRef params;
    const char* path;
    const char* page;
    DictRef pairs;  // null: no query
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseUrlTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseUrlTest, SplitsPathPageAndQuery) {
    const ParseCase& c = GetParam();
    DictRef parsed = Utils::parseURL(c.address, c.params);
    EXPECT_EQ(parsed->get(app::core::kURLParseKeyString).str(), c.address);
    EXPECT_EQ(parsed->get(app::core::kURLParseKeyPath).str(), c.path);
    EXPECT_EQ(parsed->get(app::core::kURLParseKeyPage).str(), c.page);
    EXPECT_EQ(parsed->get(app::core::kURLParseKeyUrl).str(), std::string(c.path) + "/" + c.page);
    if (c.pairs) {
        ASSERT_TRUE(parsed->has(app::core::kURLParseKeyParam));
        EXPECT_EQ(parsed->get(app::core::kURLParseKeyParam), Value(c.pairs));
    } else {
        EXPECT_FALSE(parsed->has(app::core::kURLParseKeyParam));
    }
}

// A "?" at the very start is not taken as a query. A fragment is cut off, a value keeps everything
// after its first "=", and a name without "=" gets an empty value. Values are stored as text, so
// cid 9 becomes "9", and an unfilled placeholder stays as written.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ParseUrlTest,
    testing::Values(ParseCase{"SchemeAndHostOnly", "http://host", nullptr, "http://host", "", nullptr},
                    ParseCase{"PathQueryFragment", "http://host/a/b.php?x=1#top", nullptr, "http://host/a", "b.php",
                              Dictionary::of({{"x", "1"}})},
                    // Base64 and token values keep everything after the first "=".
                    ParseCase{"ValueHoldingEquals", "http://host/t.php?token=YWJj==&k", nullptr, "http://host", "t.php",
                              Dictionary::of({{"token", "YWJj=="}, {"k", ""}})},
                    ParseCase{"QuestionMarkFirstIsNoQuery", "?x=1", nullptr, "?x=1", "", nullptr},
                    ParseCase{"PlaceholderValueTakesParameter", "http://h/p?cid={cid}&o=1",
                              Dictionary::of({{"cid", 9}}), "http://h", "p",
                              Dictionary::of({{"cid", "9"}, {"o", "1"}})},
                    ParseCase{"PlaceholderWithoutParameterKept", "http://h/p?cid={cid}", Dictionary::make(), "http://h",
                              "p", Dictionary::of({{"cid", "{cid}"}})}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Placeholders come back in order of appearance with repeats kept, and empty braces name nothing.
TEST(UtilsPlaceholders, NamesInOrderOfAppearance) {
    EXPECT_EQ(Utils::parsePlaceholders("http://h/{a}/x?b={b}&c={a}"), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_TRUE(Utils::parsePlaceholders("http://h/{}/x").empty());
    EXPECT_TRUE(Utils::parsePlaceholders("").empty());
}

// Unlike url(), this leaves values unescaped and adds no query. "c 1&x" goes in as it is, null and
// missing names fill with nothing, and a null dictionary empties every placeholder.
TEST(UtilsPlaceholders, ReplaceholdersFillsOnlyAndEscapesNothing) {
    DictRef params = Dictionary::of({{"channelid", "c 1&x"}, {"timestamp", 1355327999LL}, {"gone", Value::null()}});
    EXPECT_EQ(Utils::urlReplaceholders("http://h/epg/{channelid}/{timestamp}?g={gone}&m={missing}", params),
              "http://h/epg/c 1&x/1355327999?g=&m=");
    EXPECT_EQ(Utils::urlReplaceholders("http://h/{a}", nullptr), "http://h/");
}

// A null dictionary answers nothing, while an empty one answers empty text. Pairs keep insertion
// order and values are not escaped. true is written as "1", and a null value writes its name
// alone.
TEST(UtilsSerialize, NetParamsAreUnescapedPairsInOrder) {
    EXPECT_FALSE(Utils::serializeNetParams(nullptr));
    EXPECT_EQ(Utils::serializeNetParams(Dictionary::make()), "");
    DictRef params =
        Dictionary::of({{"b", "x y"}, {"a", Value(Array::of({1, 2}))}, {"n", Value::null()}, {"t", true}, {"d", 0.5}});
    EXPECT_EQ(Utils::serializeNetParams(params), "b=x y&a=1&a=2&n&t=1&d=0.5");
}

// Appends with "&" when a query already exists and escapes the added values. Characters such as
// '"', '|' and braces in the address itself are escaped too. An empty dictionary leaves the
// address unchanged.
TEST(UtilsSerialize, SerializeUrlAppendsAfterExistingQuery) {
    EXPECT_EQ(Utils::serializeURL("http://h/a?x=1", Dictionary::of({{"q", "a b"}})), "http://h/a?x=1&q=a%20b");
    EXPECT_EQ(Utils::serializeURL("http://h/a", Dictionary::make()), "http://h/a");
    EXPECT_EQ(Utils::serializeURL("http://h/\"a\"|{b}", nullptr), "http://h/%22a%22%7C%7Bb%7D");
}

// A valid escape such as "%20" is kept, but a "%" not followed by two hex digits becomes "%25".
// The reserved characters of an address stay as they are, while backslash, caret, backquote and
// tab are escaped.
TEST(UtilsSerialize, WholeUrlPassLeavesEscapesAndReservedCharacters) {
    EXPECT_EQ(Utils::escapeURLText("http://h/a%20b?x=%zz&y=100%"), "http://h/a%20b?x=%25zz&y=100%25");
    EXPECT_EQ(Utils::escapeURLText("http://u:p@h:1/a;b,c?d=e&f=g'h"), "http://u:p@h:1/a;b,c?d=e&f=g'h");
    EXPECT_EQ(Utils::escapeURLText("a\\b^c`d\te"), "a%5Cb%5Ec%60d%09e");
}

}  // namespace
