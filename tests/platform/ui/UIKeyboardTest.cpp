/*
 * Tests the keyboard notifications that text inputs cause when they become or resign first
 * responder. The fixture resets the keyboard around each test and observes will-show and
 * will-hide. It checks that each userInfo carries an end frame, a duration of 0.25 and a numeric
 * curve, then logs the kind with the end frame's top. One test checks the sequence in portrait;
 * the other checks the shown and hidden frames for each status bar orientation.
 */
#include "platform/ui/UIKeyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextView.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;

namespace {

// Records each keyboard notification as "show y" / "hide y" (the end frame's top), checking
// the duration and curve each carries.
class KeyboardTest : public tvapp::test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        UIKeyboard::resetForTesting();
        auto& center = platform::NotificationCenter::defaultCenter();
        for (const char* name : {UIKeyboardWillShowNotification, UIKeyboardWillHideNotification}) {
            // name is captured by value because the loop variable ends with the loop.
            tokens_.push_back(center.addObserver(name, nullptr, [this, name](const platform::Notification& n) {
                ASSERT_TRUE(n.userInfo);
                // as<NSValue>() gives null when the value is not an NSValue, and the assert then
                // stops this callback.
                auto frame = n.userInfo->get(UIKeyboardFrameEndUserInfoKey).as<NSValue>();
                ASSERT_TRUE(frame);
                EXPECT_DOUBLE_EQ(n.userInfo->get(UIKeyboardAnimationDurationUserInfoKey).doubleValue(), 0.25);
                EXPECT_TRUE(n.userInfo->get(UIKeyboardAnimationCurveUserInfoKey).isNumber());
                const std::string kind = std::string(name) == UIKeyboardWillShowNotification ? "show " : "hide ";
                seen.push_back(kind + std::to_string(static_cast<int>(frame->CGRectValue().origin.y)));
            }));
        }
    }
    void TearDown() override {
        // Dropping the tokens ends the observation before the keyboard is reset.
        tokens_.clear();
        UIKeyboard::resetForTesting();
        ScreenTest::TearDown();
    }
    std::vector<std::string> seen;

private:
    std::vector<platform::NotificationCenter::Token> tokens_;
};

TEST_F(KeyboardTest, ShowsWhileATextInputEditsAndHidesWhenNoneDoes) {
    auto field = UITextField::create(CGRectMake(10, 10, 300, 31));
    auto other = UITextField::create(CGRectMake(10, 50, 300, 31));
    auto text = UITextView::create(CGRectMake(10, 90, 300, 100));
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(UIKeyboard::isVisible());
    // Moving between inputs keeps it up and says "show" again, as the platform does.
    ASSERT_TRUE(other->becomeFirstResponder());
    ASSERT_TRUE(text->becomeFirstResponder());
    ASSERT_TRUE(text->resignFirstResponder());
    EXPECT_FALSE(UIKeyboard::isVisible());
    // A resign with nothing editing says nothing.
    EXPECT_TRUE(field->resignFirstResponder());
    // 264 is 480 minus the 216-point keyboard height; the hidden frame's top of 480 lies at the
    // screen's bottom edge.
    EXPECT_EQ(seen, (std::vector<std::string>{"show 264", "show 264", "show 264", "hide 480"}));
}

// The keyboard lies along the interface's foot in every orientation and hides past it.
TEST_F(KeyboardTest, LiesAlongTheInterfacesFootInEachOrientation) {
    // Shown, the keyboard is 216 high, or 162 wide in landscape, along the interface's foot;
    // hidden, it sits just past that edge, for example LandscapeRight at x 158 (320 - 162) shown
    // and x 320 hidden.
    const struct {
        UIInterfaceOrientation orientation;
        CGRect shown, hidden;
    } cases[] = {
        {UIInterfaceOrientationPortrait, CGRectMake(0, 264, 320, 216), CGRectMake(0, 480, 320, 216)},
        {UIInterfaceOrientationPortraitUpsideDown, CGRectMake(0, 0, 320, 216), CGRectMake(0, -216, 320, 216)},
        {UIInterfaceOrientationLandscapeRight, CGRectMake(158, 0, 162, 480), CGRectMake(320, 0, 162, 480)},
        {UIInterfaceOrientationLandscapeLeft, CGRectMake(0, 0, 162, 480), CGRectMake(-162, 0, 162, 480)},
    };
    auto app = UIApplication::sharedApplication();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        // The tokens are local, so each case's observers end with its iteration.
        app->setStatusBarOrientation(c.orientation);
        std::vector<CGRect> frames;
        auto& center = platform::NotificationCenter::defaultCenter();
        std::vector<platform::NotificationCenter::Token> tokens;
        for (const char* name : {UIKeyboardWillShowNotification, UIKeyboardWillHideNotification})
            tokens.push_back(center.addObserver(name, nullptr, [&frames](const platform::Notification& n) {
                frames.push_back(n.userInfo->get(UIKeyboardFrameEndUserInfoKey).as<NSValue>()->CGRectValue());
            }));
        auto text = UITextView::create(CGRectMake(10, 90, 300, 100));
        ASSERT_TRUE(text->becomeFirstResponder());
        ASSERT_TRUE(text->resignFirstResponder());
        // One become and one resign give exactly one show frame and one hide frame.
        ASSERT_EQ(frames.size(), 2U);
        EXPECT_TRUE(CGRectEqualToRect(frames[0], c.shown));
        EXPECT_TRUE(CGRectEqualToRect(frames[1], c.hidden));
    }
    // Portrait is restored for later tests.
    app->setStatusBarOrientation(UIInterfaceOrientationPortrait);
}

}  // namespace
