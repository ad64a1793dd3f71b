#include "platform/ui/UIAlertView.h"

#include <gtest/gtest.h>

#include "platform/ui/Automation.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewTree.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;

namespace {

class AlertLog : public platform::Object, public UIAlertViewDelegate {
public:
    std::vector<std::string> seen;
    void alertViewClickedButtonAtIndex(UIAlertView& a, int i) override {
        seen.push_back("clicked " + std::to_string(i) + " visible=" + (a.isVisible() ? "1" : "0"));
    }
    void willPresentAlertView(UIAlertView&) override { seen.push_back("willPresent"); }
    void didPresentAlertView(UIAlertView&) override { seen.push_back("didPresent"); }
    void alertViewWillDismissWithButtonIndex(UIAlertView&, int i) override {
        seen.push_back("willDismiss " + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(UIAlertView& a, int i) override {
        seen.push_back("didDismiss " + std::to_string(i) + " visible=" + (a.isVisible() ? "1" : "0"));
    }
};

using Lines = std::vector<std::string>;

class AlertViewTest : public tvapp::test::ScreenTest {};

TEST_F(AlertViewTest, ButtonsAreNumberedCancelFirstAndTapsReachTheDelegate) {
    auto log = std::make_shared<AlertLog>();
    auto alert = UIAlertView::create("", "Login or cancel?", log, "Cancel", {"OK"});
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "OK");
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "");
    EXPECT_EQ(alert->addButtonWithTitle("Later"), 2);

    EXPECT_FALSE(alert->isVisible());
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(UIAlertView::visibleAlertViews(), (std::vector<std::shared_ptr<UIAlertView>>{alert}));
    EXPECT_EQ(Automation::visibleAlerts().size(), 1u);

    EXPECT_FALSE(Automation::tapAlertButton("Nope"));
    EXPECT_TRUE(Automation::tapAlertButton("OK"));
    EXPECT_EQ(log->seen,
              (Lines{"willPresent", "didPresent", "clicked 1 visible=1", "willDismiss 1", "didDismiss 1 visible=0"}));
    EXPECT_TRUE(UIAlertView::visibleAlertViews().empty());
    EXPECT_TRUE(AlertWindow::window()->isHidden());
}

TEST_F(AlertViewTest, TappingTheButtonViewWorksLikeAPerson) {
    auto log = std::make_shared<AlertLog>();
    auto alert = UIAlertView::create("标题", "网络连接失败", log, "确定");
    alert->show();
    // The screen under the alert takes no taps while it shows.
    auto window = UIWindow::create();
    window->makeKeyAndVisible();
    auto button = UIButton::create(CGRectMake(0, 0, 100, 40));
    button->setTitle("Below", UIControlStateNormal);
    int below = 0;
    button->addTarget(TargetAction::function([&](platform::Object*) { ++below; }), UIControlEventTouchUpInside);
    window->addSubview(button);
    EXPECT_FALSE(Automation::tapText("Below"));
    EXPECT_FALSE(Automation::tapView(button));
    EXPECT_EQ(below, 0);

    EXPECT_TRUE(Automation::tapText("确定"));
    EXPECT_EQ(log->seen.back(), "didDismiss 0 visible=0");
    EXPECT_TRUE(Automation::tapText("Below"));
    EXPECT_EQ(below, 1);
}

TEST_F(AlertViewTest, DismissingByCodeSkipsTheClick) {
    auto log = std::make_shared<AlertLog>();
    auto alert = UIAlertView::create("t", "m", log, "", {"A", "B", "C"});
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    alert->show();
    alert->show();  // already shown
    alert->dismissWithClickedButtonIndex(2, false);
    EXPECT_EQ(log->seen, (Lines{"willPresent", "didPresent", "willDismiss 2", "didDismiss 2 visible=0"}));
    alert->dismissWithClickedButtonIndex(1, false);  // not shown any more: nothing
    EXPECT_EQ(log->seen.size(), 4u);
}

TEST_F(AlertViewTest, TheDelegateIsHeldWeakly) {
    auto log = std::make_shared<AlertLog>();
    auto alert = UIAlertView::create("t", "m", log, "OK");
    alert->show();
    log.reset();
    EXPECT_FALSE(alert->delegate());
    EXPECT_TRUE(Automation::tapAlertButton("OK"));
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(AlertViewTest, ShownAlertsStackAndTheTopOneTakesTheTaps) {
    auto first = UIAlertView::create("first", "", nullptr, "One");
    auto second = UIAlertView::create("second", "", nullptr, "Two");
    first->show();
    second->show();
    EXPECT_FALSE(Automation::tapAlertButton("One"));
    EXPECT_TRUE(Automation::tapAlertButton("Two"));
    EXPECT_TRUE(Automation::tapAlertButton("One"));
    EXPECT_TRUE(Automation::visibleAlerts().empty());
}

TEST_F(AlertViewTest, LayoutCentresTheBoxWithButtonsSideBySideOrStacked) {
    auto two = UIAlertView::create("Title", "Message", nullptr, "Cancel", {"OK"});
    two->show();
    auto buttons = ViewTree::findByClass<UIButton>(two);
    ASSERT_EQ(buttons.size(), 2u);
    // Cancel on the left, same row.
    EXPECT_EQ(buttons[0]->currentTitle(), "Cancel");
    EXPECT_LT(buttons[0]->frame().origin.x, buttons[1]->frame().origin.x);
    EXPECT_EQ(buttons[0]->frame().origin.y, buttons[1]->frame().origin.y);
    two->dismissWithClickedButtonIndex(0, false);

    auto three = UIAlertView::create("Title", "Message", nullptr, "Cancel", {"A", "B"});
    three->show();
    auto stacked = ViewTree::findByClass<UIButton>(three);
    ASSERT_EQ(stacked.size(), 3u);
    // Stacked, the cancel button last.
    EXPECT_GT(stacked[0]->frame().origin.y, stacked[2]->frame().origin.y);
    EXPECT_GT(stacked[2]->frame().origin.y, stacked[1]->frame().origin.y);
    CGRect box = three->subviews().front()->frame();
    EXPECT_EQ(box.origin.x, 18);
    EXPECT_NEAR(box.origin.y + box.size.height / 2, 240, 1);
}

}  // namespace
