// The XML response table and its look-up ("error" keeps its attributes, a value found inside
// an attribute dictionary, an enclosing element taking its last child's text), documents that
// give nothing, and nulls replaced in reply dictionaries.
#include "src/sns/sharing/plumbing/ShareXMLResponseParser.h"

#include <gtest/gtest.h>

#include "src/sns/sharing/plumbing/ShareAdditions.h"

namespace {

using platform::Value;
using sns::sharing::ShareXMLResponseParser;

TEST(ShareXMLResponseParserTest, TheTableKeepsAttributesOfErrorsAndTextsOfTheRest) {
    const std::string reply =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rsp stat=\"fail\"><error code=\"401\" msg=\"Invalid auth token\">  Unauthorized  </error>"
        "<photoid>  123 </photoid></rsp>";
    ShareXMLResponseParser parser(reply);
    ASSERT_TRUE(parser.parse());
    EXPECT_TRUE(parser.xmlParsedSuccessfully());
    const platform::DictRef& table = parser.parsedResponse();
    EXPECT_EQ(table->keys(), (std::vector<std::string>{"rsp", "error", "photoid"}));
    EXPECT_EQ(table->get("error"),
              Value(platform::Dictionary::of({{"code", Value("401")}, {"msg", Value("Invalid auth token")}})));
    EXPECT_EQ(table->get("photoid").str(), "123");
    EXPECT_EQ(table->get("rsp").str(), "123") << "the enclosing element takes its last child's text";

    const struct {
        const char* element;
        Value value;
    } lookups[] = {
        {"error", table->get("error")}, {"code", Value("401")}, {"msg", Value("Invalid auth token")},
        {"photoid", Value("123")},      {"stat", Value()},      {"nothing", Value()},
    };
    for (const auto& l : lookups) {
        SCOPED_TRACE(l.element);
        EXPECT_EQ(ShareXMLResponseParser::getValueForElement(l.element, reply), l.value);
    }
}

TEST(ShareXMLResponseParserTest, AValueInsideAnEarlierDictionaryWinsOverLaterOnes) {
    auto nested = platform::Dictionary::of({{"a", Value(platform::Dictionary::of({{"id", Value("first")}}))},
                                            {"b", Value(platform::Dictionary::of({{"id", Value("second")}}))},
                                            {"id", Value("top")}});
    EXPECT_EQ(ShareXMLResponseParser::findRecursivelyValueForKey("id", nested).str(), "first");
    EXPECT_TRUE(ShareXMLResponseParser::findRecursivelyValueForKey("id", nullptr).isAbsent());
}

TEST(ShareXMLResponseParserTest, DocumentsThatAreNotAcceptedGiveNothing) {
    std::string laughs = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
    for (char c = 'b'; c <= 'j'; ++c) {
        laughs += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i) laughs += std::string("&") + static_cast<char>(c - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><r><code>&j;</code></r>";
    std::string large = "<r><code>1</code>";
    large.append(platform::XmlReader::kDefaultMaxBytes, ' ');
    large += "</r>";
    const struct {
        const char* name;
        std::string xml;
    } cases[] = {
        {"invalid", "<r><code>1</code>"},
        {"external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><r><code>&x;</code></r>"},
        {"billion laughs", laughs},
        {"over the limit", large},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ShareXMLResponseParser::getValueForElement("code", c.xml).isAbsent());
        ShareXMLResponseParser parser(c.xml);
        EXPECT_FALSE(parser.parse());
        EXPECT_EQ(parser.parsedResponse()->count(), 0u);
    }
}

TEST(ShareAdditionsTest, NestedNullsBecomeEmptyTexts) {
    auto frozen = platform::Dictionary::of({{"x", Value::null()}}, false);
    auto reply = platform::Dictionary::of(
        {{"name", Value::null()},
         {"count", Value(3)},
         {"user", Value(platform::Dictionary::of({{"bio", Value::null()}, {"id", Value("9")}}))},
         {"frozen", Value(frozen)},
         {"list", Value(platform::Array::of({Value::null()}))}});
    sns::sharing::nulls::convertNSNullsToEmptyStrings(reply);
    EXPECT_EQ(reply->get("name"), Value(""));
    EXPECT_EQ(reply->get("count"), Value(3));
    EXPECT_EQ(reply->get("user"), Value(platform::Dictionary::of({{"bio", Value("")}, {"id", Value("9")}})));
    EXPECT_EQ(reply->get("frozen"), Value(platform::Dictionary::of({{"x", Value("")}})));
    EXPECT_TRUE(reply->get("list")[0].isNull()) << "only dictionaries are converted";
    EXPECT_TRUE(frozen->get("x").isNull()) << "a frozen dictionary is not changed, only replaced";
}

}  // namespace
