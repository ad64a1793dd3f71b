// The client's toolkit pieces against the in-process fixture provider: the compose panel (its
// counter, the empty-text alert, the engine's outcomes told to its delegate, coming and going),
// the login alert (what "登录" needs, the placing by system version) and the one-call status
// poster (what counts as a success, what reaches the log).
#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWindow.h"
#include "src/sns/clients/sina/ShareDataNetwork.h"
#include "src/sns/clients/sina/SinaAuthorizeWebView.h"
#include "src/sns/clients/sina/SinaEngine.h"
#include "src/sns/clients/sina/SinaLogInAlertView.h"
#include "src/sns/clients/sina/SinaSendView.h"
#include "tests/src/sns/clients/sina/SinaFixture.h"
#include "tests/support/VirtualClock.h"

namespace sns::clients::sina::test {
namespace {

namespace fixture = tools::fixture;
using platform::Value;

// Concatenates `times` copies of `unit`, so a count of zero or less gives an empty string; the
// counter test uses it to build texts of exactly 140 and 141 characters.
std::string repeated(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// Records each delegate call as a short word, in order, so a test can compare the whole sequence.
// A failure records the error's code, or 0 when the error is null.
class PanelHeard : public platform::Object, public SinaSendViewDelegate {
public:
    void sendViewWillAppear(SinaSendView&) override { events.push_back("will appear"); }
    void sendViewDidAppear(SinaSendView&) override { events.push_back("did appear"); }
    void sendViewWillDisappear(SinaSendView&) override { events.push_back("will disappear"); }
    void sendViewDidDisappear(SinaSendView&) override { events.push_back("did disappear"); }
    void sendViewDidFinishSending(SinaSendView&) override { events.push_back("sent"); }
    void sendViewDidFailWithError(SinaSendView&, const platform::ErrorRef& e) override {
        events.push_back("failed " + std::to_string(e ? e->code() : 0));
    }
    void sendViewNotAuthorized(SinaSendView&) override { events.push_back("not authorized"); }
    void sendViewAuthorizeExpired(SinaSendView&) override { events.push_back("expired"); }
    std::vector<std::string> events;
};

// Each test gets its own virtual clock, starting at 1700000000 s, and its own recorder. Time moves
// only when a test advances the clock.
class SinaPanelsTest : public SinaFixture {
protected:
    // Every panel of a test reports into the same `heard`, so events from several panels pile up
    // in one list in the order they happen.
    std::shared_ptr<SinaSendView> panel(const std::string& text = "") {
        auto view = SinaSendView::create(fixture::kSinaAppKey, platform::Secret(fixture::kSinaAppSecret), apiBase(),
                                         redirect(), text, nullptr);
        view->setDelegate(heard);
        return view;
    }
    // Logs in through an engine of the same key; later engines read the stored token.
    std::string logIn() {
        // Ends the wait on success or on failure alike, so a failed log-in cannot hang the test.
        // The caller tells the two apart only by the token it gets back.
        class Done : public platform::Object, public SinaEngineDelegate {
        public:
            void engineDidLogIn(SinaEngine&) override { ended = true; }
            void engineDidFailToLogInWithError(SinaEngine&, const platform::ErrorRef&) override { ended = true; }
            bool ended = false;
        };
        auto done = std::make_shared<Done>();
        auto engine =
            SinaEngine::create(fixture::kSinaAppKey, platform::Secret(fixture::kSinaAppSecret), apiBase(), redirect());
        engine->setDelegate(done);
        engine->logInUsingUserID(fixture::kSinaUserName, platform::Secret(fixture::kSinaPassword));
        waitFor([&] { return done->ended; }, "the log-in");
        // An empty string means the engine held no token after the log-in, for instance when it
        // failed; the poster test asserts that it is not empty.
        return engine->accessToken() ? engine->accessToken()->reveal() : std::string();
    }
    // Counts the events first and waits for one more than that count. With two events already
    // recorded, it returns once a third one arrives, not at once.
    void sendAndWait(const std::shared_ptr<SinaSendView>& view) {
        const size_t before = heard->events.size();
        view->onSendButtonTouched();
        waitFor([&] { return heard->events.size() > before; }, "the engine's outcome");
    }

    tvapp::test::VirtualClock clock{1700000000.0};
    std::shared_ptr<PanelHeard> heard = std::make_shared<PanelHeard>();
};

// The label shows 140 minus the text's weight. 140 Chinese characters leave 0. 281 letters weigh
// 140.5 and still show "-1", so any part of a unit over the limit counts as over. Below zero, the
// send button is disabled and the label is red; otherwise it is dark gray.
TEST_F(SinaPanelsTest, TheCounterShowsWhatIsLeftAndHoldsSendBelowZero) {
    const struct {
        const char* name;
        std::string text;
        const char* shown;
        bool sendable;
    } cases[] = {
        {"empty", "", "140", true},
        {"140 Chinese", repeated("微", 140), "0", true},
        {"141 Chinese", repeated("微", 141), "-1", false},
        {"281 letters weigh 140.5", std::string(281, 'a'), "-1", false},
    };
    // One panel serves every case; each setContentText recomputes the counter, so a case depends
    // only on its own text.
    auto view = panel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->setContentText(c.text);
        EXPECT_EQ(view->wordCountLabel()->text(), c.shown);
        EXPECT_EQ(view->sendButton()->isEnabled(), c.sendable);
        // Colors are compared through their descriptions.
        EXPECT_EQ(
            view->wordCountLabel()->textColor()->description(),
            (c.sendable ? platform::ui::UIColor::darkGrayColor() : platform::ui::UIColor::redColor())->description());
    }
}

// An empty text shows a single alert and reaches neither the provider nor the delegate.
TEST_F(SinaPanelsTest, AnEmptyTextAlertsAndSendsNothing) {
    auto view = panel();
    view->onSendButtonTouched();
    const auto alerts = platform::ui::UIAlertView::visibleAlertViews();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "新浪微博");
    EXPECT_EQ(alerts[0]->message(), "请输入微博内容");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
    // Lets any queued work run first, so that the two checks below would see a request or an event
    // that had been scheduled.
    tvapp::test::pumpPending();
    EXPECT_TRUE(requestedPaths().empty());
    EXPECT_TRUE(heard->events.empty());
}

// The fresh application root has an empty keychain, so the first send reports "not authorized".
// After logIn the panel's engine reads the stored token and posts.
TEST_F(SinaPanelsTest, TheEnginesOutcomesReachTheDelegate) {
    sendAndWait(panel("没有登录"));
    EXPECT_EQ(heard->events.back(), "not authorized");

    logIn();
    sendAndWait(panel("今晚的节目"));
    EXPECT_EQ(heard->events.back(), "sent");
    EXPECT_EQ(lastForm("/2/statuses/update.json")->get("status").str(), "今晚的节目");

    // A planned 400 reply carrying an error_code must end as a failure. Only the "failed" prefix
    // is checked, not the code.
    plan("/2/statuses/update.json", R"({"error":"repeated weibo text!","error_code":20019})", 400);
    sendAndWait(panel("又一条"));
    EXPECT_EQ(heard->events.back().rfind("failed", 0), 0u) << heard->events.back();

    // This panel is created before the clock moves. Its send happens one second past the token's
    // lifetime, so it reports "expired" instead of posting.
    auto later = panel("过期了");
    clock.advance(fixture::kSinaTokenLifetime + 1);
    sendAndWait(later);
    EXPECT_EQ(heard->events.back(), "expired");
}

// Showing the panel gives "will appear" and "did appear"; closing it gives the two disappear
// events, all four in order, and then the panel is detached.
TEST_F(SinaPanelsTest, ThePanelComesAndGoesTellingItsDelegate) {
    auto view = panel("你好");
    // The animations run on the (virtual) clock.
    const auto waitWhileTimePasses = [&](size_t events, const char* what) {
        waitFor(
            [&] {
                // Each poll moves virtual time by 50 ms. Without this, the animations would never
                // finish and the wait would time out.
                clock.advance(0.05);
                return heard->events.size() == events;
            },
            what);
    };
    view->show(true);
    waitWhileTimePasses(2, "the pop-in");
    // The shown panel is placed in the fixture's window.
    EXPECT_EQ(view->superview(), window);
    EXPECT_EQ(view->panelView()->alpha(), 1.0);
    view->onCloseButtonTouched();
    waitWhileTimePasses(4, "the fade");
    EXPECT_EQ(heard->events,
              (std::vector<std::string>{"will appear", "did appear", "will disappear", "did disappear"}));
    EXPECT_FALSE(view->superview());
}

// Records each log-in request as "user/password", with the password revealed, so a single string
// shows both fields.
class LogInHeard : public platform::Object, public SinaLogInAlertViewDelegate {
public:
    void logInAlertViewLogInWithUserID(SinaLogInAlertView&, const std::string& userID,
                                       const platform::Secret& password) override {
        heard.push_back(userID + "/" + password.reveal());
    }
    std::vector<std::string> heard;
};

// With the password empty, the log-in button leaves the alert open and tells the delegate nothing.
// With both fields filled, the alert closes and reports once. Cancel closes it without a report,
// so the count stays at 1.
TEST_F(SinaPanelsTest, TheLoginAlertNeedsBothFields) {
    auto delegate = std::make_shared<LogInHeard>();
    auto alert = SinaLogInAlertView::create();
    alert->setLogInDelegate(delegate);
    alert->show();
    EXPECT_TRUE(alert->passwordTextField()->isSecureTextEntry());
    alert->userIDTextField()->setText("viewer@example.com");
    // Presses the log-in button through its index, as a tap would.
    alert->dismissWithClickedButtonIndex(SinaLogInAlertView::kLogInButtonIndex, false);
    EXPECT_TRUE(alert->isVisible()) << "an empty password keeps it open";
    EXPECT_TRUE(delegate->heard.empty());

    alert->passwordTextField()->setText("pw");
    alert->dismissWithClickedButtonIndex(SinaLogInAlertView::kLogInButtonIndex, false);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(delegate->heard, std::vector<std::string>{"viewer@example.com/pw"});

    auto cancelled = SinaLogInAlertView::create();
    cancelled->setLogInDelegate(delegate);
    cancelled->show();
    cancelled->dismissWithClickedButtonIndex(cancelled->cancelButtonIndex(), false);
    EXPECT_FALSE(cancelled->isVisible());
    EXPECT_EQ(delegate->heard.size(), 1u);

    // The vertical offset by system version: 100 for 3.x, -10 for 4.x, and 0 from 5.0 on.
    const struct {
        const char* version;
        double offset;
    } placing[] = {{"3.1.3", 100}, {"4.0", -10}, {"4.3.5", -10}, {"5.0", 0}, {"6.1", 0}};
    for (const auto& p : placing)
        EXPECT_EQ(SinaLogInAlertView::offsetForSystemVersion(p.version), p.offset) << p.version;
}

// Keeps only the last message, prefixed "ok" or "fail", which is enough because each case uses a
// fresh delegate.
class PosterHeard : public ShareDataNetworkDelegate {
public:
    void receiveSinaupdateSuccess(const std::string& message) override { heard = "ok " + message; }
    void receiveSinaupdateFaile(const std::string& message) override { heard = "fail " + message; }
    std::string heard;
};

// The poster reports success only for the fixture's own created-status reply. An error object, an
// error status, an HTML page, a refused connection and a plain-http host elsewhere all end as
// failures, with one message for bad replies and another for network failures.
TEST_F(SinaPanelsTest, ThePosterSucceedsOnlyOnAnAcceptedStatus) {
    const std::string token = logIn();
    ASSERT_FALSE(token.empty());
    // A second backend is started only to take a free port and is then destroyed. Requests to that
    // port find no listener and are refused.
    auto gone = makeBackend(false);
    const std::string refusedBase = "http://127.0.0.1:" + std::to_string(gone->port()) + "/sina";
    gone.reset();
    const struct {
        const char* name;
        std::optional<std::string> body;
        int status;
        std::string base;
        const char* heard;
    } cases[] = {
        {"a created status", std::nullopt, 200, apiBase(), "ok 分享成功"},
        {"an error object", R"({"error":"invalid_access_token","error_code":21332})", 200, apiBase(), "fail 分享出错"},
        {"an error status without an error", R"({"id":1})", 500, apiBase(), "fail 分享出错"},
        {"an HTML page", "<html><body>维护中</body></html>", 200, apiBase(), "fail 分享出错"},
        {"refused", std::nullopt, 200, refusedBase, "fail 网络出错"},
        {"plain http elsewhere: nothing sent", std::nullopt, 200, "http://example.invalid/sina", "fail 网络出错"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases without a body plan nothing, so the fixture answers with its own reply for the
        // path.
        if (c.body) plan("/2/statuses/update.json", *c.body, c.status);
        auto delegate = std::make_shared<PosterHeard>();
        auto poster = ShareDataNetwork::create(delegate, {fixture::kSinaAppKey, c.base, platform::Secret(token)});
        poster->updateSinawithContent(std::string("分享: ") + c.name);
        // The poster counts as busy from the call until the delegate hears the result.
        EXPECT_TRUE(poster->isPosting());
        waitFor([&] { return !delegate->heard.empty(); }, "the poster");
        EXPECT_EQ(delegate->heard, c.heard);
        EXPECT_FALSE(poster->isPosting());
    }
    // The last form that reached the fixture holds exactly these three fields, in this order.
    auto form = lastForm("/2/statuses/update.json");
    ASSERT_TRUE(form);
    std::vector<std::string> names;
    for (const auto& entry : *form) names.push_back(entry.key);
    EXPECT_EQ(names, (std::vector<std::string>{"source", "access_token", "status"}));
}

}  // namespace
}  // namespace sns::clients::sina::test

namespace sns::clients::sina::test {
namespace {

// The authorize panel lays itself out from the status bar orientation. In portrait (320×480), the
// panel is inset 10 on the sides and 30 at the top, giving 300×440. The container is 20 narrower
// and shorter than the panel (280×420), the web view fills the container, and the spinner sits at
// the center of the bounds. Landscape swaps the bounds to 480×320, and upside-down matches
// portrait.
TEST_F(SinaPanelsTest, TheAuthorizePanelFollowsTheStatusBar) {
    using namespace platform::ui;
    const struct {
        UIInterfaceOrientation orientation;
        CGRect bounds, panel, container;
        CGPoint spinner;
    } cases[] = {
        {UIInterfaceOrientationPortrait, CGRectMake(0, 0, 320, 480), CGRectMake(10, 30, 300, 440),
         CGRectMake(10, 10, 280, 420), CGPointMake(160, 240)},
        {UIInterfaceOrientationLandscapeLeft, CGRectMake(0, 0, 480, 320), CGRectMake(10, 20, 460, 280),
         CGRectMake(10, 10, 440, 260), CGPointMake(240, 160)},
        {UIInterfaceOrientationPortraitUpsideDown, CGRectMake(0, 0, 320, 480), CGRectMake(10, 30, 300, 440),
         CGRectMake(10, 10, 280, 420), CGPointMake(160, 240)},
    };
    auto page = SinaAuthorizeWebView::create();
    page->show(false);
    EXPECT_EQ(page->superview(), window);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        // Changes the orientation, then advances the clock one second and pumps, so the new layout
        // is in place before the frames are read.
        UIApplication::sharedApplication()->setStatusBarOrientation(c.orientation);
        clock.advance(1);
        tvapp::test::pumpPending();
        EXPECT_EQ(NSStringFromCGRect(page->bounds()), NSStringFromCGRect(c.bounds));
        EXPECT_EQ(NSStringFromCGRect(page->panelView()->frame()), NSStringFromCGRect(c.panel));
        EXPECT_EQ(NSStringFromCGRect(page->containerView()->frame()), NSStringFromCGRect(c.container));
        EXPECT_EQ(NSStringFromCGRect(page->webView()->frame()),
                  NSStringFromCGRect(CGRectMake(0, 0, c.container.size.width, c.container.size.height)));
        EXPECT_EQ(page->indicatorView()->center().x, c.spinner.x);
        EXPECT_EQ(page->indicatorView()->center().y, c.spinner.y);
    }
    // Closing removes the panel from the window.
    page->onCloseButtonTouched();
    EXPECT_FALSE(page->superview());
}

}  // namespace
}  // namespace sns::clients::sina::test
