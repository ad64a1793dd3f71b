// The Sina microblog sharer against a loopback service that verifies every signature, links
// shortened by the fixture backend's short-URL route (in-process): the web login and the xAuth
// login with its follow switch (once per login, never without an account), the posts an item
// makes (status, picture with "pic" and "status", profile picture with "image" only, the second
// status an upload reply's "<url>" asks for) and the badge of a bound account. No log line holds
// a password, a token or a secret.
#include "src/sns/services/sina/ShareSinaWeibo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UISwitch.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextView.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "src/sns/sharing/forms/ShareFormFieldCell.h"
#include "tests/src/sns/services/MicroblogSharerFixture.h"
#include "tests/support/providers/MicroblogTestProvider.h"

namespace sns::services::sina {
namespace {

using platform::Value;
using sharing::ShareCenter;
using sharing::ShareItem;
using tvapp::test::MicroblogTestProvider;

// Drives the "ShareSinaWeibo" sharer against a microblog test provider that checks every
// signature, with links shortened by the backend's "/sina" route. SetUp writes the sinaWeibo keys,
// the xAuth account and the OAuth pages, and points the fixture's canaries at those of the
// service's legs. With UseXAuth set to 0 the web login runs; the xAuth test turns it on and fills
// the plain login form through logIn. Posts are checked through the service's recorded calls, and
// OAuth steps through legRequests. Looped cases log out, clear outcomes or record the call count
// first, so each one compares only its own calls.
constexpr const char* kSinaAccount = "2718281828";
constexpr const char* kSinaUser = "viewer@example.org";
// The password holds "&" and "=", which must be escaped in the form body for the xAuth login to
// succeed.
constexpr const char* kSinaPassword = "pw-5tG&x=1";
// The follow call for the configured account. It sorts before "/statuses/update.json", which is
// the order the xAuth cases expect.
const std::string kFollowPath = std::string("/friendships/create/") + kSinaAccount + ".json";

class ShareSinaWeiboTest : public services::test::MicroblogSharerFixture {
protected:
    ShareSinaWeiboTest() : MicroblogSharerFixture("ShareSinaWeibo") {}

    void SetUp() override {
        MicroblogSharerFixture::SetUp();
        // Each key is stored with the "sinaWeibo" prefix, as the test below shows by setting
        // "sinaWeiboUseXAuth" and "sinaWeiboUserID" directly.
        setKeys("sinaWeibo", {{"ApiURL", Value(service.baseUrl())},
                              {"WebDomain", Value("weibo.example")},
                              {"ConsumerKey", Value(service.options().consumerKey)},
                              {"ConsumerSecret", Value(service.options().consumerSecret)},
                              {"CallbackUrl", Value(service.legs().url("/oauth/callback"))},
                              {"UseXAuth", Value(0)},
                              {"UserID", Value(kSinaAccount)},
                              {"Screenname", Value("tvapp_demo")},
                              {"ShortURLBase", Value(backendUrl("/sina"))}});
        // The account and password that the xAuth leg accepts; any other password is refused.
        service.legs().setXAuthAccount(kSinaUser, kSinaPassword);
        loadPagesOverHttp();
        canaries = &service.legs().canaries();
    }
    // Hands the fixture a token pair that this service accepts, for tests that start already
    // logged in.
    std::pair<std::string, std::string> issueAccessToken() override { return service.issueAccessToken(); }

    // The login form (a plain form, not the large text one).
    static std::shared_ptr<sharing::ShareFormController> shownLogin() {
        auto form = shownOnTop<sharing::ShareFormController>();
        // The large text form is also a ShareFormController, so it has to be excluded to find the
        // login form.
        return form && !std::dynamic_pointer_cast<sharing::ShareFormControllerLargeTextField>(form) ? form : nullptr;
    }
    std::vector<std::string> pathsCalled() const {
        std::vector<std::string> paths;
        for (const auto& call : service.calls()) paths.push_back(call.path);
        return paths;
    }
    size_t legRequests(const std::string& path) {
        size_t count = 0;
        // Counts the requests that reached the OAuth legs' server on this path.
        for (const auto& request : service.legs().server().requests()) count += request.path() == path ? 1 : 0;
        return count;
    }
    // Fills the login form and presses its button.
    void logIn(sharing::ShareFormController& login, const std::string& password) {
        // The rows are the username at index 0 and the password at index 1, then the follow switch
        // when an account is named.
        ASSERT_TRUE(platform::ui::Automation::typeText(cell(login, 0)->textField(), kSinaUser));
        ASSERT_TRUE(platform::ui::Automation::typeText(cell(login, 1)->textField(), password));
        ASSERT_TRUE(login.navigationItem()->rightBarButtonItem()->sendAction());
    }

    MicroblogTestProvider service{MicroblogTestProvider::sinaOptions(kSinaAccount)};
};

TEST_F(ShareSinaWeiboTest, TheWebLoginResumesTheShareOfAShortenedLink) {
    auto sharer = sharing::Sharer::shareItem(
        "ShareSinaWeibo", ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/news/7?a=b"), "大桥通车"));
    ASSERT_TRUE(sharer);
    // Also stops on "auth NO", so a refused login fails the check below quickly instead of timing
    // out.
    waitFor([&] { return shownTextForm() != nullptr || outcomes.has("auth NO"); }, "the form after the login");
    EXPECT_EQ(outcomes.all, std::vector<std::string>{"auth YES"});
    EXPECT_EQ(legRequests("/oauth/request_token"), 1u);
    EXPECT_EQ(legRequests("/oauth/access_token"), 1u);
    const std::string text = shownTextForm()->textView()->text();
    EXPECT_EQ(text.rfind("大桥通车 http://t.cn/", 0), 0u) << text;
    EXPECT_EQ(shownTextForm()->maxTextLength(), 140u);

    shownTextForm()->save();
    waitFor([&] { return outcomes.has("finished") || outcomes.has("failed"); }, "the post");
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"auth YES", "started", "finished"}));
    // The web login never follows the account; only xAuth offers the switch.
    EXPECT_EQ(pathsCalled(), std::vector<std::string>{"/statuses/update.json"}) << "no follow without xAuth";
    EXPECT_EQ(service.calls().back().fields.at("status"), text);
}

TEST_F(ShareSinaWeiboTest, TheXAuthLoginFollowsOnceWhenAnAccountIsNamedAndShowsTheRefusal) {
    const struct {
        const char* name;
        std::string account;
        std::string password;
        std::vector<std::string> rows;
        std::vector<std::string> paths;  // the calls after the first send; empty: the login fails
    } cases[] = {
        {"an account to follow",
         kSinaAccount,
         kSinaPassword,
         {"Username", "Password", "Follow tvapp_demo"},
         {kFollowPath, "/statuses/update.json"}},  // in text order
        {"no account", "", kSinaPassword, {"Username", "Password"}, {"/statuses/update.json"}},
        {"a wrong password", kSinaAccount, "pw-wrong", {"Username", "Password", "Follow tvapp_demo"}, {}},
    };
    // Switches to xAuth for every case, so the plain login form is shown instead of the web page.
    configurator->values["sinaWeiboUseXAuth"] = Value(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty account removes the Follow row and the follow call.
        configurator->values["sinaWeiboUserID"] = Value(c.account);
        // Logs out so each case meets the login form again.
        sharing::SharerClass::named("ShareSinaWeibo")->logout();
        const size_t callsBefore = service.calls().size();
        auto sharer = std::dynamic_pointer_cast<ShareSinaWeibo>(
            sharing::Sharer::shareItem("ShareSinaWeibo", ShareItem::text(std::string("今晚 ") + c.name)));
        ASSERT_TRUE(sharer);
        waitFor([&] { return shownLogin() != nullptr; }, "the login form");
        auto login = shownLogin();
        std::vector<std::string> labels;
        for (const auto& row : login->sections().at(0).rows) labels.push_back(row->label());
        EXPECT_EQ(labels, c.rows);
        EXPECT_EQ(login->sections().at(0).footer, "Create a free account at weibo.example");
        if (c.rows.size() == 3) EXPECT_TRUE(cell(*login, 2)->toggle()->isOn()) << "the follow switch starts on";
        logIn(*login, c.password);

        if (c.paths.empty()) {
            waitFor([&] { return !alerts().empty(); }, "the refusal");
            EXPECT_EQ(alerts(), std::vector<std::string>{"Access Error: invalid user or password"});
            // A refusal ends nothing: no "auth NO" is reported, and the same form stays on screen.
            EXPECT_TRUE(outcomes.all.empty()) << "no end of the authorisation: the form stays for another try";
            EXPECT_EQ(shownLogin(), login);
            EXPECT_FALSE(sharer->isAuthorized());
        } else {
            waitFor([&] { return shownTextForm() != nullptr || !alerts().empty(); }, "the form after the login");
            EXPECT_EQ(outcomes.all, std::vector<std::string>{"auth YES"});
            // xAuth exchanges the password directly, so the request-token leg is never called.
            EXPECT_EQ(legRequests("/oauth/request_token"), 0u) << "xAuth has no request token";
            shownTextForm()->save();
            waitFor(
                [&] {
                    return (outcomes.has("finished") || outcomes.has("failed")) &&
                           service.calls().size() >= callsBefore + c.paths.size();
                },
                "the post");
            std::vector<std::string> paths;
            for (size_t i = callsBefore; i < service.calls().size(); ++i) paths.push_back(service.calls()[i].path);
            // The follow and the post go out together; either may arrive first.
            std::sort(paths.begin(), paths.end());
            EXPECT_EQ(paths, c.paths);
            // The follow choice is cleared from the item once it has been sent, so it cannot be
            // sent again.
            EXPECT_FALSE(sharer->item()->customValueForKey("followMe")) << "cleared once sent";
            // Another send of the same login follows no more.
            outcomes.all.clear();
            ASSERT_TRUE(sharer->send());
            waitFor([&] { return outcomes.has("finished") || outcomes.has("failed"); }, "the second post");
            EXPECT_EQ(service.calls().back().path, "/statuses/update.json");
            size_t follows = 0;
            for (size_t i = callsBefore; i < service.calls().size(); ++i)
                follows += service.calls()[i].path == kFollowPath ? 1 : 0;
            // Counted over the whole case, so the follow happened exactly once when an account was
            // named, and never otherwise.
            EXPECT_EQ(follows, c.account.empty() ? 0u : 1u);
        }
        // Neither the login nor the later sends leave the password among the stored auth values.
        EXPECT_FALSE(ShareCenter::getAuthValueForKey("password", "ShareSinaWeibo")) << "the password is never kept";
        closeAll();
    }
}

TEST_F(ShareSinaWeiboTest, APostCarriesWhatTheItemHoldsAndAnUploadLinkMakesASecondStatus) {
    const std::string kPicHeader =
        "Content-Disposition: form-data; name=\"pic\"; filename=\"upload.jpg\"\r\n"
        "Content-Type: image/jpg";
    enum class Item { Text, Image, TextWithImage, ProfileImage };
    const struct {
        const char* name;
        Item item;
        std::string uploadReply;  // "" for the default; "fail" for a refusal
        std::vector<std::string> paths;
        std::vector<std::string> parts;  // of the first call
        std::vector<std::string> outcome;
        std::string lastStatus;
    } cases[] = {
        {"text", Item::Text, "", {"/statuses/update.json"}, {}, {"started", "finished"}, "晚报"},
        {"image", Item::Image, "", {"/statuses/upload.json"}, {"pic", "status"}, {"started", "finished"}, "晚报"},
        {"text with an image",
         Item::TextWithImage,
         "",
         {"/statuses/upload.json"},
         {"pic", "status"},
         {"started", "finished"},
         "晚报"},
        {"profile picture",
         Item::ProfileImage,
         "",
         {"/account/update_profile_image.json"},
         {"image"},
         {"started", "finished"},
         ""},
        {"upload naming its page",
         Item::Image,
         R"({"id":3,"text":"<URL>http://t.cn/p9Q</Url>"})",
         {"/statuses/upload.json", "/statuses/update.json"},
         {"pic", "status"},
         {"started", "finished", "finished"},
         "晚报 http://t.cn/p9Q"},
        {"upload reply without </url>",
         Item::Image,
         R"({"id":4,"text":"<url>http://t.cn/p9Q"})",
         {"/statuses/upload.json"},
         {"pic", "status"},
         {"started", "finished"},
         "晚报"},
        {"upload refused",
         Item::Image,
         "fail",
         {"/statuses/upload.json"},
         {"pic", "status"},
         {"started", "failed"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "fail" gets a 400 with the default body. An empty reply gets a 200 with {"id":2}, which
        // names no page, so no second status follows.
        service.setReply("/statuses/upload.json", c.uploadReply == "fail" ? 400 : 200,
                         c.uploadReply.empty() || c.uploadReply == "fail" ? R"({"id":2})" : c.uploadReply);
        const size_t before = service.calls().size();
        const auto picture = platform::ui::UIImage::imageNamed("news.png");
        auto item = c.item == Item::Text || c.item == Item::TextWithImage ? ShareItem::text(std::string("晚报"))
                                                                          : ShareItem::image(picture, "晚报");
        if (c.item == Item::TextWithImage) item->setImage(picture);
        // This custom value makes the post a profile picture update with only an "image" part and
        // no status, so lastStatus stays empty and is not checked.
        if (c.item == Item::ProfileImage) item->setCustomValue(std::string("1"), kMicroblogProfileUpdateKey);
        auto sharer = readySharer<ShareSinaWeibo>(item, "晚报");
        ASSERT_TRUE(sharer->isAuthorized());
        ASSERT_TRUE(sharer->send());
        waitFor(
            [&] {
                return service.calls().size() >= before + c.paths.size() && outcomes.all.size() >= c.outcome.size();
            },
            "the calls");
        // Keeps time moving for 0.2 seconds, so a late extra call or report would still show up in
        // the checks below.
        pumpMovingClock([] { return false; }, 0.2);  // nothing more follows
        EXPECT_EQ(outcomes.all, c.outcome);
        std::vector<std::string> paths;
        for (size_t i = before; i < service.calls().size(); ++i) paths.push_back(service.calls()[i].path);
        ASSERT_EQ(paths, c.paths);
        const auto first = service.calls()[before];
        EXPECT_EQ(first.partNames, c.parts);
        if (!c.parts.empty())
            EXPECT_EQ(first.contentType, std::string("multipart/form-data; boundary=") + kMicroblogBoundary);
        if (c.parts.size() == 2) {
            EXPECT_EQ(first.partHeaders.at("pic"), kPicHeader);
            EXPECT_EQ(first.fields.at("status"), "晚报");
            // Every JPEG starts with the bytes FF D8, so the picture was sent as a JPEG.
            EXPECT_EQ(first.fields.at("pic").substr(0, 2), "\xFF\xD8") << "a JPEG";
        }
        if (!c.lastStatus.empty()) EXPECT_EQ(service.calls().back().fields.at("status"), c.lastStatus);
        outcomes.all.clear();
    }
}

TEST_F(ShareSinaWeiboTest, ABoundAccountBrightensTheLargeTextFormsFirstBadgeUntilLogout) {
    auto& defaults = *platform::UserDefaults::standardUserDefaults();
    // Stored once before the loop; the check after it shows that logging out removes it.
    defaults.setObject(kShareSinaWeiboUserInfo, Value("someone"));
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "bound" : "logged out");
        if (bound) storeLogin();
        else ShareCenter::logoutOfService("ShareSinaWeibo");
        auto sharer = sharing::Sharer::create("ShareSinaWeibo");
        auto form = sharing::ShareCustomFormControllerLargeTextField::create(sharer);
        form->setMaxTextLength(140);
        sharer->pushViewController(form, false);
        ShareCenter::currentHelper()->showViewController(sharer);
        waitFor([&] { return form->sinaweiboImageview() != nullptr; }, "the badges");
        ASSERT_TRUE(form->sinaweiboImageview());
        // Full alpha marks a bound account; 0.2 marks an unbound one.
        EXPECT_EQ(form->sinaweiboImageview()->alpha(), bound ? 1.0 : 0.2);
        settleScreens();
    }
    EXPECT_FALSE(defaults.objectForKey(kShareSinaWeiboUserInfo).present());
    // After logout no access key remains for the service.
    EXPECT_FALSE(ShareCenter::getAuthValueForKey("accessKey", "ShareSinaWeibo"));
}

}  // namespace
}  // namespace sns::services::sina
