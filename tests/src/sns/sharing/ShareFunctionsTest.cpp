// The sharers' plain functions: the two escapes (the kept set pinned), the tag stripper, and
// the localised texts filled without any printf.
#include "src/sns/sharing/ShareFunctions.h"

#include <gtest/gtest.h>

#include "platform/ui/LocalizedStrings.h"

namespace {

using platform::Value;
using namespace sns::sharing;

TEST(ShareFunctionsTest, PercentEscapeStringKeepsItsSet) {
    const struct {
        std::optional<std::string> text;
        const char* escaped;
    } cases[] = {
        {"x&amp;y z+w", "x%26y%20z%2Bw"},
        {"a#b!c@d&e+f", "a%23b%21c%40d%26e%2Bf"},
        {"azAZ09$'()*,-./:;=?_~", "azAZ09$'()*,-./:;=?_~"},
        {"100% \"<>[]\\^`{|}", "100%25%20%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"},
        {"中\t\n", "%E4%B8%AD%09%0A"},
        {"&amp;amp;", "%26amp;"},
        {"", ""},
        {std::nullopt, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SharePercentEscapeString(c.text), c.escaped) << c.text.value_or("(nil)");
}

TEST(ShareFunctionsTest, PercentEscapeURLEscapesEveryReservedCharacter) {
    EXPECT_EQ(SharePercentEscapeURL(platform::net::Url::parse("http://127.0.0.1:8/a_b.c~d?x=1&y=%41#f")),
              "http%3A%2F%2F127.0.0.1%3A8%2Fa_b.c~d%3Fx%3D1%26y%3D%2541%23f");
    EXPECT_EQ(SharePercentEscapeURL(std::nullopt), "");
}

TEST(ShareFunctionsTest, StrippingReplacesEachTagTextByABlank) {
    const struct {
        const char* html;
        bool keepLineBreaks;
        const char* text;
    } cases[] = {
        {"<b>Hi</b>\nthere", false, "Hi there"},
        {"<b>Hi</b>\nthere", true, "Hi \nthere"},
        {"<p>a</p><p>b</p>", false, "a  b"},
        {"\t <br/>x<br/> \t", false, "x"},
        {"a < b", false, "a < b"},
        {"<x> and <a<x>", false, "and <a"},
        {"", false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ShareStripHTMLTags(c.html, c.keepLineBreaks), c.text) << c.html;
}

class ShareLocalizedTest : public testing::Test {
protected:
    void SetUp() override {
        platform::ui::LocalizedStrings::setTable(
            kShareStringsTable,
            platform::Dictionary::of(
                {{"Saving to %@", Value("正在保存到%@")}, {"Sent %@", Value("%@ %@")}, {"Copied!", Value("已复制")}}));
    }
    void TearDown() override { platform::ui::LocalizedStrings::setTable(kShareStringsTable, nullptr); }
};

TEST_F(ShareLocalizedTest, TextsAreTranslatedThenFilled) {
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {ShareLocalizedFormat("Saving to %@", {Value("Diigo")}), "正在保存到Diigo"},
        {ShareLocalizedFormat("Copied!"), "已复制"},
        {ShareLocalizedFormat("Sent %@", {Value("mail")}), "Sent mail"},
        {ShareLocalizedFormat("Not in the table %@ (%i%%)", {Value("x"), Value(7)}), "Not in the table x (7%)"},
        {ShareLocalizedFormat("%@ and %@", {Value("one")}), "%@ and %@"},
        {ShareLocalizedFormat("%s %d %n", {}), "%s %d %n"},
        {ShareBundleLocalizedString("Copied!"), "已复制"},
        {ShareBundleLocalizedString("No such text"), "No such text"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
