// The compose screen against the fixture provider: the counter and the "Send" rule, the three
// post types' titles and calls, the log-in page when no one is logged in, each outcome of a
// post, the forward's pre-fill and the keyboard fit.
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UILabel.h"
#include "src/app/weibo/WeiboShareViewController.h"
#include "src/common/http/HttpRequest.h"
#include "src/sns/clients/sina/SinaTextWeight.h"
#include "tests/src/app/weibo/WeiboScreenFixture.h"
#include "tools/fixture-backend/MicroblogFixtures.h"

namespace app::weibo::test {
namespace {

using platform::Value;
using tools::fixture::MicroblogFixtures;

// Builds texts near the length limit, for example 140 or 141 copies of one ideograph.
std::string repeated(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// A status that has an id, a text and a user's screen_name. A forward built from it is pre-filled
// as "//@本台新闻:今天天气", as TitlesByPostTypeAndTheForwardsPreFill expects.
Value newestStatus() {
    return Value(platform::Dictionary::of({{"id", Value(MicroblogFixtures::kNewestStatusId)},
                                           {"text", "今天天气"},
                                           {"user", Value(platform::Dictionary::of({{"screen_name", "本台新闻"}}))}}));
}

class WeiboComposeTest : public WeiboScreenFixture {
protected:
    // The screen is released before the fixture's teardown, so it is gone before the base fixture
    // cleans up.
    void TearDown() override {
        screen_.reset();
        WeiboScreenFixture::TearDown();
    }
    void open(int postType, Value status = Value(), std::optional<std::string> content = std::nullopt) {
        // A share is opened without a status. Comments and forwards get one and use its id and
        // text.
        screen_ = status.isNil() ? WeiboShareViewController::create() : WeiboShareViewController::create(status);
        screen_->setPostType(postType);
        // setContent is called only when content is given. Case four of the title test shows that
        // given content replaces the forward's pre-fill.
        if (content) screen_->setContent(content);
        present(screen_);
    }
    void type(const std::string& text) {
        screen_->shareView()->setText(text);
        // After setText comes textViewDidChange, the same hook that typing goes through; the
        // counter, its color and the Send button checked below are read after this call.
        screen_->textViewDidChange(*screen_->shareView());
    }
    bool sent() const {
        auto r = screen_->requestForKey(kWeiboPostRequestKey);
        // A post counts as sent only once the request stored under kWeiboPostRequestKey has
        // finished; a request that exists but is still running does not count.
        return r && r->isFinished();
    }
    std::shared_ptr<WeiboShareViewController> screen_;
};

// The weight counts one per ideograph and half per ASCII letter, rounded up: "abc" weighs 2 and
// 281 x's weigh 141. Send needs a weight from 1 to 140, so an empty text is not sendable.
TEST_F(WeiboComposeTest, TheCounterWeighsTextAgainstTheLimit) {
    const std::string chinese = "微";
    const struct {
        const char* name;
        std::string text;
        int weight;
        bool sendable;
    } cases[] = {
        {"empty", "", 0, false},
        {"a", "a", 1, true},
        {"abc", "abc", 2, true},
        {"two ideographs", "微博", 2, true},
        {"an emoji (two halves)", "\xF0\x9F\x98\x80", 1, true},
        {"a two-byte letter", "é", 1, true},
        {"140 Chinese", repeated(chinese, 140), 140, true},
        {"141 Chinese", repeated(chinese, 141), 141, false},
        {"280 ASCII", std::string(280, 'x'), 140, true},
        {"281 ASCII", std::string(281, 'x'), 141, false},
    };
    open(kWeiboPostShare);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sns::clients::sina::sinaTextWeight(c.text), c.weight);
        type(c.text);
        // The label shows 140 minus the weight: "abc" leaves 138, and 141 ideographs leave -1,
        // drawn in red.
        EXPECT_EQ(screen_->mNumberLabel()->text(), std::to_string(140 - c.weight));
        EXPECT_EQ(screen_->sendItem()->isEnabled(), c.sendable);
        EXPECT_EQ(
            screen_->mNumberLabel()->textColor()->description(),
            (c.weight <= 140 ? platform::ui::UIColor::blackColor() : platform::ui::UIColor::redColor())->description());
    }
}

TEST_F(WeiboComposeTest, TitlesByPostTypeAndTheForwardsPreFill) {
    const struct {
        int postType;
        std::optional<std::string> content;
        const char* title;
        std::string text;
    } cases[] = {
        {kWeiboPostShare, "分享", "Share to sina", "分享"},
        {kWeiboPostComment, std::nullopt, "Post comment", ""},
        {kWeiboPostForward, std::nullopt, "Forward to sina", "//@本台新闻:今天天气"},
        {kWeiboPostForward, "我的话", "Forward to sina", "我的话"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Shares are opened without a status, while comments and forwards get newestStatus, whose
        // user and text make up the forward's pre-fill.
        open(c.postType, c.postType == kWeiboPostShare ? Value() : newestStatus(), c.content);
        EXPECT_EQ(screen_->title(), c.title);
        EXPECT_EQ(screen_->shareView()->text(), c.text);
        // The pre-fill counts: "//@本台新闻:今天天气" is 4 letters and 8 ideographs.
        if (c.text == "//@本台新闻:今天天气") EXPECT_EQ(screen_->mNumberLabel()->text(), "130");
        // Dismissing and then pumping lets each case present a fresh screen on an empty root.
        root_->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
    }
}

TEST_F(WeiboComposeTest, ACommentOnAStatusWithoutAnIdCannotBeSent) {
    // This status has no id, so Send stays disabled even after text is typed.
    open(kWeiboPostComment, Value(platform::Dictionary::of({{"text", "没有编号"}})));
    type("说点什么");
    EXPECT_FALSE(screen_->sendItem()->isEnabled());
}

TEST_F(WeiboComposeTest, NotLoggedInOpensTheProvidersPageAndSendsNothing) {
    open(kWeiboPostComment, newestStatus());
    type("好");
    screen_->send();
    tvapp::test::pumpPending();
    // With no one logged in, Send presents a page over the compose screen, keeps the text
    // editable, and sends no request to the comment endpoint.
    EXPECT_TRUE(screen_->presentedViewController()) << platform::ui::Automation::dumpScreen();
    EXPECT_EQ(screen_->shareView()->text(), "好");
    EXPECT_TRUE(screen_->shareView()->isEditable());
    EXPECT_TRUE(requestsTo("/sina/2/comments/create.json").empty());
}

TEST_F(WeiboComposeTest, ACommentArrivesWithItsExactIdAndSuccessCloses) {
    logIn();
    open(kWeiboPostComment, newestStatus());
    type("说得好");
    screen_->send();
    // These three controls are checked right after send and before any wait, so they must already
    // be disabled synchronously while the post is in flight.
    EXPECT_FALSE(screen_->sendItem()->isEnabled());
    EXPECT_FALSE(screen_->backItem()->isEnabled());
    EXPECT_FALSE(screen_->shareView()->isEditable());
    // Success is detected by the root having nothing presented any more, which means the compose
    // screen has closed itself.
    waitFor([&] { return !root_->presentedViewController(); }, "the screen to close");
    const auto sentRequests = requestsTo("/sina/2/comments/create.json");
    ASSERT_EQ(sentRequests.size(), 1u);
    EXPECT_EQ(sentRequests[0]["form"]["id"].str(), "3456789012345678901");
    EXPECT_EQ(sentRequests[0]["form"]["comment"].str(), "说得好");
    EXPECT_TRUE(shows("Post successfull"));
}

// Whichever way a post fails, the screen stays open, Send, Back and editing are enabled again, and
// the forward's pre-filled text is kept so it can be sent again.
TEST_F(WeiboComposeTest, AFailedPostKeepsTheTextForAnotherTry) {
    logIn();
    const struct {
        const char* name;
        std::string body;
        int status;
        const char* message;
    } cases[] = {
        {"provider error", R"({"error":"repeated content","error_code":20019})", 400, "Post fail"},
        {"not JSON", "<html><body>busy</body></html>", 200, "Post fail, please check network"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A provider error in JSON with status 400 shows "Post fail", while an HTML body with
        // status 200 shows the network message.
        plan("/sina/2/statuses/repost.json", c.body, c.status);
        open(kWeiboPostForward, newestStatus());
        screen_->send();
        // Waiting for the request to finish is not enough on its own; pumpPending then delivers
        // the screen's response to it before the checks.
        waitFor([&] { return sent(); }, "the post");
        tvapp::test::pumpPending();
        EXPECT_TRUE(shows(c.message)) << platform::ui::Automation::dumpScreen();
        EXPECT_TRUE(root_->presentedViewController());
        EXPECT_TRUE(screen_->sendItem()->isEnabled());
        EXPECT_TRUE(screen_->backItem()->isEnabled());
        EXPECT_TRUE(screen_->shareView()->isEditable());
        EXPECT_EQ(screen_->shareView()->text(), "//@本台新闻:今天天气");
        root_->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
    }
}

TEST_F(WeiboComposeTest, ARefusedConnectionAsksToCheckTheNetwork) {
    logIn();
    open(kWeiboPostShare, Value(), "新微博");
    auto gone = pointServicesForCase(true, "none");
    screen_->send();
    // Editing becoming possible again is the sign that the failure has been handled.
    waitFor([&] { return screen_->shareView()->isEditable(); }, "the failure");
    EXPECT_TRUE(shows("Post fail, please check network"));
    EXPECT_TRUE(screen_->sendItem()->isEnabled());
}

TEST_F(WeiboComposeTest, ATallerKeyboardMovesTheCounterUp) {
    open(kWeiboPostShare);
    // Posts the keyboard's end frame on a 480-point-tall screen, with its top at 480 minus the
    // height.
    auto post = [](double height) {
        platform::NotificationCenter::defaultCenter().post(
            platform::ui::UIKeyboardWillShowNotification, nullptr,
            platform::Dictionary::of({{platform::ui::UIKeyboardFrameEndUserInfoKey,
                                       Value(platform::ui::NSValue::valueWithCGRect(
                                           platform::ui::CGRectMake(0, 480 - height, 320, height)))}}));
    };
    // At height 252 the keyboard's top is at 228, and the counter and the text box sit above it.
    post(252);
    EXPECT_EQ(screen_->mNumberLabel()->frame().origin.y, 134);
    EXPECT_EQ(screen_->shareView()->frame().size.height, 124);
    post(216);
    // At height 216 the keyboard is 36 points lower than at 252, and both the counter's y and the
    // box's height move by the same 36.
    EXPECT_EQ(screen_->mNumberLabel()->frame().origin.y, 170);
    EXPECT_EQ(screen_->shareView()->frame().size.height, 160);
}

// The counter sits under the text's box, never over its lines: in either orientation, with the
// standard keyboard or a taller one, under the limit or over it (a red, negative count).
TEST_F(WeiboComposeTest, TheCounterNeverCoversTheText) {
    using platform::ui::CGRectMake;
    const struct {
        const char* name;
        platform::ui::UIInterfaceOrientation orientation;
        platform::ui::CGRect keyboard;  // in screen points, as the notification gives it
    } keyboards[] = {
        {"portrait", platform::ui::UIInterfaceOrientationPortrait, CGRectMake(0, 264, 320, 216)},
        {"portrait, taller keyboard", platform::ui::UIInterfaceOrientationPortrait, CGRectMake(0, 228, 320, 252)},
        {"landscape", platform::ui::UIInterfaceOrientationLandscapeRight, CGRectMake(158, 0, 162, 480)},
        {"landscape, taller keyboard", platform::ui::UIInterfaceOrientationLandscapeRight,
         CGRectMake(122, 0, 198, 480)},
    };
    const std::pair<const char*, std::string> texts[] = {{"under the limit", "说点什么"},
                                                         {"over the limit", repeated("评", 141)}};
    open(kWeiboPostShare);
    auto* app = platform::ui::UIApplication::sharedApplication().get();
    for (const auto& k : keyboards) {
        // The orientation is set before the notification, so each frame is read against the right
        // orientation.
        app->setStatusBarOrientation(k.orientation);
        platform::NotificationCenter::defaultCenter().post(
            platform::ui::UIKeyboardWillShowNotification, nullptr,
            platform::Dictionary::of({{platform::ui::UIKeyboardFrameEndUserInfoKey,
                                       Value(platform::ui::NSValue::valueWithCGRect(k.keyboard))}}));
        for (const auto& [limit, text] : texts) {
            SCOPED_TRACE(std::string(k.name) + ", " + limit);
            type(text);
            const platform::ui::CGRect counter = screen_->mNumberLabel()->frame();
            const platform::ui::CGRect box = screen_->shareView()->frame();
            EXPECT_FALSE(platform::ui::CGRectIntersectsRect(counter, box))
                << platform::ui::NSStringFromCGRect(counter) << " over " << platform::ui::NSStringFromCGRect(box);
            // Not touching the box is not enough: the counter's top must also be at or below the
            // box's bottom edge.
            EXPECT_GE(counter.origin.y, platform::ui::CGRectGetMaxY(box)) << "the counter is under the text";
        }
    }
    // Restores portrait, because the loop leaves the app in landscape.
    app->setStatusBarOrientation(platform::ui::UIInterfaceOrientationPortrait);
}

}  // namespace
}  // namespace app::weibo::test
