/*
 * Checks the string-table reader and the lookups built on it. LocalizedStrings::parse turns the
 * text form, UTF-16 text or an XML property list into a dictionary, or returns null and fills an
 * error for malformed input. The lookup tests point platform::Bundle at a temporary resources
 * folder, write .strings files there and read them back through NSLocalizedString and
 * NSLocalizedStringFromTable. The resources folder, the hand-set tables and the preferred
 * languages are process-wide state, so each test that changes them puts the previous value back at
 * its end.
 */
#include "platform/ui/LocalizedStrings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UITabBarItem.h"
#include "tests/platform/ui/ScreenTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace platform::ui;

namespace {

// An empty fixture: all setup and teardown come from tvapp::test::ScreenTest.
class LocalizedStringsTest : public tvapp::test::ScreenTest {};

TEST_F(LocalizedStringsTest, ParsesTheTextForm) {
    platform::ErrorRef error;
    auto d = LocalizedStrings::parse(
        "/* Network */\n"
        "\"Network connection failed!\" = \"网络连接失败!\";\n"
        "// a line comment\n"
        "\"Quote \\\"in\\\" key\" = \"line\\nbreak\\ttab \\\\ back\";\n"
        "\"Escaped\" = \"\\U7f51\\u7edc \\ud83d\\ude00\";\n"
        "bare_key = bare.value;\n"
        "\"Self\";\n",
        &error);
    ASSERT_TRUE(d) << error->localizedDescription();
    EXPECT_EQ(d->get("Network connection failed!").str(), "网络连接失败!");
    EXPECT_EQ(d->get("Quote \"in\" key").str(), "line\nbreak\ttab \\ back");
    EXPECT_EQ(d->get("Escaped").str(), "网络 😀");
    // Unquoted tokens may contain dots and underscores.
    EXPECT_EQ(d->get("bare_key").str(), "bare.value");
    // A quoted key followed directly by a semicolon maps to itself.
    EXPECT_EQ(d->get("Self").str(), "Self");
}

TEST_F(LocalizedStringsTest, ParsesUtf16AndPropertyLists) {
    std::u16string text = u"\"OK\" = \"确定\";";
    // FF FE is the UTF-16 little-endian byte order mark, and the loop writes each code unit low
    // byte first, so parse has to recognise the encoding from the mark alone.
    std::string le = "\xFF\xFE";
    for (char16_t c : text) {
        le += static_cast<char>(c & 0xFF);
        le += static_cast<char>(c >> 8);
    }
    // No error pointer is passed here; parse accepts the call without one.
    auto d = LocalizedStrings::parse(le);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->get("OK").str(), "确定");

    // Input starting with an XML declaration is read as a property list whose dict holds key and
    // string pairs.
    auto plist = LocalizedStrings::parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Back</key><string>返回</string>"
        "</dict></plist>");
    ASSERT_TRUE(plist);
    EXPECT_EQ(plist->get("Back").str(), "返回");
}

TEST_F(LocalizedStringsTest, MalformedTextIsAnErrorNotACrash) {
    for (const char* bad : {"\"a\" = \"b\"", "\"a\" \"b\";", "\"unterminated = \"x\";", "\"a\" = ;", "{ \"a\" = \"b\";",
                            "\"bad escape\" = \"\\u12\";"}) {
        platform::ErrorRef error;
        EXPECT_FALSE(LocalizedStrings::parse(bad, &error)) << bad;
        ASSERT_TRUE(error) << bad;
        // Every syntax error carries this same code, whatever the fault.
        EXPECT_EQ(error->code(), 3840);
    }
    platform::ErrorRef error;
    // The byte 0xFF can never occur in UTF-8, so text with invalid bytes is rejected too.
    EXPECT_FALSE(LocalizedStrings::parse("\"a\" = \"\xff\";", &error));
    // A byte order mark followed by one odd byte is not whole UTF-16 and fails as well.
    EXPECT_FALSE(LocalizedStrings::parse("\xFF\xFE\x41", &error));
}

TEST_F(LocalizedStringsTest, LooksUpTheBundleTableAndFallsBackToTheKey) {
    // Lays out a resources folder: Localizable.strings at the top, Share.strings only inside
    // zh-Hans.lproj, and Broken.strings cut off before its value.
    std::string dir = tvapp::test::makeTempDir("strings");
    std::filesystem::create_directories(dir + "/zh-Hans.lproj");
    std::ofstream(dir + "/Localizable.strings") << "\"Sending...\" = \"发送中...\";\n";
    std::ofstream(dir + "/zh-Hans.lproj/Share.strings") << "\"Share\" = \"分享\";\n";
    std::ofstream(dir + "/Broken.strings") << "\"Share\" = ";
    // The resources folder is global, so the old one is saved here and restored at the end for
    // later tests.
    std::string previous = platform::Bundle::resourcesDirectory();
    platform::Bundle::setResourcesDirectory(dir);

    EXPECT_EQ(NSLocalizedString("Sending...", "status"), "发送中...");
    // A key missing from the table comes back unchanged as the text.
    EXPECT_EQ(NSLocalizedString("Sent fail!"), "Sent fail!");
    // Share.strings exists only in zh-Hans.lproj, and the lookup still finds it there.
    EXPECT_EQ(NSLocalizedStringFromTable("Share", "Share"), "分享");
    // A table with no file falls back to the key instead of failing.
    EXPECT_EQ(NSLocalizedStringFromTable("Share", "Missing"), "Share");
    // A table whose file fails to parse also falls back to the key.
    EXPECT_EQ(NSLocalizedStringFromTable("Share", "Broken"), "Share");

    // A table set by hand wins until it is dropped.
    LocalizedStrings::setTable("Localizable", platform::Dictionary::of({{"Sending...", "Envoi..."}}));
    EXPECT_EQ(NSLocalizedString("Sending..."), "Envoi...");
    // Passing null drops the hand-set table, and the lookup reads the file again.
    LocalizedStrings::setTable("Localizable", nullptr);
    EXPECT_EQ(NSLocalizedString("Sending..."), "发送中...");

    platform::Bundle::setResourcesDirectory(previous);
}

}  // namespace

namespace {

TEST_F(LocalizedStringsTest, ThePreferredLanguageChoosesTheStringsFolder) {
    // A bundle with both folders: each language reads its own; a language the bundle lacks
    // falls back in the usual order. The platform's own texts follow the same setting.
    std::string dir = tvapp::test::makeTempDir("languages");
    std::filesystem::create_directories(dir + "/zh-Hans.lproj");
    std::filesystem::create_directories(dir + "/en.lproj");
    std::ofstream(dir + "/zh-Hans.lproj/Localizable.strings") << "\"Send\" = \"发送\";\n";
    // This file holds only a comment, so it parses to an empty table and every en lookup returns
    // its key.
    std::ofstream(dir + "/en.lproj/Localizable.strings") << "/* the keys are the English texts */\n";
    std::string previous = platform::Bundle::resourcesDirectory();
    platform::Bundle::setResourcesDirectory(dir);
    // Each case lists the expected app string and the two system titles; zh_CN matches the zh-Hans
    // folder, and fr, which has no folder, takes the app string from zh-Hans but the system titles
    // in English.
    const struct {
        const char* language;
        const char* send;
        const char* done;
        const char* more;
    } cases[] = {{"zh-Hans", "发送", "完成", "更多"},
                 {"zh_CN", "发送", "完成", "更多"},
                 {"en", "Send", "Done", "More"},
                 {"fr", "发送", "Done", "More"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Each pass replaces the whole preferred list with a single language.
        LocalizedStrings::setPreferredLanguages({c.language});
        EXPECT_EQ(NSLocalizedString("Send"), c.send);
        EXPECT_EQ(systemItemTitle(UIBarButtonSystemItemDone), c.done);
        EXPECT_EQ(UITabBarItem::createWithSystemItem(UITabBarSystemItemMore, 0)->title(), c.more);
    }
    // An empty list clears the preference so later tests start from the default.
    LocalizedStrings::setPreferredLanguages({});
    platform::Bundle::setResourcesDirectory(previous);
}

}  // namespace
