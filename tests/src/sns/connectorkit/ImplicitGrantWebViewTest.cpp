// An authorise page on a loopback peer whose chain ends at a custom-scheme callback: the web
// view offers each hop with its type, the watcher takes the callback with its fragment and the
// custom address is never fetched; injected load errors reach the page's did-fail.
#include <gtest/gtest.h>

#include "platform/network/TlsIdentity.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/WebResourceLoader.h"
#include "src/common/ext/HttpWebResourceLoader.h"
#include "src/sns/connectorkit/ImplicitGrantWatcher.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TlsTestCerts.h"
#include "tests/support/providers/LoopbackPeer.h"

namespace {

using namespace platform::ui;
using sns::services::ImplicitGrant;
using sns::services::ImplicitGrantWatcher;
using tvapp::test::LoopbackPeer;

// The authorise page's delegate as a connector writes it: the callback is taken, never loaded.
class GrantPage : public platform::Object, public UIWebViewDelegate {
public:
    // The watcher is built without a state because the scripted redirect carries none.
    explicit GrantPage(std::string_view callback) : watcher(callback, ImplicitGrantWatcher::StateUse::None) {}

    // Each hop is recorded as "type url" before any decision is made. Only an address the watcher
    // recognises is offered to it and refused by returning false, which keeps the web view from
    // loading the custom-scheme address. Every other hop is let through.
    bool webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& request,
                                           UIWebViewNavigationType type) override {
        offered.push_back(std::to_string(type) + " " + request.url);
        if (!watcher.isCallback(request.url)) return true;
        grant = watcher.offer(request.url);
        return false;
    }
    // Finishing and failing both set ended. loadUntilEnded waits on this flag or on a grant.
    void webViewDidFinishLoad(UIWebView&) override { ended = true; }
    void webViewDidFailLoadWithError(UIWebView&, const platform::ErrorRef& error) override {
        failures.push_back(error->domain() + " " + std::to_string(error->code()));
        ended = true;
    }

    ImplicitGrantWatcher watcher;
    std::vector<std::string> offered;
    std::vector<std::string> failures;
    // Kept as an optional, so "no callback was seen" stays distinct from a callback that came back
    // with some outcome other than Granted.
    std::optional<ImplicitGrant> grant;
    bool ended = false;
};

class ImplicitGrantWebViewTest : public testing::Test {
protected:
    // The test CA is trusted and the HTTP loader installed before any load starts. The delegate is
    // set after the view is in a visible key window.
    void SetUp() override {
        ASSERT_TRUE(platform::net::TlsTrust::addTrustedCertificatePem(tvapp::test::TlsTestCerts::shared().ca.certPem));
        common::http::HttpWebResourceLoader::install();
        window_->addSubview(web_);
        window_->makeKeyAndVisible();
        web_->setDelegate(page_);
    }
    // Undoes each global change SetUp and the tests make: injected pages, loaders and added trust.
    // pumpPending then drains queued work so none of it runs against the next test.
    void TearDown() override {
        window_->setHidden(true);
        UIWebView::clearPagesForTesting();
        WebResourceLoading::removeAllLoadersForTesting();
        platform::net::TlsTrust::removeAllAddedCertificates();
        tvapp::test::pumpPending();
    }

    // Clearing ended first stops an earlier load's end from satisfying this wait. The wait stops
    // at whichever comes first, a reported end or a grant, and pumpPending then lets any remaining
    // callbacks land before the test's checks.
    void loadUntilEnded(const std::string& url) {
        page_->ended = false;
        web_->loadRequest(url);
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return page_->ended || page_->grant.has_value(); }));
        tvapp::test::pumpPending();
    }

    LoopbackPeer peer_{true};
    std::shared_ptr<UIWindow> window_ = UIWindow::create(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<UIWebView> web_ = UIWebView::create(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<GrantPage> page_ = std::make_shared<GrantPage>("fbconnect://success");
};

// The chain runs start, then a 302 to login, then a 302 to the callback. All three hops are
// offered with the Other type, and the callback's fragment survives the redirect, so the token and
// its never-expires expiry are read.
TEST_F(ImplicitGrantWebViewTest, TheCallbackAtTheEndOfARedirectChainIsTakenNotFetched) {
    const std::string start = peer_.url("facebook.localhost", "/dialog/oauth?client_id=c");
    const std::string login = peer_.url("facebook.localhost", "/login");
    const std::string callback = "fbconnect://success#access_token=a&expires_in=0";
    peer_.script("GET", "facebook.localhost", "/dialog/oauth", {LoopbackPeer::redirect(login)});
    peer_.script("GET", "facebook.localhost", "/login", {LoopbackPeer::redirect(callback)});
    loadUntilEnded(start);
    const std::string other = std::to_string(UIWebViewNavigationTypeOther) + " ";
    EXPECT_EQ(page_->offered, (std::vector<std::string>{other + start, other + login, other + callback}));
    ASSERT_TRUE(page_->grant);
    EXPECT_EQ(page_->grant->outcome, ImplicitGrant::Outcome::Granted);
    EXPECT_EQ(page_->grant->accessToken.reveal(), "a");
    EXPECT_EQ(page_->grant->expiresAt, sns::services::kImplicitGrantNeverExpires);
    std::vector<std::string> fetched;
    // The peer saw only the two loopback hops and never the custom address. path() drops the
    // query, so the first request shows as "/dialog/oauth" without "?client_id=c".
    for (const auto& request : peer_.requests()) fetched.push_back(tvapp::test::peerHostOf(request) + request.path());
    EXPECT_EQ(fetched, (std::vector<std::string>{"facebook.localhost/dialog/oauth", "facebook.localhost/login"}));
}

// setPage answers the given URL with an injected error instead of fetching it. The delegate must
// get that error's domain and code unchanged.
TEST_F(ImplicitGrantWebViewTest, InjectedLoadErrorsReachDidFail) {
    const struct {
        const char* domain;
        long code;
    } cases[] = {{"WebKitErrorDomain", 102}, {"NSURLErrorDomain", -999}};
    for (const auto& c : cases) {
        const std::string url = peer_.url("facebook.localhost", "/dialog/oauth?e=" + std::to_string(c.code));
        UIWebView::setPage(url, WebPage{.error = platform::Error::make(c.domain, c.code)});
        // The page object persists across the loop, so failures are cleared for each case.
        page_->failures.clear();
        loadUntilEnded(url);
        EXPECT_EQ(page_->failures, std::vector<std::string>{std::string(c.domain) + " " + std::to_string(c.code)});
    }
    // Injected pages never reach the network, and an error page yields no grant.
    EXPECT_TRUE(peer_.requests().empty());
    EXPECT_FALSE(page_->grant);
}

}  // namespace
