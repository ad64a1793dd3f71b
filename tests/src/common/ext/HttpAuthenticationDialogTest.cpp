// The credentials dialog on the headless UI against loopback servers: one dialog for requests
// that need the same credentials, the next one after it closes, the form for each scheme and
// side, Login and Cancel for every match, and pictures of the dialogs for a person.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Automation.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/HttpAuthenticationDialog.h"
#include "src/common/http/HttpCredentials.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestError.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/AuthTestHandlers.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"

namespace {

namespace fs = std::filesystem;
using common::http::HttpAuthenticationDialog;
using common::http::HttpRequest;
using common::http::HttpRequestRef;
using platform::ui::Automation;
using platform::ui::UIApplication;
using tvapp::test::HttpTestServer;

// Drives the credentials dialog through real requests against loopback servers whose handlers
// demand Basic or NTLM credentials. Each test starts Tracked requests and waits until
// HttpAuthenticationDialog::current() belongs to the expected request with the expected number of
// waiting requests. It then fills the fields, presses Login or Cancel, and checks how every
// affected request ends. The fixture installs the dialog and shows a root window before each test;
// afterwards it dismisses the dialog, removes the presenter, clears both credential stores and
// hides the window, so no dialog or stored credential carries into the next test. snapshotFolder
// gives the folder where the dialog pictures are written.
std::string snapshotFolder() {
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    // Two levels up from the running executable: for an executable at build/tests/run, this gives
    // build/snapshots/common-http. create_directories does nothing when the folder already exists.
    const fs::path folder = exe.parent_path().parent_path() / "snapshots" / "common-http";
    fs::create_directories(folder);
    return folder.string();
}

// A request that ends in the recorder, with the server dialog allowed.
struct Tracked {
    HttpRequestRef request;
    // Collects the block calls; ended() and the log's counts are read by the tests.
    tvapp::test::Recorder rec;
    // The dialog flag is set before start() is ever called, because a request without it would not
    // offer its challenge to the installed presenter.
    explicit Tracked(const std::string& url) : request(HttpRequest::requestWithURL(tvapp::test::url(url))) {
        request->setShouldPresentAuthenticationDialog(true);
        // The blocks capture the recorder's log handle itself, not this Tracked, and record the
        // outcome by name so tests can count it.
        request->setCompletionBlock([l = rec.log] { l->add("block:finished"); });
        request->setFailedBlock([l = rec.log] { l->add("block:failed"); });
    }
    void start() { request->startAsynchronous(); }
    // Both the recorder and the request must agree the request is over, so that a block logged
    // before the request marks itself finished does not pass too early.
    bool ended() const { return rec.ended() && request->isFinished(); }
    // Exactly one completion block: a failure, or a second completion, leaves this false.
    bool finished() const { return rec.log->count("block:finished") == 1; }
};

class DialogTest : public ::testing::Test {
protected:
    // Both stores are emptied before the dialog is installed, so a challenge can only be answered
    // through the dialog.
    void SetUp() override {
        UIApplication::sharedApplication()->resetForTesting();
        HttpRequest::sessionCredentialsStore().clear();
        HttpRequest::sessionProxyCredentialsStore().clear();
        HttpAuthenticationDialog::install();
        // The dialog needs a visible window to present in; the last test hides this one and
        // expects the proxy challenge to fail at once instead.
        window_ = Automation::showRootViewController(platform::ui::UIViewController::create());
    }
    void TearDown() override {
        HttpAuthenticationDialog::dismiss();
        HttpRequest::setAuthenticationDialogPresenter(nullptr);
        // Runs whatever the dismissal queued while the presenter is already gone, and before the
        // stores are cleared, so nothing queued can store credentials after the clear.
        tvapp::test::pumpPending();
        HttpRequest::sessionCredentialsStore().clear();
        HttpRequest::sessionProxyCredentialsStore().clear();
        UIApplication::sharedApplication()->resetForTesting();
        window_->setHidden(true);
    }

    // Pumps the run loop until the current dialog serves forRequest and exactly `waiting` other
    // requests are queued behind it. The default of zero means none. On timeout it records a
    // failure and returns null, so callers ASSERT on the result before using it.
    static std::shared_ptr<HttpAuthenticationDialog> waitForDialog(const HttpRequestRef& forRequest,
                                                                   size_t waiting = 0) {
        std::shared_ptr<HttpAuthenticationDialog> d;
        const bool shown = tvapp::test::pumpUntil([&] {
            d = HttpAuthenticationDialog::current();
            // The waiting count is part of the condition, so a caller that has just started more
            // requests can wait for them to reach the queue too.
            return d && d->request() == forRequest &&
                   HttpAuthenticationDialog::waitingRequestsForTesting().size() == waiting;
        });
        EXPECT_TRUE(shown) << "no dialog for the request";
        return shown ? d : nullptr;
    }

    static void fill(const std::shared_ptr<HttpAuthenticationDialog>& d, const std::string& user,
                     const std::string& password) {
        // A fatal failure here returns from this helper only; the test goes on, but gtest still
        // marks it failed.
        ASSERT_TRUE(d->usernameField() && d->passwordField());
        d->usernameField()->setText(user);
        d->passwordField()->setText(password);
    }

    // Returns the title of the top item on the first navigation bar among the dialog view's direct
    // subviews, or an empty string when there is no bar.
    static std::string title(const std::shared_ptr<HttpAuthenticationDialog>& d) {
        for (const auto& v : d->view()->subviews())
            if (auto bar = std::dynamic_pointer_cast<platform::ui::UINavigationBar>(v)) return bar->topItem()->title();
        return {};
    }
    // Same search as title(); an empty result is also how a hidden prompt shows up in the
    // orientation test.
    static std::string prompt(const std::shared_ptr<HttpAuthenticationDialog>& d) {
        for (const auto& v : d->view()->subviews())
            if (auto bar = std::dynamic_pointer_cast<platform::ui::UINavigationBar>(v)) return bar->topItem()->prompt();
        return {};
    }

    std::shared_ptr<platform::ui::UIWindow> window_;
};

// Two servers on different ports of one host, each with the same credentials. a and b go to the
// same server and share the first dialog; c needs its own.
TEST_F(DialogTest, MatchingRequestsShareOneDialogAndAnotherPortWaitsForItsOwn) {
    HttpTestServer server, other;
    server.setHandler(tvapp::test::basicAuthHandler("ann", "pw"));
    other.setHandler(tvapp::test::basicAuthHandler("ann", "pw"));
    Tracked a(server.url("/a")), b(server.url("/b")), c(other.url("/c"));
    a.start();
    auto first = waitForDialog(a.request);
    ASSERT_TRUE(first);
    b.start();
    c.start();
    // b and c are both queued behind the open dialog before the dialog's contents are checked.
    ASSERT_TRUE(
        tvapp::test::pumpUntil([] { return HttpAuthenticationDialog::waitingRequestsForTesting().size() == 2; }));
    // Two requests match these credentials, which fits a and b matching while c, from the other
    // port, does not.
    ASSERT_EQ(first->requestsRequiringTheseCredentials().size(), 2u);

    // The title is the server's host, and the section header shows the name the handler challenges
    // with. For Basic, the footer warns that the password travels in the clear.
    EXPECT_EQ(title(first), "127.0.0.1");
    EXPECT_EQ(prompt(first), "Login to this secure server.");
    EXPECT_EQ(first->tableView()->numberOfSections(), 1);
    EXPECT_EQ(first->titleForHeaderInSection(*first->tableView(), 0), "tv");
    EXPECT_EQ(first->titleForFooterInSection(*first->tableView(), 0), "Password will be sent in the clear.");
    EXPECT_EQ(first->usernameField()->placeholder(), "User");
    EXPECT_TRUE(first->passwordField()->isSecureTextEntry());
    tvapp::test::pumpPending();  // the presentation finishes
    // Written only after the presentation has finished, so the picture shows the dialog in place.
    ASSERT_TRUE(Automation::snapshotScreen(snapshotFolder() + "/dialog-server-basic.png"));

    fill(first, "ann", "pw");
    // One Login answers both matching requests, and both must end with their completion block.
    first->loginWithCredentialsFromDialog();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return a.ended() && b.ended(); }));
    EXPECT_TRUE(a.finished());
    EXPECT_TRUE(b.finished());

    // The other port's request gets its own dialog once the first has gone.
    auto second = waitForDialog(c.request);
    ASSERT_TRUE(second);
    // A fresh dialog object, not the first one shown again.
    EXPECT_NE(second, first);
    second->cancelAuthenticationFromDialog();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return c.ended(); }));
    // Cancel ends c with an error and never with its completion block.
    ASSERT_TRUE(c.request->error());
    EXPECT_EQ(c.request->error()->code(), common::http::AuthenticationErrorType);
    tvapp::test::pumpPending();
    // After cancelling the last queued request, no dialog is left as current.
    EXPECT_FALSE(HttpAuthenticationDialog::current());
}

TEST_F(DialogTest, CancelGivesCode3ToEveryMatchingRequest) {
    HttpTestServer server;
    server.setHandler(tvapp::test::basicAuthHandler("ann", "pw"));
    Tracked a(server.url("/a")), b(server.url("/b"));
    a.start();
    auto d = waitForDialog(a.request);
    ASSERT_TRUE(d);
    b.start();
    // Waits for b to queue behind the dialog, so the cancel has two requests to end.
    ASSERT_TRUE(
        tvapp::test::pumpUntil([] { return HttpAuthenticationDialog::waitingRequestsForTesting().size() == 1; }));
    d->cancelAuthenticationFromDialog();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return a.ended() && b.ended(); }));
    // Every matching request, not only the one the dialog was shown for, gets the authentication
    // error.
    for (const auto* t : {&a, &b}) {
        ASSERT_TRUE(t->request->error());
        EXPECT_EQ(t->request->error()->code(), common::http::AuthenticationErrorType);
    }
    // The cancel also empties the queue of waiting requests.
    EXPECT_TRUE(HttpAuthenticationDialog::waitingRequestsForTesting().empty());
}

// With nothing typed, Login sends empty strings rather than leaving the credentials unset.
TEST_F(DialogTest, EmptyFieldsSendEmptyTexts) {
    HttpTestServer server;
    server.setHandler(tvapp::test::basicAuthHandler("ann", "pw"));
    Tracked a(server.url("/a"));
    a.start();
    auto d = waitForDialog(a.request);
    ASSERT_TRUE(d);
    d->loginWithCredentialsFromDialog();
    // Read at once after Login: the request already holds the dialog's values before any network
    // answer arrives.
    EXPECT_EQ(a.request->username(), "");
    ASSERT_TRUE(a.request->password());
    // A password object is present, holding an empty text.
    EXPECT_EQ(a.request->password()->reveal(), "");
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return a.ended(); })) << "the request must end, not wait";
    // The handler wants ann/pw, so the empty pair is refused; the request fails instead of waiting
    // on another dialog.
    EXPECT_FALSE(a.finished());
}

TEST_F(DialogTest, NtlmShowsTheDomainRowAndSendsTheDomain) {
    HttpTestServer server;
    server.setHandler(tvapp::test::ntlmAuthHandler("CORP", "ann"));
    Tracked a(server.url("/n"));
    a.start();
    auto d = waitForDialog(a.request);
    ASSERT_TRUE(d);
    // NTLM adds a second section for the domain. The secure-password footer moves to that section,
    // and the first section's footer is empty.
    ASSERT_EQ(d->tableView()->numberOfSections(), 2);
    ASSERT_TRUE(d->domainField());
    EXPECT_EQ(d->domainField()->placeholder(), "Domain");
    EXPECT_EQ(d->titleForFooterInSection(*d->tableView(), 1), "Password will be sent securely.");
    EXPECT_EQ(d->titleForFooterInSection(*d->tableView(), 0), "");
    fill(d, "ann", "pw");
    d->domainField()->setText("CORP");
    tvapp::test::pumpPending();  // the presentation finishes
    ASSERT_TRUE(Automation::snapshotScreen(snapshotFolder() + "/dialog-server-ntlm.png"));
    d->loginWithCredentialsFromDialog();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return a.ended(); }));
    EXPECT_TRUE(a.finished());
    // The handler echoes the domain and user it received, joined by one backslash.
    EXPECT_EQ(a.request->responseString(), "ntlm CORP\\ann");
}

TEST_F(DialogTest, ProxyDialogFillsTheProxyFieldsAndIsTitledWithTheProxyHost) {
    HttpTestServer proxy;
    proxy.setHandler(tvapp::test::basicAuthHandler("pat", "ppw", "gate", true));
    // The request goes through the test server as its proxy, so the challenge comes from the proxy
    // side.
    Tracked a("http://127.0.0.1:9/x");
    a.request->setProxyHost("127.0.0.1");
    a.request->setProxyPort(proxy.port());
    a.start();
    auto d = waitForDialog(a.request);
    ASSERT_TRUE(d);
    // A proxy challenge selects the proxy form: the title is the proxy host, and the prompt names
    // a proxy server.
    EXPECT_EQ(d->type(), HttpAuthenticationDialog::ProxyCredentials);
    EXPECT_EQ(title(d), "127.0.0.1");
    EXPECT_EQ(prompt(d), "Login to this secure proxy server.");
    EXPECT_EQ(d->titleForHeaderInSection(*d->tableView(), 0), "gate");
    fill(d, "pat", "ppw");
    tvapp::test::pumpPending();  // the presentation finishes
    ASSERT_TRUE(Automation::snapshotScreen(snapshotFolder() + "/dialog-proxy.png"));
    d->loginWithCredentialsFromDialog();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return a.ended(); }));
    EXPECT_TRUE(a.finished());
    // Login fills the proxy username, while the server username stays unset.
    EXPECT_EQ(a.request->proxyUsername(), "pat");
    EXPECT_FALSE(a.request->username());
}

TEST_F(DialogTest, KeyboardInsetsTheFormAndTheDialogTurnsWithTheDevice) {
    HttpTestServer server;
    server.setHandler(tvapp::test::basicAuthHandler("ann", "pw"));
    Tracked a(server.url("/a"));
    a.start();
    auto d = waitForDialog(a.request);
    ASSERT_TRUE(d);
    auto device = platform::ui::UIDevice::currentDevice();
    // The device reports orientation notifications while the dialog is shown.
    EXPECT_TRUE(device->isGeneratingDeviceOrientationNotifications());

    // The keyboard's end frame is 216 tall; the form's bottom inset is expected to take that
    // height.
    platform::NotificationCenter::defaultCenter().post(
        platform::ui::UIKeyboardWillShowNotification, nullptr,
        platform::Dictionary::of(
            {{platform::ui::UIKeyboardFrameEndUserInfoKey,
              platform::Value(platform::ui::NSValue::valueWithCGRect(platform::ui::CGRectMake(0, 264, 320, 216)))}}));
    EXPECT_EQ(d->tableView()->contentInset().bottom, 216);

    // For each orientation: the expected rotation of the dialog view, and whether the navigation
    // prompt is shown. Both landscapes hide it.
    struct Turn {
        platform::ui::UIDeviceOrientation orientation;
        double angle;
        bool prompt;
    } turns[] = {{platform::ui::UIDeviceOrientationLandscapeLeft, M_PI / 2, false},
                 {platform::ui::UIDeviceOrientationPortraitUpsideDown, M_PI, true},
                 {platform::ui::UIDeviceOrientationLandscapeRight, -M_PI / 2, false},
                 {platform::ui::UIDeviceOrientationPortrait, 0, true}};
    for (const auto& t : turns) {
        device->setOrientation(t.orientation);
        tvapp::test::pumpPending();
        const auto tr = d->view()->transform();
        // For a pure rotation by θ, the transform's a is cos θ and b is sin θ, so atan2(b, a)
        // gives θ back. LandscapeLeft, for example, expects a = 0 and b = 1, which is π/2.
        EXPECT_NEAR(std::atan2(tr.b, tr.a), t.angle, 1e-9) << t.orientation;
        // prompt() returns an empty text when the prompt is hidden, so emptiness stands for
        // hidden.
        EXPECT_EQ(prompt(d).empty(), !t.prompt) << t.orientation;
    }
    d->cancelAuthenticationFromDialog();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return a.ended(); }));
    // Dropping the test's hold and pumping lets the dialog go away before TearDown dismisses.
    d.reset();
    tvapp::test::pumpPending();
}

// Installed, but with no window on screen to show it in: the proxy challenge fails at once.
TEST_F(DialogTest, ProxyChallengeWithNoWindowForTheDialogFailsAtOnce) {
    // The fixture's window is hidden first; the loop then checks that no other window of the
    // application is on screen.
    window_->setHidden(true);
    for (const auto& w : UIApplication::sharedApplication()->windows())
        ASSERT_TRUE(w->isHidden()) << "a window is on screen";
    tvapp::test::expectProxyChallengeFailsAtOnce();
}

}  // namespace
