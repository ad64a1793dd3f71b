// The grant against the fixture provider: the code grant through the authorize page (the
// callback caught and never loaded, its state checked), refusal and Cancel, the token replies,
// the password grant, the page's 60 s for the provider, and a grant over https that trusts the
// test CA only when told to.
#include "src/sns/clients/sina/SinaAuthorize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/network/TlsIdentity.h"
#include "platform/network/Url.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "src/common/http/HttpRequest.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "tests/src/sns/clients/sina/SinaFixture.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/VirtualClock.h"
#include "tools/httpserver/TlsTestCerts.h"

namespace {

using platform::Value;
using sns::clients::sina::SinaAuthorize;
using sns::clients::sina::SinaAuthorizeWebView;
using namespace platform::ui;
namespace fixture = tools::fixture;

// Drives SinaAuthorize against the fixture provider. grant() builds a client with the fixture app
// key, secret, redirect, root controller and a GrantOutcome delegate. openConsentPage starts the
// code grant and waits for the page. GrantOutcome counts ends, so each case replaces outcome
// before a new grant and waits for ends > 0. The tests check the authorize query, the callback
// being caught and never requested, the token replies and password grant, the page's cache policy
// and 60-second wait under a VirtualClock, and whether the https backend's test CA is trusted.
class GrantOutcome : public platform::Object, public sns::clients::sina::SinaAuthorizeDelegate {
public:
    void authorizeDidSucceedWithAccessToken(SinaAuthorize&, const platform::Secret& t, const std::string& u,
                                            int32_t e) override {
        // Success and failure both count as an end, so a test can require exactly none or one.
        ++ends;
        token = t.reveal();
        uid = u;
        expiresIn = e;
    }
    void authorizeDidFailWithError(SinaAuthorize&, const platform::ErrorRef& e) override {
        ++ends;
        error = e;
    }
    int ends = 0;
    std::string token, uid;
    // Stays -1 until a success, which tells an unreached success apart from a success with a
    // lifetime of 0.
    int32_t expiresIn = -1;
    platform::ErrorRef error;
};

// "domain code" of an error with its "SinaClientErrorCodeKey" or "error_code" when it has one.
std::string describe(const platform::ErrorRef& e) {
    // A null error prints "none", which tests compare against for success.
    if (!e) return "none";
    std::string text = e->domain() + " " + std::to_string(e->code());
    const Value key = e->userInfo()->get("SinaClientErrorCodeKey");
    // Only a text client code is appended; a non-text value under that key is skipped.
    if (key.isString()) text += " " + key.str();
    // error_code is added by its description, so a number prints as its decimal text, as in
    // "SinaClientErrorDomain 100 21325".
    if (e->userInfo()->has("error_code")) text += " " + e->userInfo()->get("error_code").description();
    return text;
}

class SinaAuthorizeTest : public sns::clients::sina::test::SinaFixture {
protected:
    // Defaults to the fixture's API base; the https test passes its own.
    std::shared_ptr<SinaAuthorize> grant(const std::string& base = apiBase()) {
        auto a = SinaAuthorize::create(fixture::kSinaAppKey, platform::Secret(fixture::kSinaAppSecret), base);
        a->setRedirectURI(redirect());
        a->setRootViewController(root);
        a->setDelegate(outcome);
        return a;
    }
    // Starts the code grant and waits for the consent page.
    std::shared_ptr<UIWebView> openConsentPage(const std::shared_ptr<SinaAuthorize>& a) {
        a->startAuthorize();
        auto web = a->webView()->webView();
        // Loading must have stopped with a page URL set, so the wait cannot pass before any
        // navigation has begun.
        waitFor([&] { return !web->isLoading() && !web->pageURL().empty(); }, "the consent page");
        EXPECT_EQ(web->pageTitle(), "新浪微博 - 应用授权");
        return web;
    }
    void waitForOutcome() {
        waitFor([&] { return outcome->ends > 0; }, "the grant's outcome");
    }
    bool pageClosed() {
        return tvapp::test::pumpUntil([&] { return !root->presentedViewController(); }, 5);
    }

    std::shared_ptr<GrantOutcome> outcome = std::make_shared<GrantOutcome>();
};

TEST_F(SinaAuthorizeTest, TheCodeGrantThroughThePageReachesTheDelegate) {
    auto a = grant();
    auto web = openConsentPage(a);
    // The page sits in a navigation controller on the root screen, titled, with Cancel.
    auto nav = std::dynamic_pointer_cast<UINavigationController>(root->presentedViewController());
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->topViewController()->title(), "绑定新浪微博");
    EXPECT_EQ(nav->topViewController()->view(), a->webView());
    // It asked for a code with a state of its own.
    const auto page = platform::net::Url::parse(web->historyURLs().front());
    ASSERT_TRUE(page && page->query());
    const std::string query = *page->query();
    for (const char* pair : {"client_id=7081562349", "response_type=code", "display=mobile"})
        EXPECT_NE(query.find(pair), std::string::npos) << pair;
    // redirect_uri must appear encoded with the same helper the OAuth code uses.
    EXPECT_NE(query.find("redirect_uri=" + sns::sharing::oauth::URLEncodedString(redirect())), std::string::npos);
    // Only the presence of state is checked, since its value is chosen by each grant.
    EXPECT_NE(query.find("state="), std::string::npos);

    // Tapping the consent link sends the provider's redirect, with code and state, toward the
    // callback address.
    ASSERT_TRUE(web->tapLinkWithText("授权"));
    waitForOutcome();
    EXPECT_EQ(describe(outcome->error), "none");
    EXPECT_EQ(outcome->token.rfind("2.00Tv", 0), 0u);
    EXPECT_EQ(outcome->uid, fixture::kSinaUserId);
    EXPECT_EQ(outcome->expiresIn, fixture::kSinaTokenLifetime);
    EXPECT_TRUE(pageClosed());
    // The callback was caught, never loaded; the code went to the token endpoint once.
    for (const std::string& path : requestedPaths()) EXPECT_EQ(path.find("callback"), std::string::npos) << path;
    // The last form posted to the token endpoint, which carries the code the page caught.
    const platform::DictRef form = lastForm("/oauth2/access_token");
    ASSERT_TRUE(form);
    std::vector<std::string> names;
    for (const auto& entry : *form) names.push_back(entry.key);
    // Sorted because the order of the form's fields is not what is under test.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"client_id", "client_secret", "code", "grant_type", "redirect_uri"}));
    EXPECT_EQ(form->get("grant_type").str(), "authorization_code");
    // redirect_uri must equal the address used on the authorize page.
    EXPECT_EQ(form->get("redirect_uri").str(), redirect());
}

// What reaches the page at the callback address, and the buttons, end the grant this way.
TEST_F(SinaAuthorizeTest, EachWayOfEndingThePage) {
    const struct {
        const char* name;
        std::function<void(SinaAuthorize&, UIWebView&)> act;
        std::string outcome;  // "none": the delegate hears nothing
        bool tokenAsked;
    } cases[] = {
        {"refusal on the page", [](SinaAuthorize&, UIWebView& web) { ASSERT_TRUE(web.tapLinkWithText("取消")); },
         "none", false},
        {"Cancel",
         [this](SinaAuthorize&, UIWebView&) {
             // Cancel is the custom view of the left bar button on the presented page.
             auto nav = std::dynamic_pointer_cast<UINavigationController>(root->presentedViewController());
             ASSERT_TRUE(nav);
             ASSERT_TRUE(
                 Automation::tapView(nav->topViewController()->navigationItem()->leftBarButtonItem()->customView()));
         },
         "none", false},
        {"a callback with another state",
         [](SinaAuthorize&, UIWebView& web) { web.loadRequest(redirect() + "?code=abc&state=forged"); },
         "SinaClientErrorDomain 101 callback", false},
        {"a callback without a code", [](SinaAuthorize&, UIWebView& web) { web.loadRequest(redirect() + "?state=x"); },
         "SinaClientErrorDomain 101 callback", false},
        {"a code the provider never gave",
         [](SinaAuthorize& a, UIWebView&) {
             // Calls the web-view delegate method directly with a code the fixture provider never
             // issued. The token request is made and refused.
             a.authorizeWebViewDidReceiveAuthorizeCode(*a.webView(), "c999" + std::string("5d1e0b9a7f"));
         },
         "SinaClientErrorDomain 100 21325", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new outcome for each case, since ends accumulates.
        outcome = std::make_shared<GrantOutcome>();
        auto a = grant();
        auto web = openConsentPage(a);
        // Paths are counted before acting, so the search below covers only this case's requests.
        const size_t before = requestedPaths().size();
        c.act(*a, *web);
        EXPECT_TRUE(pageClosed());
        // For the silent endings, the test pumps briefly (0.5) and then requires that nothing
        // arrived.
        if (c.outcome == "none") {
            (void)tvapp::test::pumpUntil([&] { return outcome->ends > 0; }, 0.5);
            EXPECT_EQ(outcome->ends, 0);
        } else {
            waitForOutcome();
            EXPECT_EQ(describe(outcome->error), c.outcome);
        }
        const auto paths = requestedPaths();
        // The search starts from before. The token endpoint is recorded under /sina with its
        // method.
        const bool asked = std::find(paths.begin() + static_cast<long>(before), paths.end(),
                                     "POST /sina/oauth2/access_token") != paths.end();
        EXPECT_EQ(asked, c.tokenAsked);
        // No case ever requested the callback address.
        for (const std::string& path : paths) EXPECT_EQ(path.find("callback"), std::string::npos) << path;
    }
}

// Navigations the page starts: the callback (scheme, host and path of the redirect address) is
// never loaded and is read by its parameters; every other page loads, whatever "code=" it holds.
TEST_F(SinaAuthorizeTest, TheCallbackIsKnownByItsAddressNotByItsText) {
    // Records which of the three web-view callbacks fired, or "nothing" when the navigation is
    // left to load.
    class Seen : public platform::Object, public sns::clients::sina::SinaAuthorizeWebViewDelegate {
    public:
        void authorizeWebViewDidReceiveAuthorizeCode(SinaAuthorizeWebView&, const std::string& code) override {
            what = "code " + code;
        }
        void authorizeWebViewDidReceiveRefusal(SinaAuthorizeWebView&) override { what = "refusal"; }
        void authorizeWebViewDidReceiveUnaskedCallback(SinaAuthorizeWebView&) override { what = "unasked"; }
        std::string what = "nothing";
    };
    const std::string cb = redirect();
    // The callback's path under another host. Since it is not the callback address, it must load
    // as an ordinary page.
    const std::string otherHost =
        "http://localhost:" + std::to_string(backend().port()) + "/tarn/api2/mod/sns/callback.php";
    // State "ok" is the one registered below. A code with another state or none is "unasked", and
    // error or error_code on the callback is a refusal. Any other address loads even when its
    // query holds code= or error_code=.
    const struct {
        std::string url;
        bool loads;
        const char* what;
    } cases[] = {
        {cb + "?code=abc&state=ok", false, "code abc"},
        {cb + "?state=ok&code=a%2Bb%3D", false, "code a+b="},
        {apiBase() + "/oauth2/authorize?qrcode=1&client_id=7081562349", true, "nothing"},
        {apiBase() + "/help?error_code=21330", true, "nothing"},
        {cb + "?error=access_denied&error_code=21330&state=ok", false, "refusal"},
        {cb + "?error_code=21330", false, "refusal"},
        {cb + "?code=abc&state=no", false, "unasked"},
        {cb + "?code=abc", false, "unasked"},
        {otherHost + "?code=abc&state=ok", true, "nothing"},
        {cb + "/more?code=abc&state=ok", true, "nothing"},
    };
    auto view = SinaAuthorizeWebView::create();
    // Registers the callback address and the state it must carry. Every case uses this one view,
    // each with a fresh delegate.
    view->setCallback(cb, "ok");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto seen = std::make_shared<Seen>();
        view->setDelegate(seen);
        // Calls the navigation hook directly; its return value says whether the web view may load
        // the URL.
        EXPECT_EQ(
            view->webViewShouldStartLoadWithRequest(*view->webView(), WebRequest{c.url}, UIWebViewNavigationTypeOther),
            c.loads);
        EXPECT_EQ(seen->what, c.what);
    }
}

TEST_F(SinaAuthorizeTest, TokenRepliesAndThePasswordGrant) {
    const struct {
        const char* name;
        std::string planned;  // empty: the provider's own answer
        int status;
        const char* password;
        std::string want;  // "uid expiresIn" or the error
    } cases[] = {
        {"the provider's token", "", 200, fixture::kSinaPassword, "1404376560 157679999"},
        {"a wrong password", "", 200, "wrong", "SinaClientErrorDomain 100 21325"},
        {"no expires_in", R"({"access_token":"2.00Tvq","uid":"77"})", 200, "x", "77 0"},
        {"a numeric uid, a text lifetime", R"({"access_token":"2.00Tvq","uid":1404376560,"expires_in":"3600"})", 200,
         "x", "1404376560 3600"},
        {"no uid", R"({"access_token":"2.00Tvq","expires_in":60})", 200, "x", "SinaClientErrorDomain 101 203"},
        {"no token", R"({"uid":"77"})", 200, "x", "SinaClientErrorDomain 101 203"},
        {"a token with a NUL", R"({"access_token":"2.00\u0000q","uid":"77"})", 200, "x",
         "SinaClientErrorDomain 101 203"},
        {"a token of 5000 bytes", R"({"access_token":")" + std::string(5000, 'q') + R"(","uid":"77"})", 200, "x",
         "SinaClientErrorDomain 101 203"},
        {"a uid with a NUL", R"({"access_token":"2.00Tvq","uid":"7\u00007"})", 200, "x",
         "SinaClientErrorDomain 101 203"},
        {"an array", R"([])", 200, "x", "SinaClientErrorDomain 101 203"},
        {"not JSON", "<html>维护中</html>", 200, "x", "SinaClientErrorDomain 101 200"},
        {"a provider error", R"({"error":"invalid_client","error_code":21324})", 400, "x",
         "SinaClientErrorDomain 100 21324"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcome = std::make_shared<GrantOutcome>();
        // plan makes the token endpoint answer with the given body and status. An empty planned
        // leaves the fixture provider to answer.
        if (!c.planned.empty()) plan("/oauth2/access_token", c.planned, c.status);
        auto a = grant();
        // The password grant posts to the token endpoint directly, with no page.
        a->startAuthorizeUsingUserID(fixture::kSinaUserName, platform::Secret(c.password));
        waitForOutcome();
        // A success prints "uid expiresIn", such as "77 0" when expires_in is missing. A failure
        // prints describe's text.
        EXPECT_EQ(outcome->error ? describe(outcome->error) : outcome->uid + " " + std::to_string(outcome->expiresIn),
                  c.want);
        EXPECT_FALSE(root->presentedViewController()) << "the password grant shows no page";
    }
    // Only the last form is checked; every case ran the password grant.
    const platform::DictRef form = lastForm("/oauth2/access_token");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->get("grant_type").str(), "password");
    EXPECT_EQ(form->get("username").str(), fixture::kSinaUserName);
}

// A provider that lets its page be cached: a plain web page of that address is answered from
// the shared download cache the second time, the authorize page never is, and it waits 60 s.
TEST_F(SinaAuthorizeTest, TheAuthorizePageIsNeverTakenFromACache) {
    // A provider of its own whose authorize page sends headers that allow caching for an hour.
    tvapp::test::HttpTestServer provider;
    provider.route("/oauth2/authorize", [](const tvapp::test::TestRequest&) {
        auto page = tvapp::test::TestResponse::text("<html><title>consent</title><body>ok</body></html>", 200,
                                                    "text/html; charset=utf-8");
        page.header("Cache-Control", "public, max-age=3600");
        page.header("Last-Modified", "Sat, 01 Jan 2022 00:00:00 GMT");
        return page;
    });
    const auto loaded = [&](const std::shared_ptr<UIWebView>& web) {
        waitFor([&] { return !web->isLoading() && web->pageTitle() == "consent"; }, "the page");
    };

    const std::string plainAddress = provider.url("/oauth2/authorize?client_id=plain");
    // The same address is loaded twice in plain web views.
    for (int opening = 0; opening < 2; ++opening) {
        auto plain = UIWebView::create(CGRectMake(0, 0, 320, 480));
        plain->loadRequest(plainAddress);
        loaded(plain);
    }
    // One request for two loads shows that the second came from the cache.
    ASSERT_EQ(provider.requestCount(), 1u) << "the provider's page must be cacheable for this test to mean anything";

    const std::string address = provider.url("/oauth2/authorize?client_id=x&display=mobile");
    for (int opening = 0; opening < 2; ++opening) {
        auto page = SinaAuthorizeWebView::create();
        // loadRequestWithURL sets the cache policy and timeout checked next on the request it
        // loads.
        page->loadRequestWithURL(address);
        EXPECT_EQ(page->webView()->request().cachePolicy, WebRequest::CachePolicy::ReloadIgnoringLocalCacheData);
        EXPECT_EQ(page->webView()->request().timeoutInterval, 60);
        loaded(page->webView());
    }
    // 1 request from the plain pair plus 2 from the authorize pages gives 3.
    EXPECT_EQ(provider.requestCount(), 3u) << "each opening of the authorize page asks the provider";
}

// Holds the provider's answers until released (or a generous real-time bound passes).
struct AnswerGate {
    // open is set under the lock and the notification is sent after unlocking; waiters then see
    // open and return.
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        // Waits at most kEventWaitSeconds of real time, so a handler cannot block the server
        // forever if release never comes.
        opened.wait_for(lock, std::chrono::duration<double>(tvapp::test::kEventWaitSeconds), [this] { return open; });
    }
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;  // guarded by mutex
};

// The page gives the provider 60 s on the clock, where the client's own default is 10 s: a page
// answered 30 s after it was asked for still loads, one silent past 60 s fails.
TEST_F(SinaAuthorizeTest, TheAuthorizePageWaitsSixtySecondsForTheProvider) {
    // Virtual time lets the 30 and 61 seconds pass at once; only the gate's bound uses real time.
    tvapp::test::VirtualClock clock;
    auto gate = std::make_shared<AnswerGate>();
    tvapp::test::HttpTestServer provider;
    // The handler blocks on the gate, so the answer comes only after the clock has moved.
    provider.route("/oauth2/authorize", [gate](const tvapp::test::TestRequest&) {
        gate->wait();
        return tvapp::test::TestResponse::text("<html><title>consent</title><body>ok</body></html>", 200,
                                               "text/html; charset=utf-8");
    });
    // This route never replies, so only the page's timeout can end its load.
    provider.route("/silent/oauth2/authorize",
                   tvapp::test::TestResponse::withFault(tvapp::test::TestResponse::Fault::NoReply));
    // Released before the server joins its threads, whatever the test's end.
    const struct ReleasedAtEnd {
        // Declared after provider, it is destroyed first, opening the gate for any handler still
        // blocked.
        ~ReleasedAtEnd() { gate->release(); }
        std::shared_ptr<AnswerGate> gate;
    } releasedAtEnd{gate};
    const struct {
        const char* name;
        std::string address;
        double silence;
        std::string title;
    } cases[] = {
        {"answered after 30 s", provider.url("/oauth2/authorize?client_id=x&display=mobile"), 30, "consent"},
        {"silent past 60 s", provider.url("/silent/oauth2/authorize?client_id=x&display=mobile"), 61, ""},
    };
    // Runs an empty task on the request thread's run loop three times, so work already queued
    // there has run.
    const auto settleRequestThread = [] {
        for (int turn = 0; turn < 3; ++turn)
            ASSERT_TRUE(tvapp::test::runOnLoopWithin(common::http::HttpRequest::threadForRequest().runLoop(), [] {}));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = SinaAuthorizeWebView::create();
        const size_t asked = provider.requestCount();
        page->loadRequestWithURL(c.address);
        // The provider has the request, so the load has been sent before time moves.
        waitFor([&] { return provider.requestCount() > asked; }, "the provider asked");
        // The client may still be starting when the provider has the request: its start (which
        // notes the time) ends before the clock moves, and its status check sees the clock
        // before the answer can arrive.
        settleRequestThread();
        // 30 s is under the 60 s limit, so the answer is still accepted; 61 s passes the limit.
        clock.advance(c.silence);
        settleRequestThread();
        // Once the gate is released the first case's handler answers. open then stays true, so the
        // silent case's release does nothing.
        gate->release();
        waitFor([&] { return !page->webView()->isLoading(); }, "the page's end");
        // The answered page has the title "consent"; the timed-out one has none.
        EXPECT_EQ(page->webView()->pageTitle(), c.title);
    }
}

// Over https the test CA must be trusted: TLS is verified, never waived.
TEST_F(SinaAuthorizeTest, AGrantOverHttpsWithTheTestCA) {
    // A TLS backend, whose certificate chains to the test CA.
    auto secure = makeBackend(true);
    const std::string base = "https://127.0.0.1:" + std::to_string(secure->port()) + "/sina";
    // The untrusted case runs first, before the CA has been added.
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "trusted" : "not trusted");
        if (trusted)
            ASSERT_TRUE(
                platform::net::TlsTrust::addTrustedCertificatePem(tvapp::test::TlsTestCerts::shared().ca.certPem));
        outcome = std::make_shared<GrantOutcome>();
        auto a = grant(base);
        a->startAuthorizeUsingUserID(fixture::kSinaUserName, platform::Secret(fixture::kSinaPassword));
        waitForOutcome();
        if (trusted) {
            EXPECT_EQ(describe(outcome->error), "none");
            EXPECT_EQ(outcome->uid, fixture::kSinaUserId);
        } else {
            // Only the prefix is compared: the error is in HttpRequestErrorDomain with a code
            // starting at 1.
            EXPECT_EQ(describe(outcome->error).rfind("HttpRequestErrorDomain 1", 0), 0u) << describe(outcome->error);
        }
    }
    // Removes the added CA so later tests run with the default trust.
    platform::net::TlsTrust::removeAllAddedCertificates();
}

}  // namespace
