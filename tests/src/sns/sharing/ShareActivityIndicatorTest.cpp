// The progress box on the virtual clock: the working state, the completed state that stays on
// screen and is gone at 0.6 + 0.4 s, show() cancelling a pending timed hide, a hide whose box
// was shown again meanwhile leaving it up, and the box above a screen shown while it was up.
#include "src/sns/sharing/forms/ShareActivityIndicator.h"

#include <gtest/gtest.h>

#include "platform/ui/Automation.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/VirtualClock.h"

namespace {

using sns::sharing::ShareActivityIndicator;

class ShareActivityIndicatorTest : public testing::Test {
protected:
    void SetUp() override {
        window = platform::ui::Automation::showRootViewController(platform::ui::UIViewController::create());
        box = ShareActivityIndicator::currentIndicator();
        box->removeFromSuperview();
        box->setAlpha(0);
    }
    bool onScreen() const { return box->superview() == window && box->alpha() > 0; }

    tvapp::test::VirtualClock clock;
    std::shared_ptr<platform::ui::UIWindow> window;
    std::shared_ptr<ShareActivityIndicator> box;
};

TEST_F(ShareActivityIndicatorTest, ACompletedShareStaysUpThenGoesAfterTheDelayAndTheFade) {
    EXPECT_EQ(ShareActivityIndicator::currentIndicator(), box);
    box->displayActivity(std::string("Sending..."));
    EXPECT_TRUE(onScreen());
    ASSERT_TRUE(box->spinner());
    EXPECT_TRUE(box->spinner()->isAnimating());
    EXPECT_FALSE(box->centerMessageLabel());
    EXPECT_EQ(box->subMessageLabel()->text(), "Sending...");
    EXPECT_EQ(box->frame().size.width, 160);
    EXPECT_EQ(box->center().x, window->bounds().size.width / 2);

    clock.advance(0.2);
    box->displayCompleted(std::string("Saved!"));
    EXPECT_TRUE(onScreen());
    EXPECT_EQ(box->centerMessageLabel()->text(), "\u2713");
    EXPECT_EQ(box->subMessageLabel()->text(), "Saved!");
    EXPECT_FALSE(box->spinner());
    // 10 ms either side of each deadline (0.6 s, then 1.0 s): the clock counts from 1.7e9 s,
    // where small steps do not add up exactly.
    clock.advance(0.59);
    EXPECT_TRUE(onScreen());
    clock.advance(0.02);
    EXPECT_EQ(box->alpha(), 0) << "fading out";
    EXPECT_EQ(box->superview(), window);
    clock.advance(0.38);
    EXPECT_EQ(box->superview(), window);
    clock.advance(0.02);
    EXPECT_FALSE(box->superview());
}

TEST_F(ShareActivityIndicatorTest, TheBoxComesAboveAScreenShownWhileItWasUp) {
    box->displayActivity(std::string("Sending..."));
    // A screen put in the window while the box was up, as a presentation or its end does.
    window->addSubview(platform::ui::UIView::create(window->bounds()));
    ASSERT_NE(window->subviews().back(), box);
    box->displayCompleted(std::string("Saved!"));
    EXPECT_EQ(window->subviews().back(), box) << "the completed box is drawn under the screen";

    window->addSubview(platform::ui::UIView::create(window->bounds()));
    box->show();
    EXPECT_EQ(window->subviews().back(), box);
}

TEST_F(ShareActivityIndicatorTest, ShowingCancelsAPendingHide) {
    box->displayCompleted(std::string("Done"));
    clock.advance(0.3);
    box->show();
    clock.advance(5);
    EXPECT_TRUE(onScreen());
}

TEST_F(ShareActivityIndicatorTest, AHideOvertakenByAShowLeavesTheBoxUp) {
    box->show();
    box->hide();
    clock.advance(0.2);
    box->displayActivity(std::string("Again"));
    clock.advance(1);
    EXPECT_TRUE(onScreen());
    box->setSubMessage(std::nullopt);
    EXPECT_FALSE(box->subMessageLabel());
}

}  // namespace
