// The sharers' plain functions: the two escapes (the kept set pinned), the tag stripper, the
// localised texts filled without any printf, and the shipped tables: Chinese for every key the
// sharers look up, English kept for an English reader.
#include "src/sns/sharing/plumbing/ShareFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/LocalizedStrings.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::Value;
using namespace sns::sharing;

// Each case pins which characters stay bare. Letters, digits and $'()*,-./:;=?_~ pass through,
// while space becomes %20, '+' becomes %2B and '%' becomes %25. A non-ASCII character is escaped
// byte by byte in UTF-8. An "&amp;" entity is read as '&' only once, so "&amp;amp;" gives
// "%26amp;". An empty or absent text gives an empty string.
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

// Unlike the string escape, the URL form also escapes ':', '/', '?', '=', '&' and '#'. An escape
// already in the URL is escaped again (%41 becomes %2541), while '_', '.', '~' and digits stay
// bare; an absent URL gives an empty string.
TEST(ShareFunctionsTest, PercentEscapeURLEscapesEveryReservedCharacter) {
    EXPECT_EQ(SharePercentEscapeURL(platform::net::Url::parse("http://127.0.0.1:8/a_b.c~d?x=1&y=%41#f")),
              "http%3A%2F%2F127.0.0.1%3A8%2Fa_b.c~d%3Fx%3D1%26y%3D%2541%23f");
    EXPECT_EQ(SharePercentEscapeURL(std::nullopt), "");
}

// Traced on the first case, each tag becomes a blank, giving " Hi \nthere". Without keepLineBreaks
// the newline is dropped and both ends are trimmed of blanks and tabs, leaving "Hi there". Blanks
// are not collapsed, so adjacent tags leave two ("a  b"). A '<' with no '>' after it stays, and a
// tag begins at the last '<' before its '>', so "<a<x>" loses only "<x>".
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

// Installs a three-entry table under the share table's name for each test and removes it
// afterwards. "Sent %@" maps to a text with more placeholders than the key has.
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

// A translation that needs more values than were given is not used, so "Sent %@" falls back to its
// key and gives "Sent mail". A key missing from the table is filled itself, with %i taking an
// integer and %% giving '%'. Too few values leave the text unfilled, and %s, %d and %n stay as
// written. ShareBundleLocalizedString returns a missing key unchanged.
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

namespace fs = std::filesystem;

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Loads resources/<language>.lproj/ShareFramework.strings from the source tree. On a failed parse
// the expectation reports the parser's error, or "missing" when none came back, and the null table
// is returned for the caller's ASSERT.
platform::DictRef shippedShareTable(const char* language) {
    const fs::path path = fs::path(tvapp::test::sourceDir()) / "resources" / (std::string(language) + ".lproj") /
                          "ShareFramework.strings";
    platform::ErrorRef error;
    platform::DictRef table = platform::ui::LocalizedStrings::parse(readWhole(path), &error);
    EXPECT_TRUE(table) << path << ": " << (error ? error->localizedDescription() : "missing");
    return table;
}

// The placeholders of a text in order.
std::vector<std::string> placeholdersOf(const std::string& text) {
    // Each '%' is taken together with the character after it, and the search resumes past both. So
    // "%i%%" yields "%i" then "%%" and no third entry, and a '%' in the last position is ignored.
    std::vector<std::string> found;
    for (size_t at = text.find('%'); at != std::string::npos && at + 1 < text.size(); at = text.find('%', at + 2))
        found.push_back(text.substr(at, 2));
    return found;
}

// The literal keys the sharers hand to ShareLocalizedFormat in src/.
std::set<std::string> literalShareKeys() {
    // Scans every .cpp file under src for the call followed by an opening quote and copies
    // characters up to the next unescaped quote. A backslash is dropped and the character after it
    // is kept. Only literal first arguments are found, and the set drops repeats.
    std::set<std::string> keys;
    const std::string call = "ShareLocalizedFormat(\"";
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(tvapp::test::sourceDir()) / "src")) {
        if (entry.path().extension() != ".cpp") continue;
        const std::string text = readWhole(entry.path());
        for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
            std::string key;
            for (size_t i = at + call.size(); i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                key += text[i];
            }
            keys.insert(key);
        }
    }
    return keys;
}

// The checked keys are the English table's keys plus every literal key the sources use, so a used
// key missing from both tables still fails. Each key needs a Chinese string that differs from it
// and has the same placeholders in the same order. The last loop rejects keys found only in
// Chinese.
TEST(ShareTablesTest, EveryKeyHasAChineseTextWithTheSamePlaceholders) {
    const platform::DictRef english = shippedShareTable("en");
    const platform::DictRef chinese = shippedShareTable("zh-Hans");
    ASSERT_TRUE(english && chinese);
    const std::vector<std::string> englishKeys = english->keys();
    std::set<std::string> keys(englishKeys.begin(), englishKeys.end());
    const std::set<std::string> used = literalShareKeys();
    EXPECT_TRUE(used.count("Saved!") && used.count("There was an error while sharing")) << "the gathering sees keys";
    keys.insert(used.begin(), used.end());
    for (const auto& key : keys) {
        // A bare format ("%@ %@") has no words to translate.
        if (std::none_of(key.begin(), key.end(), [](unsigned char c) { return std::isalpha(c); })) continue;
        const Value* text = chinese->find(key);
        EXPECT_TRUE(text && text->isString()) << "no Chinese text for \"" << key << "\"";
        if (!text || !text->isString()) continue;
        EXPECT_NE(text->str(), key) << "still English: \"" << key << "\"";
        EXPECT_EQ(placeholdersOf(text->str()), placeholdersOf(key)) << key;
    }
    for (const auto& key : chinese->keys()) EXPECT_TRUE(english->find(key)) << "only in Chinese: \"" << key << "\"";
}

// The bundle's tables as the sharers read them: Chinese for a Chinese reader (the progress
// box's confirmation, the error alert of a failed share), English for an English one.
TEST(ShareTablesTest, TheSharersSpeakTheReadersLanguage) {
    using platform::ui::LocalizedStrings;
    struct Case {
        const char* language;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"zh-Hans", {"分享成功！", "错误", "分享时出错了", "关闭", "正在分享到腾讯微博", "图片+ "}},
        {"en", {"Saved!", "Error", "There was an error while sharing", "Close", "Saving to 腾讯微博", "Image + "}},
    };
    for (const Case& c : cases) {
        // Reset before each language is set, so both cases start from the same state.
        LocalizedStrings::resetForTesting();
        LocalizedStrings::setPreferredLanguages({c.language});
        EXPECT_EQ((std::vector<std::string>{ShareLocalizedFormat("Saved!"), ShareLocalizedFormat("Error"),
                                            ShareLocalizedFormat("There was an error while sharing"),
                                            ShareLocalizedFormat("Close"),
                                            ShareLocalizedFormat("Saving to %@", {Value("腾讯微博")}),
                                            ShareLocalizedFormat("Image %@ ", {Value("+")})}),
                  c.expected)
            << c.language;
    }
    // Restores the default languages and state for the tests that run after this one.
    LocalizedStrings::setPreferredLanguages({});
    LocalizedStrings::resetForTesting();
}

}  // namespace
