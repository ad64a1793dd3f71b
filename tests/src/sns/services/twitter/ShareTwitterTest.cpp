// The Twitter sharers against loopback peers that verify every signature: the service and its
// image host (which checks the OAuth Echo by recomputing the service's signature), and a link
// shortener. The 140-unit limit, the picture through the Echo and the link its reply names, the
// shortener's answers, the follow, the profile kept in the user defaults, the refusals that ask
// for a new login, and the tweet sheet (the text trimmed to what it takes, shown once the
// sharing screen is gone, no wait for an offline shortener, the sharer's own login removed). No
// log line holds a token, a secret or the shortener's key.
#include "src/sns/services/twitter/ShareTwitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf.h"
#include "platform/ui/TWTweetComposeViewController.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UITextView.h"
#include "src/sns/services/twitter/ShareiOS5Twitter.h"
#include "src/sns/sharing/lifecycle/ShareOAuthView.h"
#include "tests/src/sns/services/MicroblogSharerFixture.h"
#include "tests/support/providers/LoopbackPeer.h"
#include "tests/support/providers/TwitterTestProvider.h"

namespace sns::services::twitter {
namespace {

using platform::Value;
using platform::ui::TWTweetComposeViewController;
using sharing::ShareCenter;
using sharing::ShareItem;
using tvapp::test::TestResponse;

// The shortener key the sharer is configured with; the shortener test expects it verbatim as the
// "apikey" query value.
constexpr const char* kBitlyKey = "R_bitly-key-77Qe";
// kLongLink carries the escaped bytes, and kLongLinkShown is how the text form shows that same
// link once decoded.
constexpr const char* kLongLink = "http://127.0.0.1/news/5?q=%E4%B8%AD";
constexpr const char* kLongLinkShown = "http://127.0.0.1/news/5?q=中";

class ShareTwitterTest : public services::test::MicroblogSharerFixture {
protected:
    ShareTwitterTest() : MicroblogSharerFixture("ShareTwitter") {}

    void SetUp() override {
        MicroblogSharerFixture::SetUp();
        auto& api = service.api();
        // UseXAuth starts at 0 here; the follow test switches it on through the configurator's
        // "twitterUseXAuth" value, and "tvapp_demo" is the account the follow call names.
        setKeys("twitter", {{"ApiURL", Value(api.baseUrl())},
                            {"ImageHostURL", Value(service.imageHostUrl())},
                            {"WebDomain", Value("twitter.example")},
                            {"ConsumerKey", Value(api.options().consumerKey)},
                            {"Secret", Value(api.options().consumerSecret)},
                            {"CallbackUrl", Value(api.legs().url("/oauth/callback"))},
                            {"UseXAuth", Value(0)},
                            {"Username", Value("tvapp_demo")}});
        shortenThroughBitly(shortener, kBitlyKey, api.legs().canaries());
        loadPagesOverHttp();
        canaries = &api.legs().canaries();
    }
    void TearDown() override {
        // Screens are settled before the sheet's test hooks are cleared, and both happen before
        // the base teardown, so no later test inherits a sheet class or its limits.
        settleScreens();
        TWTweetComposeViewController::setClassExistsForTesting(false);
        TWTweetComposeViewController::setLimitsForTesting({});
        MicroblogSharerFixture::TearDown();
    }
    // Stored logins use tokens that this service has issued itself, so its signature checks pass.
    std::pair<std::string, std::string> issueAccessToken() override { return service.api().issueAccessToken(); }

    // Returns "METHOD path" for each service call made after index before; callers take
    // calls().size() before acting, so only that action's calls remain.
    std::vector<std::string> pathsCalledSince(size_t before) {
        std::vector<std::string> paths;
        const auto calls = service.api().calls();
        for (size_t i = before; i < calls.size(); ++i) paths.push_back(calls[i].method + " " + calls[i].path);
        return paths;
    }
    // Each new OAuth login starts with one request to /oauth/request_token on the legs server, so
    // this count rises by one for each login begun.
    size_t loginsStarted() {
        size_t count = 0;
        for (const auto& request : service.api().legs().server().requests())
            count += request.path() == "/oauth/request_token" ? 1 : 0;
        return count;
    }

    tvapp::test::TwitterTestProvider service;
    tvapp::test::LoopbackPeer shortener;
};

TEST_F(ShareTwitterTest, AStatusOf140UnitsIsSentAnd141IsRefused) {
    // A 141-character status makes send() return false and reach the service not at all, while 140
    // sends exactly one update call.
    for (const size_t length : {size_t{140}, size_t{141}}) {
        SCOPED_TRACE(length);
        const std::string status(length, 'x');
        const size_t before = service.api().calls().size();
        auto sharer = readySharer<ShareTwitter>(ShareItem::text(status), status);
        EXPECT_EQ(sharer->send(), length == 140);
        // Only the 140 case is waited on; the refused status never starts, so no report would
        // come.
        if (length == 140) waitFor([&] { return outcomes.has("finished") || outcomes.has("failed"); }, "the post");
        EXPECT_EQ(pathsCalledSince(before), length == 140 ? std::vector<std::string>{"POST /1/statuses/update.json"}
                                                          : std::vector<std::string>{});
        closeAll();
    }
}

TEST_F(ShareTwitterTest, APictureGoesThroughTheEchoAndItsLinkEndsTheStatus) {
    const struct {
        const char* name;
        std::string uploadReply;  // "" for the host's own
        std::vector<std::string> outcome;
        std::vector<std::string> calls;
        std::string status;  // the status posted, "" for none
    } cases[] = {
        {"the host names the link",
         "",
         {"started", "finished"},
         {"POST /1/statuses/update.json"},
         "江边 http://img.example/p/1"},
        {"a reply without </url>", "<image><url>http://img.example/p/2", {"started", "failed"}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.uploadReply.empty()) service.setUploadReply(200, c.uploadReply);
        const size_t before = service.api().calls().size();
        auto sharer =
            readySharer<ShareTwitter>(ShareItem::image(platform::ui::UIImage::imageNamed("news.png"), "江边"), "江边");
        ASSERT_TRUE(sharer->send());
        waitFor([&] { return outcomes.has("finished") || outcomes.has("failed"); }, "the post");
        EXPECT_EQ(outcomes.all, c.outcome);
        // The host recomputes the service's signature from the Echo headers, so any refusal it
        // records means the Echo did not match.
        EXPECT_TRUE(service.refusals().empty()) << ::testing::PrintToString(service.refusals());
        // The upload carries the item's title as its message.
        EXPECT_EQ(service.uploads().back(), "江边");
        EXPECT_EQ(pathsCalledSince(before), c.calls) << "the Echo's own request is never sent to the service";
        if (!c.status.empty()) EXPECT_EQ(service.api().calls().back().fields.at("status"), c.status);
        if (c.status.empty()) {
            ASSERT_TRUE(outcomes.lastError);
            EXPECT_EQ(outcomes.lastError->domain(), kTwitterErrorDomain);
            EXPECT_EQ(outcomes.lastError->code(), 2);
            EXPECT_EQ(outcomes.lastError->localizedDescription(), "Unknown Error");
        }
        closeAll();
    }
}

TEST_F(ShareTwitterTest, TheShortenersAnswerMakesTheStatusAndOnlyAFailureAlerts) {
    const struct {
        const char* name;
        TestResponse reply;
        std::string status;
        bool alert;
    } cases[] = {
        {"a short link", TestResponse::text("http://bit.ly/x1\n"), "晚报 http://bit.ly/x1", false},
        {"already short", TestResponse::text("ALREADY_A_BITLY_LINK"), std::string("晚报 ") + kLongLinkShown, false},
        {"not a link", TestResponse::text("INVALID_URI"), std::string("晚报 ") + kLongLinkShown, true},
        {"service error", TestResponse::text("", 500), std::string("晚报 ") + kLongLinkShown, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shortener's reply for GET /v3/shorten is scripted anew for each case.
        shortener.script("GET", "", "/v3/shorten", {c.reply});
        // A stored login lets the share open the text form straight away instead of a login page.
        storeLogin();
        const size_t before = shortener.requests().size();
        auto item = ShareItem::URL(platform::net::Url::parse(kLongLink), "晚报");
        (void)sharing::Sharer::shareItem("ShareTwitter", item);
        // The status shown in the form is the one built from the shortener's answer.
        waitFor([&] { return shownTextForm() != nullptr; }, "the form");
        EXPECT_EQ(shownTextForm()->textView()->text(), c.status);
        EXPECT_EQ(alerts(), c.alert ? std::vector<std::string>{"Shorten URL Error: We could not shorten the URL."}
                                    : std::vector<std::string>{});
        EXPECT_EQ(item->url()->absoluteString(), kLongLink) << "the item keeps its link";
        ASSERT_EQ(shortener.requests().size(), before + 1);
        // The long link is escaped once more for the query, so ":" becomes %3A, "/" becomes %2F,
        // "?" becomes %3F and each "%" becomes %25, turning %E4 into %25E4.
        EXPECT_EQ(shortener.requests().back().query(),
                  std::string("login=tvapp&apikey=") + kBitlyKey +
                      "&longUrl=http%3A%2F%2F127.0.0.1%2Fnews%2F5%3Fq%3D%25E4%25B8%25AD&format=txt");
        closeAll();
    }
}

TEST_F(ShareTwitterTest, AnXAuthLoginsSwitchFollowsWithTheSendAndTheProfileIsKept) {
    configurator->values["twitterUseXAuth"] = Value(1);
    auto sharer = readySharer<ShareTwitter>(ShareItem::text(std::string("跟随")), "跟随");
    // The "followMe" value of "1" adds a follow call alongside the post.
    sharer->item()->setCustomValue(std::string("1"), "followMe");
    const size_t before = service.api().calls().size();
    ASSERT_TRUE(sharer->send());
    waitFor(
        [&] {
            return (outcomes.has("finished") || outcomes.has("failed")) && service.api().calls().size() >= before + 2;
        },
        "the follow and the post");
    // The follow and the post go out together; either may arrive first.
    auto paths = pathsCalledSince(before);
    // The two calls can arrive in either order, so the paths are sorted before comparing.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths,
              (std::vector<std::string>{"POST /1/friendships/create/tvapp_demo.json", "POST /1/statuses/update.json"}));

    closeAll();
    // The profile reply carries a null url so the test can check how the stored copy treats it.
    service.api().setReply("/1/account/verify_credentials.json", 200, R"({"id":7,"screen_name":"viewer","url":null})");
    auto profile = ShareItem::create();
    profile->setShareType(sharing::ShareTypeUserInfo);
    auto reader = readySharer<ShareTwitter>(profile, "");
    // A user-info item has no status, so the status is cleared and send() only reads the profile.
    reader->setStatus(std::nullopt);
    ASSERT_TRUE(reader->send());
    waitFor([&] { return outcomes.has("finished") || outcomes.has("failed"); }, "the profile");
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));
    // The profile is kept in the user defaults under kShareTwitterUserInfo, and logging out of the
    // service removes it again.
    const Value kept = platform::UserDefaults::standardUserDefaults()->objectForKey(kShareTwitterUserInfo);
    ASSERT_TRUE(kept.isDictionary());
    EXPECT_EQ(kept.dict()->get("screen_name").str(), "viewer");
    EXPECT_EQ(kept.dict()->get("url").str(), "") << "a null becomes an empty text";
    ShareCenter::logoutOfService("ShareTwitter");
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->objectForKey(kShareTwitterUserInfo).present());
}

TEST_F(ShareTwitterTest, RefusalsAskForANewLoginAsTheServiceSays) {
    const struct {
        const char* name;
        int status;
        std::string body;
        std::vector<std::string> outcome;
        bool relogin;
        std::string error;  // the last failure's text, "" for the relogin's own
    } cases[] = {
        {"used nonce",
         401,
         R"({"error":"Invalid / used nonce","request":"/1/statuses/update.json"})",
         {"started", "failed", "failed"},
         true,
         "Invalid / used nonce"},
        {"XML 401",
         401,
         R"(<?xml version="1.0"?><hash><code>401</code><error>Bad</error></hash>)",
         {"started", "failed"},
         true,
         ""},
        {"duplicate",
         403,
         R"({"error":"Status is a duplicate."})",
         {"started", "failed"},
         false,
         "Status is a duplicate."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.api().setReply("/1/statuses/update.json", c.status, c.body);
        const size_t loginsBefore = loginsStarted();
        auto sharer = readySharer<ShareTwitter>(ShareItem::text(std::string("重登")), "重登", /*quiet=*/false);
        ASSERT_TRUE(sharer->send());
        // The wait ends once as many reports have come as the case expects, which for the used
        // nonce is three.
        waitFor([&] { return outcomes.all.size() >= c.outcome.size(); }, "the refusal");
        EXPECT_EQ(outcomes.all, c.outcome);
        // SharePendingSend marks the send as held until the new login completes; SharePendingNone
        // means nothing is held.
        EXPECT_EQ(sharer->pendingAction(), c.relogin ? sharing::SharePendingSend : sharing::SharePendingNone);
        // Only a relogin brings up the OAuth page; otherwise the request_token count must be
        // unchanged.
        if (c.relogin) waitFor([&] { return shownOnTop<sharing::ShareOAuthView>() != nullptr; }, "the login page");
        else EXPECT_EQ(loginsStarted(), loginsBefore) << "no new login";
        ASSERT_TRUE(outcomes.lastError);
        if (!c.error.empty()) {
            EXPECT_EQ(outcomes.lastError->domain(), kTwitterErrorDomain);
            EXPECT_EQ(outcomes.lastError->code(), 2);
            EXPECT_EQ(outcomes.lastError->localizedDescription(), c.error);
        }
        closeAll();
    }
}

TEST_F(ShareTwitterTest, TheSheetTakesTheTextTrimmedToItsLimitByWholeCharacters) {
    TWTweetComposeViewController::setClassExistsForTesting(true);
    // 97 letters, "中" (one unit), an emoji (two), then more letters: 200 units in all.
    const std::string title = std::string(97, 'a') + "中" + "😀" + std::string(100, 'b');
    // The text is cut by whole characters: at 100 the emoji fits (97+1+2), at 99 it would need 100
    // units and is dropped rather than split, and at 200 the text still stops at 140 units, the
    // same as in the 140 case.
    const struct {
        size_t limit;
        std::string expected;
    } cases[] = {
        {100, std::string(97, 'a') + "中" + "😀"},
        {99, std::string(97, 'a') + "中"},
        {140, std::string(97, 'a') + "中" + "😀" + std::string(40, 'b')},
        {200, std::string(97, 'a') + "中" + "😀" + std::string(40, 'b')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        // Only the first of the three limits varies from case to case.
        TWTweetComposeViewController::setLimitsForTesting({c.limit, 1, 1});
        auto sharer = std::dynamic_pointer_cast<ShareiOS5Twitter>(
            ShareiOS5Twitter::shareItem(ShareItem::image(platform::ui::UIImage::imageNamed("news.png"), title)));
        ASSERT_TRUE(sharer);
        waitFor([&] { return sharer->sheet() != nullptr; }, "the sheet");
        EXPECT_EQ(sharer->sheet()->initialText(), c.expected);
        EXPECT_EQ(sharer->sheet()->images().size(), 1u);
        // Cancelling the sheet reports "cancelled" and nothing else.
        sharer->sheet()->finish(platform::ui::TWTweetComposeViewControllerResultCancelled);
        EXPECT_EQ(outcomes.all, std::vector<std::string>{"cancelled"});
        closeAll();
    }
}

TEST_F(ShareTwitterTest, WithTheSheetTheSharerIsNotAuthorisedAndItsStoredLoginIsRemoved) {
    const struct {
        const char* name;
        bool sheet;
        bool forcedOwnLogin;  // "forcePreIOS5TwitterAccess"
        // With the sheet present, merely asking isAuthorized answers false and removes the stored
        // access key, access secret and profile; setting "forcePreIOS5TwitterAccess" to 1 keeps
        // all of them and the answer true.
        bool authorized;      // the answer, and whether token and profile stay
    } cases[] = {
        {"no sheet", false, false, true},
        {"the sheet", true, false, false},
        {"the sheet, but the own login forced", true, true, true},
    };
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The login and the profile are stored again for each case, since an earlier case may have
        // removed them.
        storeLogin();
        defaults->setObject(kShareTwitterUserInfo, Value(platform::Dictionary::of({{"screen_name", "viewer"}})));
        configurator->values["forcePreIOS5TwitterAccess"] = Value(c.forcedOwnLogin ? 1 : 0);
        TWTweetComposeViewController::setClassExistsForTesting(c.sheet);
        auto twitter = std::dynamic_pointer_cast<ShareTwitter>(sharing::Sharer::create("ShareTwitter"));
        // The stored values are checked after isAuthorized, because that call is where the removal
        // happens.
        EXPECT_EQ(twitter->isAuthorized(), c.authorized);
        EXPECT_EQ(ShareCenter::getAuthValueForKey("accessKey", "ShareTwitter").has_value(), c.authorized);
        EXPECT_EQ(ShareCenter::getAuthValueForKey("accessSecret", "ShareTwitter").has_value(), c.authorized);
        EXPECT_EQ(defaults->objectForKey(kShareTwitterUserInfo).present(), c.authorized);
    }
}

TEST_F(ShareTwitterTest, WithTheSheetAnOfflineLinkGoesAtOnceAndTheOwnLoginIsDropped) {
    storeLogin();
    TWTweetComposeViewController::setClassExistsForTesting(true);
    // While offline the shortener is never asked, so the sheet opens at once with the long link
    // and the title as its text.
    goOffline();
    const size_t before = shortener.requests().size();
    auto item = ShareItem::URL(platform::net::Url::parse(kLongLink), "晚报");
    (void)sharing::Sharer::shareItem("ShareTwitter", item);
    std::shared_ptr<TWTweetComposeViewController> sheet;
    waitFor(
        [&] {
            sheet = std::dynamic_pointer_cast<TWTweetComposeViewController>(home->presentedViewController());
            return sheet != nullptr;
        },
        "the sheet");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(shortener.requests().size(), before);
    EXPECT_EQ(sheet->urls(), std::vector<std::string>{kLongLink});
    EXPECT_EQ(sheet->initialText(), "晚报");
    sheet->finish(platform::ui::TWTweetComposeViewControllerResultDone);
    EXPECT_EQ(outcomes.all, std::vector<std::string>{"finished"});
    // Finishing the sheet's share also drops the sharer's own stored access key.
    EXPECT_FALSE(ShareCenter::getAuthValueForKey("accessKey", "ShareTwitter")) << "the sheet's share logs out";
}

TEST_F(ShareTwitterTest, TheSheetWaitsForTheSharingScreenToGo) {
    TWTweetComposeViewController::setClassExistsForTesting(true);
    auto screen = sharing::Sharer::create("ShareTwitter");
    // The sharer's own screen is shown first, so the sheet has something to wait behind.
    ShareCenter::currentHelper()->showViewController(screen);
    waitFor([&] { return ShareCenter::currentHelper()->currentView() != nullptr; }, "the sharing screen");
    auto sharer = std::dynamic_pointer_cast<ShareiOS5Twitter>(
        ShareiOS5Twitter::shareItem(ShareItem::text(std::string("等一下"))));
    ASSERT_TRUE(sharer);
    // The clock runs for 0.2 with no stop condition, giving the sheet time it must not use while
    // the screen stays up.
    pumpMovingClock([] { return false; }, 0.2);
    EXPECT_FALSE(sharer->sheet()) << "not while the sharing screen is up";
    ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
    waitFor([&] { return sharer->sheet() != nullptr; }, "the sheet once the screen is gone");
    EXPECT_EQ(sharer->sheet()->initialText(), "等一下");
    sharer->sheet()->finish(platform::ui::TWTweetComposeViewControllerResultDone);
    EXPECT_EQ(outcomes.all, std::vector<std::string>{"finished"});
}

}  // namespace
}  // namespace sns::services::twitter
