// The microblogs' class sides as their traits describe them: each service's title and share
// types, the login caption over its own web-domain setting, and the login rows from its own
// account settings (the follow switch labelled with the screen name, Twitter's with the account
// itself and its user-name row typed as a user name; Plurk without a caption or a follow row).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/sns/sharing/forms/ShareFormFieldSettings.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"
#include "tests/src/sns/services/ServiceSharerFixture.h"

namespace sns::services {
namespace {

using sharing::ShareFormFieldTypePassword;
using sharing::ShareFormFieldTypeSwitch;
using sharing::ShareFormFieldTypeText;
using sharing::ShareFormFieldTypeUsername;

struct Row {
    std::string label;
    std::string key;
    int type = 0;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.label << " (" << row.key << ", " << row.type << ")"; }

class MicroblogClassTest : public test::ServiceSharerFixture {};

TEST_F(MicroblogClassTest, EachServiceTakesItsCaptionAndFollowRowFromItsOwnSettings) {
    const Row username{"Username", "username", ShareFormFieldTypeUsername};
    const Row password{"Password", "password", ShareFormFieldTypePassword};
    const struct {
        const char* name;
        std::string title;
        bool userInfo;
        std::vector<std::pair<std::string, std::string>> settings;
        std::optional<std::string> caption;
        std::vector<Row> rows;
    } cases[] = {
        {"ShareSinaWeibo",
         "新浪微博",
         true,
         {{"sinaWeiboWebDomain", "weibo.example"}, {"sinaWeiboUserID", "1001"}, {"sinaWeiboScreenname", "tv_sina"}},
         "Create a free account at weibo.example",
         {{"Username", "username", ShareFormFieldTypeText},
          password,
          {"Follow tv_sina", "followMe", ShareFormFieldTypeSwitch}}},
        // The screen name's key is the service's own spelling; without a name the switch says "us".
        {"ShareNetEaseWeibo",
         "网易微博",
         true,
         {{"netEaseWeiboWebDomain", "t.163.example"},
          {"netEaseWeiboUserID", "2002"},
          {"netEaseaWeiboScreenname", ""},
          {"netEaseWeiboScreenname", "not-this-key"}},
         "Create a free account at t.163.example",
         {{"Username", "username", ShareFormFieldTypeText},
          password,
          {"Follow us", "followMe", ShareFormFieldTypeSwitch}}},
        {"ShareNetEaseWeibo",
         "网易微博",
         true,
         {{"netEaseWeiboWebDomain", "t.163.example"},
          {"netEaseWeiboUserID", "2002"},
          {"netEaseaWeiboScreenname", "tv_163"}},
         "Create a free account at t.163.example",
         {{"Username", "username", ShareFormFieldTypeText},
          password,
          {"Follow tv_163", "followMe", ShareFormFieldTypeSwitch}}},
        {"ShareTwitter",
         "Twitter",
         true,
         {{"twitterWebDomain", "twitter.example"}, {"twitterUsername", "tv_bird"}},
         "Create a free account at twitter.example",
         {username, password, {"Follow tv_bird", "followMe", ShareFormFieldTypeSwitch}}},
        {"ShareTwitter",
         "Twitter",
         true,
         {{"twitterWebDomain", "twitter.example"}, {"twitterUsername", ""}},
         "Create a free account at twitter.example",
         {username, password}},
        {"SharePlurk", "Plurk", false, {}, std::nullopt, {username, password}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.rows.size() > 2 ? c.rows.back().label : "no follow"));
        configurator->values.clear();
        for (const auto& [key, value] : c.settings) configurator->values[key] = platform::Value(value);
        const auto described = sharing::SharerClass::named(c.name);
        ASSERT_TRUE(described);
        EXPECT_EQ(described->sharerTitle(), c.title);
        EXPECT_TRUE(described->canShareURL() && described->canShareText() && described->canShareImage());
        EXPECT_EQ(described->canGetUserInfo(), c.userInfo);
        EXPECT_EQ(described->authorizationFormCaption(), c.caption);
        std::vector<Row> rows;
        for (const auto& field : described->authorizationFormFields())
            rows.push_back({field->label(), field->key(), field->type()});
        EXPECT_EQ(rows, c.rows);
    }
}

}  // namespace
}  // namespace sns::services
