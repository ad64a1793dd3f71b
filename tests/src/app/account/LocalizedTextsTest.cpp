// The Chinese strings table against the keys the application looks up, gathered from its
// sources, and the settings screen shown in Chinese.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UITableViewCell.h"
#include "src/app/account/BindingCell.h"
#include "src/app/account/SettingRootViewController.h"
#include "src/common/ext/TableView.h"
#include "tests/src/app/account/AccountScreensFixture.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::LocalizedStrings;

// Reads the file as bytes; a file that cannot be opened gives an empty string.
std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The string literal starting at text[at] (a '"'), with its escapes undone; `at` moves past it.
std::string takeLiteral(const std::string& text, size_t& at) {
    // A backslash is dropped and the next character kept as it is, so an escaped quote gives a
    // quote but \n gives the letter n. For the text "a\"b" at 0 the value is a"b, and at ends one
    // past the closing quote, or one past the end when nothing closes it.
    std::string value;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) ++at;
        value += text[at];
    }
    ++at;
    return value;
}

// The cast keeps std::isalnum defined for bytes above 127, such as those of UTF-8 text, which
// plain char may hold as negative.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The sources of the application: src/ and programs/.
std::vector<std::string> applicationSources() {
    // Only .cpp and .h files count; the listing order does not matter because every result ends up
    // in a set or a map.
    std::vector<std::string> texts;
    for (const char* folder : {"src", "programs"})
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(tvapp::test::sourceDir()) / folder))
            if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h")
                texts.push_back(readWhole(entry.path()));
    return texts;
}

// Named text constants: `kName = "text"`.
std::map<std::string, std::string> textConstants(const std::vector<std::string>& sources) {
    std::map<std::string, std::string> constants;
    for (const auto& text : sources) {
        // Matches a name after a single space, then optional spaces, '=', optional spaces and a
        // quote: const char* kSave = "Save"; gives kSave → Save, while a tab before the name or a
        // brace initialiser is not seen. emplace keeps the first value when two files define the
        // same name.
        for (size_t at = text.find(" k"); at != std::string::npos; at = text.find(" k", at + 1)) {
            size_t end = at + 1;
            while (end < text.size() && isWordChar(text[end])) ++end;
            const std::string name = text.substr(at + 1, end - at - 1);
            size_t next = text.find_first_not_of(' ', end);
            if (next == std::string::npos || text[next] != '=') continue;
            next = text.find_first_not_of(' ', next + 1);
            if (next != std::string::npos && text[next] == '"') constants.emplace(name, takeLiteral(text, next));
        }
    }
    return constants;
}

struct LookupKeys {
    std::set<std::string> keys;
    // keys holds the texts the table must contain; unresolved holds argument texts in which
    // nothing could be found.
    std::vector<std::string> unresolved;  // arguments naming no literal and no constant
};

// One call's key argument: its text (literals emptied) and the literals in it.
struct LookupArgument {
    std::string text;
    std::vector<std::string> literals;
};

// The key argument of the lookup call whose name starts at text[at] (up to its closing
// parenthesis, or its first comma for the table form); none when no call starts there.
std::optional<LookupArgument> lookupArgument(const std::string& text, size_t at) {
    // 17 and 26 are the lengths of NSLocalizedString and NSLocalizedStringFromTable; after the
    // name only spaces may come before the '('.
    const bool fromTable = text.compare(at, 26, "NSLocalizedStringFromTable") == 0;
    size_t p = text.find_first_not_of(' ', at + (fromTable ? 26 : 17));
    if (p == std::string::npos || text[p] != '(') return std::nullopt;
    LookupArgument argument;
    // Depth counts parentheses outside literals; the call's own closing one brings it to 0 and is
    // left out of text. Literals are taken whole, so parentheses and commas inside them are not
    // counted.
    int depth = 1;
    for (++p; p < text.size() && depth > 0;) {
        const char c = text[p];
        if (c == '"') {
            argument.literals.push_back(takeLiteral(text, p));
            argument.text += "\"\"";
            continue;
        }
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (depth > 0) argument.text += c;
        ++p;
        // For the table form only the first argument is the key:
        // NSLocalizedStringFromTable(kWrite, nil, "") stops at the first comma with text "kWrite,"
        // and no literal. The plain form keeps every literal inside its parentheses.
        if (fromTable && depth == 1 && c == ',') break;
    }
    return argument;
}

// The values of the named constants ("k...") the argument mentions; how many it named.
size_t addNamedConstants(LookupArgument& argument, const std::map<std::string, std::string>& constants) {
    size_t names = 0;
    const std::string& a = argument.text;
    for (size_t k = 0; k < a.size(); ++k) {
        // Only a 'k' that starts a word is tried, and only words found in constants are added; the
        // text "kWrite," yields the word kWrite.
        if (a[k] != 'k' || (k > 0 && isWordChar(a[k - 1]))) continue;
        size_t end = k;
        while (end < a.size() && isWordChar(a[end])) ++end;
        if (auto constant = constants.find(a.substr(k, end - k)); constant != constants.end()) {
            argument.literals.push_back(constant->second);
            ++names;
        }
    }
    return names;
}

// The key argument of each call of the lookup: the literals in it and the constants it names.
LookupKeys gatherLookupKeys() {
    // Constants are gathered from all sources before any call is read, so a name defined in one
    // file resolves in another.
    const std::vector<std::string> sources = applicationSources();
    const std::map<std::string, std::string> constants = textConstants(sources);
    LookupKeys found;
    for (const auto& text : sources) {
        for (size_t at = text.find("NSLocalizedString"); at != std::string::npos;
             at = text.find("NSLocalizedString", at + 1)) {
            std::optional<LookupArgument> argument = lookupArgument(text, at);
            // The lookup's own declaration names no key.
            if (!argument || argument->text.find("std::string_view key") != std::string::npos) continue;
            const size_t names = addNamedConstants(*argument, constants);
            // An argument whose only literal is empty is not unresolved, yet it adds no key, since
            // empty keys are skipped below.
            if (argument->literals.empty() && names == 0) found.unresolved.push_back(argument->text);
            for (auto& key : argument->literals)
                if (!key.empty()) found.keys.insert(std::move(key));
        }
    }
    return found;
}

TEST(LocalizedTextsTest, EveryKeyTheApplicationLooksUpHasAChineseEntryAndNoEntryIsUnused) {
    // Both directions are checked: every gathered key needs a non-empty Chinese string, and every
    // table key must have been gathered.
    const LookupKeys gathered = gatherLookupKeys();
    EXPECT_TRUE(gathered.unresolved.empty()) << "a lookup whose key the sources do not show: "
                                             << (gathered.unresolved.empty() ? "" : gathered.unresolved.front());
    // The gathering sees literals, constants and the table form.
    for (const char* key : {"Setting", "Aadded OK!", "This city has been added!", "Signup fail", "Write"})
        EXPECT_TRUE(gathered.keys.count(key)) << key;

    const fs::path table = fs::path(tvapp::test::sourceDir()) / "resources/zh-Hans.lproj/Localizable.strings";
    platform::ErrorRef error;
    // A parse failure stops the test, with the parser's description when it gave one.
    platform::DictRef chinese = LocalizedStrings::parse(readWhole(table), &error);
    ASSERT_TRUE(chinese) << (error ? error->localizedDescription() : "");
    for (const auto& key : gathered.keys) {
        const platform::Value* entry = chinese->find(key);
        EXPECT_TRUE(entry && entry->isString() && !entry->str().empty()) << "no Chinese text for \"" << key << "\"";
    }
    for (const auto& key : chinese->keys())
        EXPECT_TRUE(gathered.keys.count(key)) << "\"" << key << "\" is in the table but never looked up";
}

// The preferred language is set after the base setup and cleared before the base TearDown, so the
// other tests keep the default lookup.
class ChineseSettingsTest : public app::account::test::AccountScreensFixture {
protected:
    void SetUp() override {
        AccountScreensFixture::SetUp();
        LocalizedStrings::setPreferredLanguages({"zh-Hans"});
    }
    void TearDown() override {
        LocalizedStrings::setPreferredLanguages({});
        AccountScreensFixture::TearDown();
    }
};

TEST_F(ChineseSettingsTest, TheSettingsScreenShowsItsChineseTexts) {
    auto screen = present(app::account::SettingRootViewController::create());
    tvapp::test::pumpPending();
    auto table = screen->tableView();
    // Row 0 of the given section; section 1, the binding rows, is not read here. A missing cell
    // gives "<no row>" so the failure shows it.
    auto text = [&](int section) {
        auto cell = table->cellForRowAtIndexPath(platform::ui::NSIndexPath::indexPathForRow(0, section));
        return cell ? cell->textLabel()->text() : "<no row>";
    };
    EXPECT_EQ(screen->title(), "设置");
    EXPECT_EQ(screen->titleForHeaderInSection(*table, 0), "账号");
    EXPECT_EQ(screen->titleForHeaderInSection(*table, 1), "绑定其他平台");
    EXPECT_EQ(text(0), "尚未登录");
    EXPECT_EQ(text(2), "清除缓存");
    EXPECT_EQ(text(3), "意见反馈");
    auto login = std::dynamic_pointer_cast<platform::ui::UIButton>(screen->loginButton());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->titleForState(platform::ui::UIControlStateNormal), std::optional<std::string>("登录"));
}

TEST_F(ChineseSettingsTest, ABoundAccountRowUnbindsWhileTheAccountRowLogsOut) {
    // A cell made on its own, outside any screen, is enough to read the titles its binding state
    // sets.
    auto cell = app::account::BindingCell::create();
    auto title = [&] {
        auto button = std::dynamic_pointer_cast<platform::ui::UIButton>(cell->accessoryView());
        return button ? button->titleForState(platform::ui::UIControlStateNormal).value_or("") : "<no button>";
    };
    cell->setBinding(true);
    EXPECT_EQ(title(), "解除绑定");
    cell->setBinding(false);
    EXPECT_EQ(title(), "绑定");
    // In English the bound row's button reads Logout, yet in Chinese it must differ from the
    // Logout key's 退出登录.
    EXPECT_EQ(platform::ui::NSLocalizedString("Logout"), "退出登录") << "the application's own logout";
}

}  // namespace
