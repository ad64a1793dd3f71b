// The OAuth 1.0 sharer through the web view against a loopback provider that checks every
// signature: the three legs store the token and resume the pending share before the
// authorisation is reported; the callback is known by scheme, host (any case) and path only,
// its values decoded once and its token checked; failures of the page, the legs and the
// person end the flow with NO; a refresh goes by session handle; logout takes the token and
// the provider's cookies. No log line holds a token, a secret or a verifier.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/network/HttpCookie.h"
#include "platform/network/HttpCookieStorage.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/WebResourceLoader.h"
#include "src/common/ext/HttpWebResourceLoader.h"
#include "src/sns/sharing/builtin/FrameworkSharers.h"
#include "src/sns/sharing/builtin/ShareLogout.h"
#include "src/sns/sharing/lifecycle/ShareOAuthView.h"
#include "tests/src/sns/sharing/SharerOutcomes.h"
#include "tests/src/sns/sharing/SharingFixture.h"
#include "tests/src/sns/sharing/TestOAuthSharer.h"
#include "tests/support/SecretCanaries.h"
#include "tests/support/providers/OAuth1TestProvider.h"

namespace sns::sharing::test {
namespace {

using tvapp::test::OAuth1TestProvider;
using Authorize = OAuth1TestProvider::Authorize;

// SetUp starts capturing logs before anything else runs, so every later line is captured. It
// installs the HTTP loader the web view loads through, registers the framework sharers and empties
// the cookie jar. TearDown settles first so that pending screens end before the base teardown. It
// checks last that none of the provider's canaries appears in the captured logs.
class ShareOAuthSharerTest : public SharingFixture {
protected:
    void SetUp() override {
        SharingFixture::SetUp();
        logs_ = std::make_unique<platform::LogCapture>();
        common::http::HttpWebResourceLoader::install();
        registerFrameworkSharers();
        platform::net::HttpCookieStorage::shared().removeAll();
    }
    void TearDown() override {
        settle();
        SharingFixture::TearDown();
        platform::ui::WebResourceLoading::removeAllLoadersForTesting();
        platform::ui::UIWebView::clearPagesForTesting();
        platform::net::HttpCookieStorage::shared().removeAll();
        tvapp::test::expectNoCanaryLeaks(provider.canaries(), *logs_);
    }

    // Lets the shown screens go (dismissals, delayed pending screens) and the alerts close.
    void settle() {
        settleScreens();
        // The recorded reports are cleared, so each phase of a test counts its own reports from
        // zero.
        outcomes.all.clear();
    }
    void waitFor(const std::function<bool()>& done, const std::string& what) {
        // The clock is moved along while pumping, so timed steps run until done holds. On a
        // timeout the message shows how many reports had arrived.
        ASSERT_TRUE(pumpMovingClock(done))
            << "timed out waiting for " << what << "; reports so far: " << outcomes.all.size();
    }
    static std::shared_ptr<ShareOAuthView> shownPage() { return shownOnTop<ShareOAuthView>(); }
    // Starts the authorisation of a new sharer and waits for its page to be up.
    std::shared_ptr<ShareOAuthSharer> authorizeNew() {
        // authorize is expected to return false because the result comes later, as an "auth YES"
        // or "auth NO" report.
        auto sharer = std::dynamic_pointer_cast<ShareOAuthSharer>(Sharer::create(kTestOAuthSharer));
        EXPECT_TRUE(sharer);
        EXPECT_FALSE(sharer->authorize());
        return sharer;
    }
    static std::optional<std::string> stored(const char* key) {
        auto value = ShareCenter::getAuthValueForKey(key, kTestOAuthSharer);
        // The stored secret is revealed into a plain string so it can be compared. A missing value
        // gives nullopt.
        return value ? std::optional<std::string>(value->reveal()) : std::nullopt;
    }
    std::vector<std::string> pathsRequested() const {
        std::vector<std::string> paths;
        // Requests are listed in arrival order as the method and the path, without the query.
        for (const auto& r : provider.server().requests()) paths.push_back(r.method + " " + r.path());
        return paths;
    }

    // The provider is declared before registered, so it is built first. Members are built in
    // declaration order, and registered's initializer needs the provider's callback address.
    OAuth1TestProvider provider;
    std::unique_ptr<ScopedTestOAuthSharer> registered =
        std::make_unique<ScopedTestOAuthSharer>(provider, provider.url("/oauth/callback"));
    SharerOutcomes outcomes;

private:
    std::unique_ptr<platform::LogCapture> logs_;
};

TEST_F(ShareOAuthSharerTest, ThreeLegsStoreTheTokenAndThePendingShareResumesBeforeTheReport) {
    SharerRef sharer = Sharer::shareItem(kTestOAuthSharer, ShareItem::text(std::string("晚间新闻")));
    ASSERT_TRUE(sharer);
    waitFor([&] { return outcomes.has("finished") || outcomes.has("auth NO"); }, "the share after the login");

    // Logging in does not turn the share into a second "started" report: one start, the
    // authorisation, then the finish.
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "auth YES", "finished"}));
    EXPECT_EQ(provider.apiBodies(), std::vector<std::string>{"晚间新闻"});
    EXPECT_EQ(stored(kShareOAuthAccessKey), "acc-2");
    EXPECT_EQ(stored(kShareOAuthAccessSecret), "acc-secret-2-k9");
    EXPECT_EQ(stored(kShareOAuthSessionHandle), "sh-acc-2");
    EXPECT_EQ(pathsRequested(), (std::vector<std::string>{"POST /oauth/request_token", "GET /oauth/authorize",
                                                          "POST /oauth/access_token", "POST /api/share"}))
        << "the callback itself is never loaded";
    // Request 1 is the authorise page load. Its query must carry the request token and the
    // URL-encoded callback address.
    const auto authorize = provider.server().requests().at(1);
    EXPECT_EQ(authorize.query(), "oauth_token=req-1&oauth_callback=" +
                                     tvapp::test::OAuth1Verifier::encode(provider.url("/oauth/callback")));
    EXPECT_TRUE(sharer->isAuthorized());
}

TEST_F(ShareOAuthSharerTest, AuthorisePageAddressIsEscapedAndJoinedToAQuery) {
    auto sharer = std::dynamic_pointer_cast<ShareOAuthSharer>(Sharer::create(kTestOAuthSharer));
    sharer->setRequestToken(oauth::OAuth1Token::create("a b&c", platform::Secret("s")));
    sharer->setAuthorizeURL(platform::net::Url::parse("http://127.0.0.1:9/auth?lang=zh"));
    sharer->setAuthorizeCallbackURL(platform::net::Url::parse("tvapp://cb?x=1"));
    EXPECT_EQ(sharer->authorizePageAddress(),
              "http://127.0.0.1:9/auth?lang=zh&oauth_token=a%20b%26c&oauth_callback=tvapp%3A%2F%2Fcb%3Fx%3D1");
    sharer->setAuthorizeURL(platform::net::Url::parse("http://127.0.0.1:9/auth"));
    sharer->setAuthorizeCallbackURL(std::nullopt);
    EXPECT_EQ(sharer->authorizePageAddress(), "http://127.0.0.1:9/auth?oauth_token=a%20b%26c");
}

TEST_F(ShareOAuthSharerTest, TheCallbackIsKnownBySchemeHostAndPathAndItsAnswerIsChecked) {
    const std::string port = std::to_string(provider.server().port());
    const std::string callback = provider.url("/oauth/callback");
    // Yes and No are the reports the authorisation ends with. Loads means the redirect is loaded
    // as an ordinary page.
    enum class End { Yes, No, Loads };
    const struct {
        const char* name;
        std::string callback;  // the sharer's
        std::string redirect;  // where the provider sends the browser (empty: the callback)
        Authorize answer;
        End end;
    } cases[] = {
        {"other host", callback, "http://localhost:" + port + "/oauth/callback", Authorize::Verifier, End::Loads},
        {"other path", callback, provider.url("/oauth/callback-2"), Authorize::Verifier, End::Loads},
        {"\"authorize\" in the callback's path", provider.url("/authorize/return"), "", Authorize::Verifier, End::Yes},
        {"host in other letter case", "http://LOCALHOST:" + port + "/oauth/callback",
         "http://localhost:" + port + "/oauth/callback", Authorize::Verifier, End::Yes},
        {"oauth_problem", callback, "", Authorize::Problem, End::No},
        {"another request's oauth_token", callback, "", Authorize::WrongToken, End::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestOAuthSharer::callback() = c.callback;
        provider.setRedirectBase(c.redirect);
        provider.setAuthorize(c.answer);
        // Logging out before each case stops the token from an earlier Yes case from carrying
        // over. That token would make the stored-key check pass wrongly.
        SharerClass::named(kTestOAuthSharer)->logout();
        auto sharer = authorizeNew();
        if (c.end == End::Loads) {
            waitFor(
                [&] {
                    auto page = shownPage();
                    return page && page->webView()->pageURL().find("/oauth/callback") != std::string::npos;
                },
                "the address that is not the callback to load");
            // A page that is not the callback reports nothing and stops its spinner. Only
            // cancelling it ends the flow, with NO.
            EXPECT_TRUE(outcomes.all.empty());
            EXPECT_FALSE(shownPage()->spinner()->isAnimating());
            shownPage()->cancel();
            EXPECT_EQ(outcomes.all, std::vector<std::string>{"auth NO"});
        } else {
            waitFor([&] { return outcomes.has("auth YES") || outcomes.has("auth NO"); },
                    "the end of the authorisation");
            EXPECT_EQ(outcomes.all, std::vector<std::string>{c.end == End::Yes ? "auth YES" : "auth NO"});
            // Both refusals show exactly one alert, and its text starts with "Authorize Error: ".
            if (c.end == End::No) EXPECT_EQ(alerts().size(), 1u);
            if (c.end == End::No) EXPECT_EQ(alerts()[0].rfind("Authorize Error: ", 0), 0u);
            EXPECT_EQ(stored(kShareOAuthAccessKey).has_value(), c.end == End::Yes);
        }
        settle();
    }
}

TEST_F(ShareOAuthSharerTest, TheVerifierIsDecodedOnceAndSignedAsDecoded) {
    // The provider puts "a%2Bb" in the callback query and accepts only "a+b". The flow can
    // therefore reach YES only if the verifier is decoded exactly once.
    provider.setVerifierInQuery("a%2Bb", "a+b");
    auto sharer = authorizeNew();
    waitFor([&] { return outcomes.has("auth YES") || outcomes.has("auth NO"); }, "the end of the authorisation");
    EXPECT_EQ(outcomes.all, std::vector<std::string>{"auth YES"}) << "the provider takes only \"a+b\"";
    EXPECT_EQ(sharer->authorizeResponseQueryVars()->get("oauth_verifier").str(), "a+b");
}

TEST_F(ShareOAuthSharerTest, OnlyPiecesOfExactlyTwoPartsBecomeParameters) {
    auto sharer = std::dynamic_pointer_cast<ShareOAuthSharer>(Sharer::create(kTestOAuthSharer));
    sharer->setRequestToken(oauth::OAuth1Token::create("T", platform::Secret("s")));
    auto page = ShareOAuthView::create("about:blank", sharer);
    // Worked example: "oauth_token=T" and "oauth_verifier=V%20W" each have two parts and are kept.
    // "junk" has one part and "a=b=c" has three, so both are dropped. That gives a count of 2 and
    // the verifier "V W".
    const std::string callback = provider.url("/oauth/callback?oauth_token=T&oauth_verifier=V%20W&junk&a=b=c");
    // Returning false means the web view never loads the callback address itself.
    EXPECT_FALSE(page->webViewShouldStartLoadWithRequest(*page->webView(), platform::ui::WebRequest{callback},
                                                         platform::ui::UIWebViewNavigationTypeOther));
    ASSERT_TRUE(sharer->authorizeResponseQueryVars());
    EXPECT_EQ(sharer->authorizeResponseQueryVars()->count(), 2u);
    EXPECT_EQ(sharer->authorizeResponseQueryVars()->get("oauth_verifier").str(), "V W");
    EXPECT_FALSE(page->delegate()) << "the page lets go of the sharer";
    // The flow still goes on to the access leg, which the provider refuses, so the test waits for
    // NO before TearDown.
    waitFor([&] { return outcomes.has("auth NO"); }, "the access leg the provider refuses");
}

// The test runs four phases, settling between them. A cancelled load is ignored while a timeout
// ends the flow with an alert. The Cancel button ends it with no alert. A refused access leg and a
// refused request leg each show their own alert.
TEST_F(ShareOAuthSharerTest, PageErrorsCancelAndFailedLegsEndTheFlow) {
    auto sharer = authorizeNew();
    waitFor([&] { return shownPage() != nullptr; }, "the page");
    auto page = shownPage();
    page->webViewDidFailLoadWithError(*page->webView(), platform::Error::make("NSURLErrorDomain", -999, "cancelled"));
    EXPECT_TRUE(outcomes.all.empty()) << "a cancelled load is no failure";
    // The alert text is the error's own message after "Authorize Error: ".
    page->webViewDidFailLoadWithError(*page->webView(), platform::Error::make("NSURLErrorDomain", -1001, "timed out"));
    EXPECT_EQ(outcomes.all, std::vector<std::string>{"auth NO"});
    EXPECT_EQ(alerts(), std::vector<std::string>{"Authorize Error: timed out"});
    settle();

    sharer = authorizeNew();
    waitFor([&] { return shownPage() != nullptr; }, "the page");
    ASSERT_TRUE(shownPage()->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(shownPage()->navigationItem()->leftBarButtonItem()->title(), "Cancel");
    EXPECT_TRUE(shownPage()->navigationItem()->leftBarButtonItem()->sendAction());
    EXPECT_EQ(outcomes.all, std::vector<std::string>{"auth NO"});
    EXPECT_TRUE(alerts().empty());
    settle();

    provider.setVerifierInQuery("given", "expected");  // the access leg is refused
    sharer = authorizeNew();
    waitFor([&] { return outcomes.has("auth NO") || outcomes.has("auth YES"); }, "the refused access leg");
    EXPECT_EQ(outcomes.all, std::vector<std::string>{"auth NO"});
    EXPECT_EQ(alerts(),
              std::vector<std::string>{"Access Error: There was a problem requesting access from Test OAuth"});
    EXPECT_FALSE(stored(kShareOAuthAccessKey));
    settle();

    // The last phase is not settled here; TearDown settles it.
    provider.setTokenStatus(500);
    sharer = authorizeNew();
    waitFor([&] { return !alerts().empty(); }, "the refused request leg");
    EXPECT_EQ(alerts(),
              std::vector<std::string>{"Request Error: There was a problem requesting authorization from Test OAuth"});
    EXPECT_TRUE(outcomes.all.empty()) << "the first leg reports to nobody but the person";
}

// A PIN page served from the configured host ends the flow with the PIN-page error. When the
// configured host is another one, the same page is simply shown and nothing is reported.
TEST_F(ShareOAuthSharerTest, APinPageOnTheConfiguredHostIsAConfigurationError) {
    provider.setAuthorize(Authorize::PinPage);
    configurator->values["twitterPinPageHost"] = platform::Value("127.0.0.1");
    auto sharer = authorizeNew();
    waitFor([&] { return outcomes.has("auth NO"); }, "the configuration error");
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0], std::string("Authorize Error: ") + kShareOAuthPinPageError);
    settle();

    configurator->values["twitterPinPageHost"] = platform::Value("api.twitter.com");
    sharer = authorizeNew();
    waitFor([&] { return shownPage() && shownPage()->webView()->pageTitle() == "PIN"; }, "the PIN page");
    EXPECT_TRUE(outcomes.all.empty()) << "another host's page is just a page";
}

// Before the refresh, the provider's refresh count, new token and session handle are all taken
// from the first login. The refresh must then send the new item and leave no pending action
// behind.
TEST_F(ShareOAuthSharerTest, RefreshGoesBySessionHandleAndSendsAfterwards) {
    auto sharer = authorizeNew();
    waitFor([&] { return outcomes.has("auth YES"); }, "the first token");
    outcomes.all.clear();
    sharer->setItem(ShareItem::text(std::string("again")));
    sharer->refreshToken();
    waitFor([&] { return outcomes.has("finished") || outcomes.has("failed"); }, "the send after the refresh");
    EXPECT_EQ(provider.refreshCount(), 1);
    EXPECT_EQ(stored(kShareOAuthAccessKey), "acc-3");
    EXPECT_EQ(stored(kShareOAuthSessionHandle), "sh-acc-3");
    EXPECT_EQ(provider.apiBodies(), std::vector<std::string>{"again"});
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "auth YES", "finished"}));
    EXPECT_EQ(sharer->pendingAction(), SharePendingNone);
}

TEST_F(ShareOAuthSharerTest, AuthorisedOnlyWithKeyAndSecretStored) {
    const auto sharerClass = SharerClass::named(kTestOAuthSharer);
    ASSERT_TRUE(ShareCenter::setAuthValue(platform::Secret("k"), kShareOAuthAccessKey, kTestOAuthSharer));
    // A key without its secret does not make the service authorised.
    EXPECT_FALSE(sharerClass->isServiceAuthorized()) << "a key alone is no token";
    ASSERT_TRUE(ShareCenter::setAuthValue(platform::Secret("s"), kShareOAuthAccessSecret, kTestOAuthSharer));
    auto sharer = std::dynamic_pointer_cast<ShareOAuthSharer>(Sharer::create(kTestOAuthSharer));
    ASSERT_TRUE(sharer->isAuthorized());
    EXPECT_EQ(sharer->accessToken()->key(), "k");
    // No session handle was stored, so the access token built from storage has none.
    EXPECT_FALSE(sharer->accessToken()->sessionHandle());
    EXPECT_EQ(sharer->consumer()->key(), provider.options().consumerKey);
}

// The cookie set for news.example.org has to survive the logout. The cookies the authorise page
// set must go, along with all three stored token values.
TEST_F(ShareOAuthSharerTest, LogoutRemovesTheTokenAndTheProvidersCookiesOnly) {
    auto sharer = authorizeNew();
    waitFor([&] { return outcomes.has("auth YES"); }, "the token");
    auto& jar = platform::net::HttpCookieStorage::shared();
    const auto authorizeUrl = *platform::net::Url::parse(provider.url("/oauth/authorize"));
    const auto elsewhere = *platform::net::Url::parse("http://news.example.org/");
    jar.setCookie(platform::net::HttpCookie::make({.name = "kept", .value = "1", .domain = "news.example.org"}));
    ASSERT_FALSE(jar.cookiesForUrl(authorizeUrl).empty()) << "the authorise page set its cookie";
    ASSERT_EQ(jar.cookiesForUrl(elsewhere).size(), 1u);

    auto logout = std::dynamic_pointer_cast<ShareLogout>(Sharer::create("ShareLogout"));
    ASSERT_TRUE(logout);
    EXPECT_TRUE(logout->send(kTestOAuthSharer));
    for (const char* key : {kShareOAuthAccessKey, kShareOAuthAccessSecret, kShareOAuthSessionHandle})
        EXPECT_FALSE(stored(key)) << key;
    EXPECT_TRUE(jar.cookiesForUrl(authorizeUrl).empty());
    EXPECT_EQ(jar.cookiesForUrl(elsewhere).size(), 1u);
    EXPECT_FALSE(SharerClass::named(kTestOAuthSharer)->isServiceAuthorized());
}

}  // namespace
}  // namespace sns::sharing::test
