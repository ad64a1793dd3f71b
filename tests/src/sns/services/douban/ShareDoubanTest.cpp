// The status sharer against a loopback service that verifies every signature, with links
// shortened by the fixture backend's provider routes (in-process): the authorise address, the
// link, text and image forms and their counter, the 140-character limit, the Atom entry (its
// body outside the signature, "]]>" surviving), the replies that ask for a new login or fail
// with the service's text, and the logout. No log line holds a token or a secret.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITextView.h"
#include "src/sns/services/douban/ShareDouban.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "tests/src/sns/services/MicroblogSharerFixture.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/providers/DoubanTestProvider.h"

namespace sns::services::douban {
namespace {

using sharing::ShareCenter;
using sharing::ShareItem;

class ShareDoubanTest : public services::test::MicroblogSharerFixture {
protected:
    // The base fixture is given this sharer's class name.
    ShareDoubanTest() : MicroblogSharerFixture("ShareDouban") {}

    void SetUp() override {
        MicroblogSharerFixture::SetUp();
        setKeys("douban", {{"URL", platform::Value(service.baseUrl())},
                           {"ConsumerKey", platform::Value(service.options().consumerKey)},
                           {"ConsumerSecret", platform::Value(service.options().consumerSecret)}});
        shortenThroughBackend("7081562349");
        // The canaries come from the provider's legs, so the log check covers the tokens and
        // secrets that the provider hands out.
        canaries = &service.legs().canaries();
    }
    // The token pair the fixture asks for comes from the provider itself, which issued it.
    std::pair<std::string, std::string> issueAccessToken() override { return service.issueAccessToken(); }

    std::shared_ptr<ShareDouban> newSharer(const sharing::ShareItemRef& item) {
        // dynamic_pointer_cast yields null if the registered class is not ShareDouban. The sharer
        // gets its item but sends nothing yet.
        auto sharer = std::dynamic_pointer_cast<ShareDouban>(sharing::SharerClass::named("ShareDouban")->create());
        sharer->setItem(item);
        return sharer;
    }
    std::shared_ptr<sharing::ShareFormControllerLargeTextField> shownForm() const {
        return shownOnSharer<sharing::ShareFormControllerLargeTextField>();
    }
    // Sends the status with a stored login and waits for the outcome, the reports so far forgotten.
    std::vector<std::string> sendStatus(const std::string& status, std::shared_ptr<ShareDouban>* sent = nullptr) {
        outcomes.clear();
        auto sharer = newSharer(ShareItem::text(status));
        sharer->item()->setCustomValue(status, "status");
        sharer->setShareDelegate(nullptr);  // the report alone: no progress box, no new login started
        EXPECT_TRUE(sharer->isAuthorized());
        EXPECT_TRUE(sharer->send());
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return outcomes.all.size() >= 2; }));
        if (sent) *sent = sharer;
        return outcomes.all;
    }

    tvapp::test::DoubanTestProvider service;
};

TEST_F(ShareDoubanTest, TheAuthorisePageNamesTheTokenAndTheEscapedCallbackEachWithP1) {
    const struct {
        const char* callback;
        // Worked rows: the token "rt 1+" is escaped to "rt%201%2B" and followed by p=1. An empty
        // callback leaves out oauth_callback. A callback is escaped whole, including its "?", "&"
        // and "=", and is followed by a second p=1.
        std::string expected;
    } cases[] = {
        {"", "/service/auth/authorize?oauth_token=rt%201%2B&p=1"},
        {"tvapp://douban/done?x=1&y",
         "/service/auth/"
         "authorize?oauth_token=rt%201%2B&p=1&oauth_callback=tvapp%3A%2F%2Fdouban%2Fdone%3Fx%3D1%26y&p=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callback);
        // The callback setting is changed before the sharer is made, per case.
        configurator->values["doubanCallbackUrl"] = platform::Value(c.callback);
        auto sharer = newSharer(ShareItem::text("t"));
        // Setting the request token directly builds the address without a token request to the
        // service.
        sharer->setRequestToken(sharing::oauth::OAuth1Token::create("rt 1+", platform::Secret("s")));
        EXPECT_EQ(sharer->authorizePageAddress(), service.baseUrl() + c.expected);
    }
}

// Offline the status holds the link as a person reads it: its escapes undone once.
TEST_F(ShareDoubanTest, ALinkIsShortenedOnlineAndGoesInUnescapedOffline) {
    const struct {
        // Offline the escapes are undone once: the percent-encoded bytes become 大桥, %20 a space,
        // %26 "&" and %3D "=". Online the text ends with the short link, and the item's link is
        // replaced by it.
        const char* name;
        bool online;
        std::string link;
        std::string shown;  // after the title; "" for a short link
    } cases[] = {
        {"online", true, "http://127.0.0.1/news/1?a=b&c=d", ""},
        {"online, escapes", true, "http://127.0.0.1/news/%E5%A4%A7%E6%A1%A5?q=a%20b", ""},
        {"offline", false, "http://127.0.0.1/news/1?a=b&c=d", "http://127.0.0.1/news/1?a=b&c=d"},
        {"offline, escapes", false, "http://127.0.0.1/news/%E5%A4%A7%E6%A1%A5?q=a%20b%26c%3D1",
         "http://127.0.0.1/news/大桥?q=a b&c=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing turns the network back on inside the loop, so the online rows must come before
        // the offline ones.
        if (!c.online) goOffline();
        storeLogin();
        auto link = platform::net::Url::parse(c.link);
        ASSERT_TRUE(link);
        auto sharer = sharing::Sharer::shareItem("ShareDouban", ShareItem::URL(link, "大桥通车"));
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return shownForm() != nullptr; }));
        const std::string text = shownForm()->textView()->text();
        if (c.online) {
            EXPECT_EQ(text.rfind("大桥通车: http://t.cn/", 0), 0u) << text;
            EXPECT_EQ(sharer->item()->url()->absoluteString(), text.substr(text.find("http://t.cn/")));
        } else {
            EXPECT_EQ(text, "大桥通车: " + c.shown);
        }
        EXPECT_EQ(shownForm()->maxTextLength(), 140u);
        // The form is closed and the pending work pumped, so the next case's pumpUntil sees a new
        // form.
        home->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
    }
}

TEST_F(ShareDoubanTest, AnImageCosts25AndAStatusOf140IsSentWhile141IsRefused) {
    storeLogin();
    auto image = sharing::Sharer::shareItem(
        "ShareDouban", ShareItem::image(platform::ui::UIImage::imageNamed("news.png"), std::string(100, 'a')));
    ASSERT_TRUE(shownForm());
    // The counter shows what remains: 140 − 100 title characters − 25 for the image = 15.
    EXPECT_EQ(shownForm()->counter()->text(), "Image + 15") << "140 - 100 - 25";
    home->dismissViewControllerAnimated(false);
    tvapp::test::pumpPending();

    // 139 ASCII characters and one CJK character make 140 characters but more than 140 UTF-8
    // bytes. The send passing shows that the limit counts characters.
    const std::string longest = std::string(139, 'x') + "字";
    EXPECT_EQ(sendStatus(longest), (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(service.statuses(), std::vector<std::string>{longest});
    // At 141 characters both validation and send refuse, and the provider receives nothing more.
    auto tooLong = newSharer(ShareItem::text(longest + "x"));
    tooLong->item()->setCustomValue(longest + "x", "status");
    EXPECT_FALSE(tooLong->validateItemAfterUserEdit());
    EXPECT_FALSE(tooLong->send());
    EXPECT_EQ(service.statuses().size(), 1u) << "nothing more sent";
}

TEST_F(ShareDoubanTest, TheAtomEntryIsSignedWithoutItsBodyAndCarriesAnyText) {
    storeLogin();
    // "]]>" would end a CDATA section. The provider must still get each text back exactly.
    for (const std::string status : {"a]]>b", "<b>&amp;</b> ]]>]]> 豆瓣"}) {
        SCOPED_TRACE(status);
        EXPECT_EQ(sendStatus(status), (std::vector<std::string>{"started", "finished"}));
        EXPECT_EQ(service.statuses().back(), status);
    }
    // gtest evaluates the streamed message only on failure, so front() is reached only when a
    // refusal exists.
    EXPECT_TRUE(service.refusals().empty()) << service.refusals().front();
}

TEST_F(ShareDoubanTest, RefusalsAskForANewLoginOrFailWithTheServicesText) {
    const struct {
        const char* name;
        int status;
        const char* body;
        const char* error;  // nullptr: a new login with the send pending
    } cases[] = {
        {"used nonce", 401, R"({"error":"Invalid / used nonce"})", nullptr},
        {"not authenticated", 401, R"({"error":"Could not authenticate with OAuth."})", nullptr},
        {"XML code 401", 403, "<?xml version='1.0'?><error><code>401</code><msg>expired</msg></error>", nullptr},
        {"JSON error", 400, R"({ "error" : "rate limit \"exceeded\"" })", "rate limit \"exceeded\""},
        {"scanned error", 400, R"(oops "error":"too long" oops)", "too long"},
        {"no error", 500, "<html>down</html>", "Unknown Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeLogin();
        // Forces the status and body of the provider's reply to the next status send.
        service.setSayingReply(c.status, c.body);
        std::shared_ptr<ShareDouban> sharer;
        EXPECT_EQ(sendStatus("hello", &sharer), (std::vector<std::string>{"started", "failed"}));
        ASSERT_TRUE(outcomes.lastError);
        if (c.error) {
            EXPECT_EQ(outcomes.lastError->domain(), "SinaWeibo");
            EXPECT_EQ(outcomes.lastError->code(), 2);
            EXPECT_EQ(outcomes.lastError->localizedDescription(), c.error);
            EXPECT_EQ(sharer->pendingAction(), sharing::SharePendingNone);
        } else {
            EXPECT_EQ(outcomes.lastError->localizedDescription(), "Could not authenticate you. Please relogin.");
            EXPECT_EQ(sharer->pendingAction(), sharing::SharePendingSend);
        }
        // A relogin case can leave an alert or a login screen open. Both are closed so the next
        // case starts clean.
        for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
    }
}

TEST_F(ShareDoubanTest, LogoutRemovesTheUserInformationAndTheToken) {
    storeLogin();
    // A value is stored under the user-information key so that logout's removal of it can be seen.
    platform::UserDefaults::standardUserDefaults()->setObject(kShareDoubanUserInfo, platform::Value("someone"));
    ShareCenter::logoutOfService("ShareDouban");
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->objectForKey(kShareDoubanUserInfo).present());
    EXPECT_FALSE(ShareCenter::getAuthValueForKey("accessKey", "ShareDouban"));
    EXPECT_FALSE(sharing::SharerClass::named("ShareDouban")->isServiceAuthorized());
}

TEST_F(ShareDoubanTest, AUserInformationItemIsValidButSendsNothing) {
    storeLogin();
    // An item of the user-information type passes validation, but send returns false and posts no
    // status.
    auto sharer = newSharer(ShareItem::create());
    sharer->item()->setShareType(sharing::ShareTypeUserInfo);
    EXPECT_TRUE(sharer->validateItem());
    EXPECT_FALSE(sharer->send());
    EXPECT_TRUE(service.statuses().empty());
}

}  // namespace
}  // namespace sns::services::douban
