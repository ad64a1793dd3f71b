/*
 * Drives the feedback and about screens as the home grid opens them, through the account screens
 * fixture and its backend. The feedback checks cover the send button following the text, the text
 * view's styling and its fit above the keyboard, the single comment request a send makes, and
 * failures that keep both the screen and its text. The about checks cover the page loaded from the
 * about address, its background, failures that leave the page empty, and a stored copy shown once
 * the server is gone. Cases that point the services at a refusing or failing backend set the fault
 * back to none afterwards.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIWebView.h"
#include "src/app/account/AboutViewController.h"
#include "src/app/account/FeedbackViewController.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "tests/src/app/account/AccountScreensFixture.h"
#include "tests/support/VirtualClock.h"

namespace {

using app::account::AboutViewController;
using app::account::FeedbackViewController;
using platform::ui::Automation;
using platform::ui::UIKeyboard;

class FeedbackScreenTest : public app::account::test::AccountScreensFixture {
protected:
    std::shared_ptr<FeedbackViewController> open() {
        auto s = present(FeedbackViewController::create());
        tvapp::test::pumpPending();
        return s;
    }
};

// One typed character enables Send and one deleteBackward empties the text again, so the button
// follows the text's emptiness on each change.
TEST_F(FeedbackScreenTest, SendIsOnExactlyWhileThereIsText) {
    auto s = open();
    EXPECT_EQ(s->title(), "Feedback");
    EXPECT_TRUE(s->textView()->isFirstResponder());
    EXPECT_FALSE(s->sendButton()->isEnabled());
    ASSERT_TRUE(Automation::typeText(s->textView(), "好"));
    EXPECT_TRUE(s->sendButton()->isEnabled());
    ASSERT_TRUE(s->textView()->deleteBackward());
    EXPECT_FALSE(s->sendButton()->isEnabled());
}

TEST_F(FeedbackScreenTest, TheTextViewHasRoundedCornersAndASoftShadow) {
    const auto& layer = open()->textView()->layer();
    EXPECT_DOUBLE_EQ(layer->cornerRadius(), 6);
    EXPECT_TRUE(platform::ui::sameColor(layer->shadowColor(), platform::ui::UIColor::blackColor()));
    EXPECT_DOUBLE_EQ(layer->shadowOpacity(), 0.6);
    EXPECT_DOUBLE_EQ(layer->shadowRadius(), 1);
    EXPECT_EQ(layer->shadowOffset().width, 0);
    EXPECT_EQ(layer->shadowOffset().height, 0);
}

// The keyboard frame is in window coordinates (converted from nullptr) and is brought into the
// screen's view; the text view's bottom must sit 10 above its top, so a keyboard top of 200 in the
// view means a bottom of 190.
TEST_F(FeedbackScreenTest, TheTextViewEndsTenAboveTheKeyboard) {
    auto s = open();
    EXPECT_TRUE(s->addNotify());
    EXPECT_TRUE(UIKeyboard::isVisible());
    const auto keyboard = s->view()->convertRectFromView(UIKeyboard::shownFrame(), nullptr);
    const auto frame = s->textView()->frame();
    EXPECT_DOUBLE_EQ(frame.origin.y + frame.size.height, keyboard.origin.y - 10);
    EXPECT_GT(frame.size.height, 100);

    // A taller keyboard while the screen shows.
    const auto taller = platform::ui::CGRectMake(0, 200, 320, 280);
    // The frame is read right after the post with no pump, so the screen must refit the text view
    // synchronously on the will-show notification.
    platform::NotificationCenter::defaultCenter().post(
        platform::ui::UIKeyboardWillShowNotification, nullptr,
        platform::Dictionary::of({{platform::ui::UIKeyboardFrameEndUserInfoKey,
                                   platform::Value(platform::ui::NSValue::valueWithCGRect(taller))}}));
    const auto moved = s->textView()->frame();
    EXPECT_DOUBLE_EQ(moved.origin.y + moved.size.height, s->view()->convertRectFromView(taller, nullptr).origin.y - 10);
}

TEST_F(FeedbackScreenTest, TheBackendTakingTheTextThanksAndCloses) {
    auto s = open();
    ASSERT_TRUE(Automation::typeText(s->textView(), "节目很好看"));
    ASSERT_TRUE(tapItem(s->sendButton()));
    // Read right after the tap, before any reply, so Sending... must show at once; the thanks
    // message is still up after the screen has closed.
    EXPECT_EQ(overlayText(), "Sending...");
    waitFor([&] { return closed(); }, "the screen to close");
    EXPECT_EQ(overlayText(), "Thanks for your feedback!");
    // requestsTo matches by path prefix below /tarn/api2, so exactly one match means the send was
    // made once and not repeated.
    auto sent = requestsTo("/mod/comment");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["form"]["content"].str(), "节目很好看");
    EXPECT_EQ(sent[0]["form"]["mod"].str(), "feedback");
}

// Each case opens a fresh screen: only the first refuses the connection, the second has the
// backend answer 500, and the third differs from a working send only by its text.
TEST_F(FeedbackScreenTest, AFailureKeepsTheScreenAndTheText) {
    const struct {
        const char* name;
        const char* fault;
        const char* text;
        bool refused;
    } cases[] = {
        {"refused connection", "none", "连不上", true},
        {"server error", "500", "服务器错误", false},
        {"status 0", "none", "样例:拒收", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The returned value is kept to the end of this case, and the services are pointed anew
        // for each case.
        const auto gone = pointServicesForCase(c.refused, c.fault);
        auto s = open();
        ASSERT_TRUE(Automation::typeText(s->textView(), c.text));
        ASSERT_TRUE(tapItem(s->sendButton()));
        waitFor([&] { return overlayText() != "Sending..."; }, "the answer");
        EXPECT_EQ(overlayText(), "Thanks for your feedback, but send fail!");
        EXPECT_FALSE(closed());
        EXPECT_EQ(s->textView()->text(), c.text);
        root->dismissViewControllerAnimated(false);
        // The message stays in front of whatever screen comes next, taking its taps, until it goes.
        waitFor([&] { return overlayText().empty(); }, "the message to go");
    }
    // Put back so later tests do not meet the last case's fault.
    backend().setFault("none");
}

TEST_F(FeedbackScreenTest, CancelCloses) {
    auto s = open();
    ASSERT_TRUE(
        tapItem(std::dynamic_pointer_cast<platform::ui::UIBarButtonItem>(s->navigationItem()->leftBarButtonItem())));
    EXPECT_TRUE(closed());
}

class AboutScreenTest : public app::account::test::AccountScreensFixture {
protected:
    std::shared_ptr<AboutViewController> open() {
        auto s = present(AboutViewController::create());
        tvapp::test::pumpPending();
        return s;
    }
    // Not loading is also true before the first load starts, so a request URL is required as well.
    static bool settled(const std::shared_ptr<AboutViewController>& s) {
        return !s->webView()->isLoading() && !s->webView()->request().url.empty();
    }
    // The next about request meets this HTML reply.
    static void planAboutReply(int status, const std::string& body) {
        using sns::sharing::oauth::URLEncodedString;
        // The path as sent, its trailing slash kept.
        const std::string address = AboutViewController::aboutAddress();
        const size_t start = address.find('/', address.find("://") + 3);
        const std::string path = address.substr(start, address.find('?') - start);
        // The path and body are URL-encoded here; the content type is written already encoded.
        backend().control("/_fixture/plan?path=" + URLEncodedString(path) +
                          "&type=text%2Fhtml&status=" + std::to_string(status) + "&body=" + URLEncodedString(body));
    }
};

TEST_F(AboutScreenTest, TheBackendPageLoadsAsUtf8HtmlAtTheAboutAddress) {
    tvapp::test::VirtualClock clock;
    auto s = open();
    EXPECT_EQ(s->title(), "About");
    EXPECT_EQ(boxText(s->indicatorView()), "Loading...");
    waitFor([&] { return settled(s); }, "the about page");
    EXPECT_EQ(s->webView()->pageURL(), AboutViewController::aboutAddress());
    EXPECT_EQ(s->webView()->pageTitle(), "关于我们");
    EXPECT_NE(platform::ui::htmlText(s->webView()->pageHTML()).find("新媒体中心"), std::string::npos);
    // Two seconds of virtual time and one pump are what the Loading... box needs to go, after
    // which indicatorView reads null.
    clock.advance(2);
    tvapp::test::pumpPending();
    EXPECT_FALSE(s->indicatorView()) << "Loading... faded";
}

TEST_F(AboutScreenTest, ThePageSitsOnNearWhiteWithoutEdgeShadows) {
    auto s = open();
    const auto nearWhite = platform::ui::UIColor::colorWithWhite(0.98, 1);
    EXPECT_TRUE(platform::ui::sameColor(s->webView()->backgroundColor(), nearWhite));
    EXPECT_TRUE(platform::ui::sameColor(s->webView()->scrollView()->backgroundColor(), nearWhite));
    // Only the scroll view's image views are counted; there must be exactly two and each must be
    // hidden.
    int shadows = 0;
    for (const auto& view : s->webView()->scrollView()->subviews()) {
        if (!std::dynamic_pointer_cast<platform::ui::UIImageView>(view)) continue;
        ++shadows;
        EXPECT_TRUE(view->isHidden());
    }
    EXPECT_EQ(shadows, 2) << "the web view's two edge shadows, hidden";
}

TEST_F(AboutScreenTest, FailuresShowAnEmptyPageAndSaySo) {
    const struct {
        const char* name;
        bool refused;
        const char* fault;
        int plannedStatus;  // 0: none planned
    } cases[] = {
        {"refused connection", true, "none", 0},
        {"server error", false, "500", 0},
        // A server's own error page is HTML too; it must not show as the about page.
        {"unavailable page", false, "none", 503},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto gone = pointServicesForCase(c.refused, c.fault);
        // Only the 503 case plans a reply; its body holds Unavailable so the text check below can
        // tell whether that page was shown.
        if (c.plannedStatus) planAboutReply(c.plannedStatus, "<html><body>Service Unavailable</body></html>");
        auto s = open();
        waitFor([&] { return boxText(s->indicatorView()) == "Loaded error!"; }, "the failure");
        // A bounded wait whose result is not checked: a failed load need not settle, and the page
        // is checked either way.
        tvapp::test::pumpUntil([&] { return settled(s); }, 5);
        EXPECT_EQ(s->webView()->pageHTML(), "");
        EXPECT_EQ(platform::ui::htmlText(s->webView()->pageHTML()).find("Unavailable"), std::string::npos);
        root->dismissViewControllerAnimated(false);
    }
    // The fault and the planned replies are both backend-wide, so both are cleared after the
    // cases.
    backend().setFault("none");
    backend().control("/_fixture/plan/clear");
}

TEST_F(AboutScreenTest, WithTheServerDownASecondOpenShowsTheStoredPage) {
    // A separate backend process this test can stop without touching the suite's; since the
    // fixture's SetUp emptied the download cache, a stored page can only come from the first open.
    tvapp::test::FixtureBackendProcess own;
    pointServicesAt(own.origin());
    auto first = open();
    waitFor([&] { return settled(first); }, "the first about page");
    root->dismissViewControllerAnimated(false);

    own.stop();
    auto second = open();
    // The wait accepts either ending; only the title read afterwards tells whether the stored page
    // was shown.
    waitFor([&] { return settled(second) || boxText(second->indicatorView()) == "Loaded error!"; }, "the second open");
    EXPECT_EQ(second->webView()->pageTitle(), "关于我们");
}

}  // namespace
