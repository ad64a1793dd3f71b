// UISwitch: a tap that ends inside flips it and tells its targets, after the flip; one that
// ends outside, or a change by code, tells nobody. Its size is its own.
#include "platform/ui/UISwitch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

using namespace platform::ui;

// Each test shows a screen with one switch on it and records what the switch's ValueChanged target
// sees.
class UISwitchTest : public tvapp::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        screen = UIViewController::create();
        window = Automation::showRootViewController(screen);
        // Asked for 10 by 10, but the switch takes its own size, checked below as 79 by 27.
        toggle = UISwitch::create(CGRectMake(20, 40, 10, 10));
        screen->view()->addSubview(toggle);
        toggle->addTarget(TargetAction::function([this](platform::Object*) {
                              // Reads isOn inside the action, so each line shows the state after
                              // the flip.
                              seen.push_back(std::string("changed to ") + (toggle->isOn() ? "on" : "off"));
                          }),
                          UIControlEventValueChanged);
    }
    std::shared_ptr<UIViewController> screen;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UISwitch> toggle;
    std::vector<std::string> seen;
};

TEST_F(UISwitchTest, ATapInsideFlipsItAndTellsTheTargets) {
    EXPECT_EQ(toggle->frame(), CGRectMake(20, 40, 79, 27)) << "its own size";
    EXPECT_FALSE(toggle->isOn());
    ASSERT_TRUE(Automation::tapView(toggle));
    EXPECT_TRUE(toggle->isOn());
    ASSERT_TRUE(Automation::tapView(toggle));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(seen, (std::vector<std::string>{"changed to on", "changed to off"}));

    toggle->setOn(true, true);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(seen.size(), 2u) << "a change by code tells nobody";
    // The screen dump names the switch and shows its on state.
    EXPECT_NE(Automation::dumpScreen().find("UISwitch"), std::string::npos);
    EXPECT_NE(Automation::dumpScreen().find(" on"), std::string::npos);
}

TEST_F(UISwitchTest, ATouchThatEndsOutsideChangesNothing) {
    // The touch starts at 30,50, inside the frame spanning 20 to 99 across and 40 to 67 down, and
    // ends at 200,300, outside it. It goes to the switch directly, with no hit testing.
    auto touch = UITouch::create(toggle, window, {30, 50});
    UIEvent event({touch});
    toggle->touchesBegan({touch}, &event);
    touch->moveTo({200, 300});
    toggle->touchesMoved({touch}, &event);
    toggle->touchesEnded({touch}, &event);
    EXPECT_FALSE(toggle->isOn());
    EXPECT_TRUE(seen.empty());
}

}  // namespace
