// The Facebook client against its loopback platform over TLS: replies read by the JSON rule
// (and what ends a session: the expired-token code only), a picture sent as a strict multipart
// PNG part, the login answers through the inline dialog and through handleOpenURL with the
// state checked, and the feed dialog's links and form. No log shows the token.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/network/TlsIdentity.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/WebResourceLoader.h"
#include "src/common/ext/HttpWebResourceLoader.h"
#include "src/sns/clients/facebook/Facebook.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TlsTestCerts.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/providers/FacebookTestProvider.h"
#include "tests/support/providers/PeerFormFields.h"

namespace sns::clients::facebook {
namespace {

using platform::Value;
using tvapp::test::FacebookTestProvider;

// Every answer the client and its requests and dialogs give, in order.
class Recorder : public platform::Object,
                 public FacebookSessionDelegate,
                 public FacebookRequestDelegate,
                 public FacebookDialogDelegate {
public:
    void fbDidLogin() override { events.push_back("login"); }
    // The two refusals get different strings, so a case can tell a user's cancel from every other
    // failed login.
    void fbDidNotLogin(bool cancelled) override { events.push_back(cancelled ? "not login: cancelled" : "not login"); }
    void fbSessionInvalidated() override { events.push_back("invalidated"); }
    // Keeps the last result so a test can read its description or raw bytes once the events have
    // come.
    void requestDidLoad(FacebookRequest&, const Value& result) override {
        loaded = result;
        events.push_back("loaded");
    }
    // The error is kept for its userInfo, and the event carries its code, so an expected list
    // checks the code as well as the order.
    void requestDidFailWithError(FacebookRequest&, const platform::ErrorRef& error) override {
        failure = error;
        events.push_back("failed " + std::to_string(error->code()));
    }
    // The whole redirect URL goes into the event, so a test also checks its query, such as
    // post_id.
    void dialogCompleteWithUrl(const std::string& url) override { events.push_back("complete " + url); }
    void dialogDidComplete(FacebookDialog&) override { events.push_back("did complete"); }
    void dialogDidNotComplete(FacebookDialog&) override { events.push_back("did not complete"); }
    void dialogDidFailWithError(FacebookDialog&, const platform::ErrorRef& error) override {
        events.push_back("dialog failed " + std::to_string(error->code()));
    }

    // Tests compare the whole vector, so an extra, missing or reordered answer fails. Each case
    // clears it before acting.
    std::vector<std::string> events;
    Value loaded;
    platform::ErrorRef failure;
};

class FacebookTest : public testing::Test {
protected:
    // The test CA is trusted before anything connects, so TLS to the provider succeeds. The window
    // is made key so that dialogs have somewhere to show. All four bases point at the provider.
    void SetUp() override {
        // ASSERT stops the test at once if the CA cannot be trusted, since every later exchange
        // would fail anyway.
        ASSERT_TRUE(platform::net::TlsTrust::addTrustedCertificatePem(tvapp::test::TlsTestCerts::shared().ca.certPem));
        common::http::HttpWebResourceLoader::install();
        window->makeKeyAndVisible();
        facebook->setEndpoints({.dialogBase = service.dialogBase(),
                                .graphBase = service.graphBase(),
                                .restBase = service.restBase(),
                                .loginSite = service.loginSite()});
    }
    void TearDown() override {
        // This runs first, while the logs still hold the whole test's output. The provider's
        // canaries are checked against them, so a token in any log fails the test.
        tvapp::test::expectNoCanaryLeaks(service.peer().canaries(), logs);
        window->setHidden(true);
        platform::ui::UIApplication::sharedApplication()->resetForTesting();
        platform::ui::UIWebView::clearPagesForTesting();
        platform::ui::WebResourceLoading::removeAllLoadersForTesting();
        platform::net::TlsTrust::removeAllAddedCertificates();
        // Runs the work still queued, so nothing from this test fires after the global state above
        // has been reset.
        tvapp::test::pumpPending();
    }

    // A token that never expires makes isSessionValid true, as the "never expires" case of the
    // validity test shows.
    void logIn() {
        facebook->setAccessToken(platform::Secret(service.token()));
        facebook->setExpirationDate(services::kImplicitGrantNeverExpires);
    }
    // The events after `action`, once `count` have come.
    std::vector<std::string> eventsAfter(size_t count) {
        // EXPECT rather than ASSERT, so a timeout is recorded but the events heard so far are
        // still returned and compared.
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return recorder->events.size() >= count; }));
        // Pumps once more after the count is reached, so a late extra event shows up in the
        // returned vector and breaks the equality.
        tvapp::test::pumpPending();
        return recorder->events;
    }

    tvapp::test::TempAppRoot root;
    // Captures the log output that TearDown checks for canaries.
    platform::LogCapture logs;
    FacebookTestProvider service;
    // Declared before facebook, because the member initializers run in order and create needs the
    // recorder.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<Facebook> facebook = Facebook::create("1044", std::nullopt, recorder);
    std::shared_ptr<platform::ui::UIWindow> window =
        platform::ui::UIWindow::create(platform::ui::CGRectMake(0, 0, 320, 480));
};

TEST_F(FacebookTest, RepliesAreReadByTheJsonRuleAndOnlyTheExpiredTokenCodeEndsTheSession) {
    // An empty result means the loaded value is not checked; endsSession adds an "invalidated"
    // event after the answer.
    const struct {
        int status;
        const char* body;
        std::string event;
        std::string result;  // the loaded value's description
        bool endsSession;
    } cases[] = {
        {200, "true", "loaded", "{result=true;}", false},
        {200, "false", "failed 10000", "", false},
        {200, "[1,2]", "loaded", "(1,2)", false},
        {200, R"({"data":[1],"error_msg":"Invalid"})", "failed 10000", "", false},
        {200, R"({"error_code":17,"error_msg":"limit"})", "failed 17", "", false},
        {200, "not json", "loaded", "", false},
        {502, "<html>Bad gateway</html>", "failed 10000", "", false},
        {400, R"({"error":{"message":"expired","type":"OAuthException","code":190}})", "failed 10000", "", true},
        {200, R"({"error_code":190,"error_msg":"expired"})", "failed 190", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The previous case may have ended the session, so each case logs in again.
        logIn();
        recorder->events.clear();
        recorder->loaded = {};
        // Scripts exactly one reply for /graph/x with the case's body and status.
        service.peer().script("", FacebookTestProvider::kHost, "/graph/x",
                              {tvapp::test::TestResponse::text(c.body, c.status, "application/json")});
        facebook->requestWithGraphPath("x", recorder);
        // Examples: a 200 body with error_code 17 gives "failed 17". The same code 190 gives
        // "failed 190" and then "invalidated". A 400 OAuthException body with code 190 gives
        // "failed 10000" yet still ends the session.
        std::vector<std::string> expected{c.event};
        if (c.endsSession) expected.push_back("invalidated");
        EXPECT_EQ(eventsAfter(expected.size()), expected);
        if (!c.result.empty()) {
            std::string shown = recorder->loaded.description();
            // Spaces, newlines and quotes are dropped before comparing. A bare true then reads
            // {result=true;} and [1,2] reads (1,2).
            std::erase_if(shown, [](char ch) { return ch == ' ' || ch == '\n' || ch == '"'; });
            EXPECT_EQ(shown, c.result);
        }
        // A body that is not JSON still counts as loaded, and the value keeps the raw bytes.
        if (std::string(c.body) == "not json") EXPECT_EQ(recorder->loaded.bytes(), "not json");
        if (std::string(c.body) == "false")
            EXPECT_EQ(recorder->failure->userInfo()->get("error_msg").str(), "This operation can not be completed");
        EXPECT_EQ(facebook->isSessionValid(), !c.endsSession);
        // Every request has ended and been released, whichever way it went.
        EXPECT_EQ(facebook->runningRequestCount(), 0u);
    }
}

// A session is valid while it has a token whose expiry is still ahead on the clock.
TEST_F(FacebookTest, ASessionIsValidOnlyWithATokenThatHasNotExpired) {
    // A virtual clock fixes now, so the boundary cases below are exact.
    tvapp::test::VirtualClock clock;
    const double now = clock.now();
    const struct {
        const char* name;
        const char* token;
        std::optional<double> expires;
        bool valid;
    } cases[] = {
        {"expires in an hour", "tok", now + 3600, true},
        {"never expires", "tok", services::kImplicitGrantNeverExpires, true},
        {"expired a second ago", "tok", now - 1, false},
        {"expires this second", "tok", now, false},
        {"no expiry date", "tok", std::nullopt, false},
        {"an empty token", "", now + 3600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets both token and expiry, so nothing carries over from the case before.
        facebook->setAccessToken(platform::Secret(c.token));
        facebook->setExpirationDate(c.expires);
        EXPECT_EQ(facebook->isSessionValid(), c.valid);
    }
}

// A delegate that answers to neither outcome hears the progress and nothing more, whatever the
// reply says; the request then stays loading.
TEST_F(FacebookTest, ADelegateWithoutTheOutcomeRoleHearsOnlyTheProgress) {
    // Implements only the progress delegate, not the outcome callbacks that Recorder has.
    class ProgressOnly : public platform::Object, public FacebookRequestProgressDelegate {
    public:
        void requestLoading(FacebookRequest&) override { heard.emplace_back("loading"); }
        void requestDidReceiveResponse(FacebookRequest&, int status) override {
            heard.push_back("response " + std::to_string(status));
        }
        void requestDidLoadRawResponse(FacebookRequest&, const std::string& body) override {
            heard.push_back("raw " + body);
        }
        std::vector<std::string> heard;
    };
    const struct {
        int status;
        const char* body;
    } cases[] = {{200, R"({"id":"1"})"}, {200, "false"}, {502, "<html>Bad gateway</html>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        service.peer().script("", FacebookTestProvider::kHost, "/graph/x",
                              {tvapp::test::TestResponse::text(c.body, c.status, "application/json")});
        auto listener = std::make_shared<ProgressOnly>();
        // Built directly with an empty params dictionary and the full graph URL, not through the
        // client.
        auto request = FacebookRequest::getRequestWithParams(platform::Dictionary::make(), "GET", listener,
                                                             service.graphBase() + "x");
        request->connect();
        // loading() turns false when the exchange ends, even though no outcome is delivered.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !request->loading(); }));
        tvapp::test::pumpPending();
        EXPECT_EQ(listener->heard, (std::vector<std::string>{"loading", "response " + std::to_string(c.status),
                                                             std::string("raw ") + c.body}));
        // state() still reads loading, and no error is set, whether the reply was a success, false
        // or a 502.
        EXPECT_EQ(request->state(), kFacebookRequestStateLoading);
        EXPECT_FALSE(request->error());
    }
}

TEST_F(FacebookTest, APictureTravelsAsAStrictPngFilePartAndTextsInTheAddressAndBody) {
    logIn();
    // The message holds &, =, a space and a non-ASCII letter, so escaping is tested both in the
    // address and in the body.
    auto params = platform::Dictionary::of(
        {{"message", Value("a&b=c ü")}, {"picture", Value(platform::ui::UIImage::imageNamed("news.png"))}});
    facebook->requestWithGraphPath("me/photos", params, "POST", recorder);
    EXPECT_EQ(eventsAfter(1), std::vector<std::string>{"loaded"});
    const auto calls = service.graphCalls();
    ASSERT_EQ(calls.size(), 1u);
    // An empty partsError means the provider parsed the multipart body under its strict rules
    // without complaint.
    EXPECT_EQ(calls[0].partsError, "");
    EXPECT_EQ(calls[0].query.at("message"), "a&b=c ü");
    // The image goes only in the body, never in the query.
    EXPECT_EQ(calls[0].query.count("picture"), 0u);
    std::vector<std::string> parts;
    for (const auto& part : calls[0].parts) parts.push_back(part.name + " " + part.fileName.value_or("-"));
    // "-" marks a part with no file name. Only the picture is a file part, named "picture", and it
    // comes last, after the text fields and the access token.
    EXPECT_EQ(parts, (std::vector<std::string>{"message -", "format -", "sdk -", "sdk_version -", "access_token -",
                                               "picture picture"}));
    const auto& picture = calls[0].parts.back();
    EXPECT_NE(picture.headerText.find("Content-Type: image/png"), std::string::npos);
    // The part's bytes must decode back into an image, not just carry the PNG header.
    EXPECT_TRUE(platform::ui::UIImage::imageWithData(picture.content));
    EXPECT_EQ(calls[0].parts.front().content, "a&b=c ü");
}

TEST_F(FacebookTest, TheInlineLoginTakesOnlyAnAnswerWithItsState) {
    const struct {
        FacebookTestProvider::Login login;
        std::string event;
    } cases[] = {
        {FacebookTestProvider::Login::Grant, "login"},
        {FacebookTestProvider::Login::Deny, "not login: cancelled"},
        {FacebookTestProvider::Login::ProviderError, "not login"},
        {FacebookTestProvider::Login::CancelWithCode, "not login"},
        {FacebookTestProvider::Login::WrongState, "not login"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event + " " + std::to_string(static_cast<int>(c.login)));
        // Every case starts with no token, so a valid session afterwards can only come from this
        // login.
        facebook->invalidateSession();
        recorder->events.clear();
        service.setLogin(c.login, "0");
        facebook->authorize({"publish_stream"});
        EXPECT_EQ(eventsAfter(1), std::vector<std::string>{c.event});
        // The inline dialog answers without opening any URL outside the app.
        EXPECT_TRUE(platform::ui::UIApplication::sharedApplication()->openedURLs().empty());
        EXPECT_EQ(facebook->isSessionValid(), c.event == "login");
        if (c.event == "login") {
            EXPECT_EQ(facebook->accessToken()->reveal(), service.token());
            EXPECT_EQ(facebook->expirationDate(), services::kImplicitGrantNeverExpires) << "expires_in 0";
        }
        // The next case waits until this login dialog has left its superview.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !facebook->loginDialog()->superview(); }));
    }
}

TEST_F(FacebookTest, AnAnswerThroughTheBrowserIsTakenByHandleOpenURL) {
    const struct {
        // The state is taken from the opened URL. The forged case names its own state, so it is
        // left as it is.
        std::string answer;  // after "#", "&state=" added unless it names one
        std::string event;
    } cases[] = {
        {"access_token=T0k&expires_in=0", "login"},
        {"error=access_denied&error_reason=user_denied", "not login: cancelled"},
        {"error=access_denied&error_code=200", "not login"},
        {"access_token=T0k&state=forged", "not login"},
    };
    auto app = platform::ui::UIApplication::sharedApplication();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        recorder->events.clear();
        app->resetForTesting();
        facebook->invalidateSession();
        facebook->authorizeWithFBAppAuth(false, true);
        ASSERT_EQ(app->openedURLs().size(), 1u);
        const std::string opened = app->openedURLs()[0];
        // rfind with position 0 only matches at the start, so this checks that the opened URL
        // begins with the oauth dialog address.
        EXPECT_EQ(opened.rfind(service.dialogBase() + "oauth?", 0), 0u) << opened;
        const auto query = tvapp::test::peerFormFields(opened.substr(opened.find('?') + 1));
        EXPECT_EQ(query.at("redirect_uri"), "fb1044://authorize");
        std::string answer = "fb1044://authorize#" + c.answer;
        if (c.answer.find("state=") == std::string::npos) answer += "&state=" + query.at("state");
        // An answer under another app's scheme is refused and reports nothing; the event check
        // below sees just one event.
        EXPECT_FALSE(facebook->handleOpenURL("fb999://authorize#" + c.answer));
        // The matching answer is taken and reports its outcome.
        EXPECT_TRUE(facebook->handleOpenURL(answer));
        EXPECT_EQ(recorder->events, std::vector<std::string>{c.event});
        if (c.event == "login") EXPECT_EQ(facebook->expirationDate(), services::kImplicitGrantNeverExpires);
        // The answer is taken once.
        recorder->events.clear();
        // The same answer again is still handled, but the state has already been used, so it only
        // yields "not login".
        EXPECT_TRUE(facebook->handleOpenURL(answer));
        EXPECT_EQ(recorder->events, std::vector<std::string>{"not login"});
    }
}

TEST_F(FacebookTest, TheFeedDialogOpensTappedLinksOutsideAndEndsAtItsRedirect) {
    logIn();
    // The link carries its own query, which must come through intact in the dialog's address.
    facebook->dialog("feed", platform::Dictionary::of({{"link", Value("http://127.0.0.1/a?b=c")}}), recorder);
    const auto dialog = facebook->fbDialog();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return dialog->webView()->pageTitle() == "Post to Wall"; }));
    // The fields are read from the query of the URL the dialog loaded.
    const auto page = tvapp::test::peerFormFields(dialog->loadingURL().substr(dialog->loadingURL().find('?') + 1));
    EXPECT_EQ(page.at("link"), "http://127.0.0.1/a?b=c");
    EXPECT_EQ(page.at("app_id"), "1044");
    EXPECT_EQ(page.at("redirect_uri"), "fbconnect://success");

    // Tapping a link inside the dialog opens the provider's outside link through the application.
    // It leaves the dialog up and sends the delegate nothing.
    ASSERT_TRUE(dialog->webView()->tapLinkWithText("Elsewhere"));
    tvapp::test::pumpPending();
    EXPECT_EQ(platform::ui::UIApplication::sharedApplication()->openedURLs(),
              std::vector<std::string>{service.outsideLink()});
    EXPECT_TRUE(dialog->superview()) << "the dialog stays";
    EXPECT_TRUE(recorder->events.empty());

    dialog->webView()->submitForm(service.dialogBase() + "feed/submit");
    EXPECT_EQ(eventsAfter(2), (std::vector<std::string>{"complete fbconnect://success?post_id=4_17", "did complete"}));
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !dialog->superview(); }));
}

TEST_F(FacebookTest, TheDialogKnowsItsRedirectsByHostAndPath) {
    const struct {
        std::string redirect;
        std::vector<std::string> events;
    } cases[] = {
        {"fbconnect://success?post_id=1", {"complete fbconnect://success?post_id=1", "did complete"}},
        {"fbconnect://cancel", {"did not complete"}},
        {"FBConnect://Cancel/", {"did not complete"}},
        {"fbconnect://cancel?error_code=4201&error_msg=User%20canceled", {"dialog failed 4201"}},
        {"fbconnect://cancelled?x=1", {"complete fbconnect://cancelled?x=1", "did complete"}},
    };
    logIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect);
        recorder->events.clear();
        // Sets the redirect the provider answers the form with in this case.
        service.setFeedOutcome(c.redirect);
        facebook->dialog("feed", recorder);
        const auto dialog = facebook->fbDialog();
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return dialog->webView()->pageTitle() == "Post to Wall"; }));
        dialog->webView()->submitForm(service.dialogBase() + "feed/submit");
        EXPECT_EQ(eventsAfter(c.events.size()), c.events);
        // Each dialog must leave its superview before the next case opens a new one.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !dialog->superview(); }));
    }
}

}  // namespace
}  // namespace sns::clients::facebook
