/*
 * Checks UITabBarController in a shown window: the bar's frame and buttons, switching tabs by
 * tapping, the delegate's veto, hiding the bar for pushed screens, and the More tab that takes
 * screens beyond four. Screens come from the fixture's screen helper. Each gets a tab item and a
 * title carrying its name, and all share one callback log.
 */
#include "platform/ui/UITabBarController.h"

#include <gtest/gtest.h>

#include "platform/ui/Automation.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITabBarItem.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;
using tvapp::test::LoggingController;

namespace {

class TabBarTest : public tvapp::test::ScreenTest {
protected:
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<LoggingController> screen(const std::string& name) {
        auto c = UIViewController::make<LoggingController>(name, log);
        // The item title is the text that Automation::tapText finds on the bar.
        c->setTabBarItem(UITabBarItem::create(name, nullptr, 0));
        c->setTitle(name);
        return c;
    }
};

class SelectionJudge : public platform::Object, public UITabBarControllerDelegate {
public:
    std::string refuse;
    std::vector<std::string> selected;
    // Vetoes the screen whose title equals refuse; any other may be selected.
    bool tabBarControllerShouldSelectViewController(UITabBarController&, UIViewController& c) override {
        return c.title() != refuse;
    }
    void tabBarControllerDidSelectViewController(UITabBarController&, UIViewController& c) override {
        selected.push_back(c.title());
    }
};

TEST_F(TabBarTest, TabsSwitchByTappingTheBar) {
    auto tab = UIViewController::make<UITabBarController>();
    auto news = screen("news"), video = screen("video"), live = screen("live");
    tab->setViewControllers({news, video, live});
    auto judge = std::make_shared<SelectionJudge>();
    judge->refuse = "live";
    tab->setDelegate(judge);
    auto window = Automation::showRootViewController(tab);

    EXPECT_EQ(tab->selectedIndex(), 0u);
    // The bar takes the bottom 49 of 460 points, starting at 411, and the screen gets the 411
    // above it.
    EXPECT_EQ(tab->tabBar()->frame(), CGRectMake(0, 411, 320, 49));
    EXPECT_EQ(news->view()->frame(), CGRectMake(0, 0, 320, 411));
    EXPECT_EQ(news->tabBarController(), tab);
    ASSERT_EQ(tab->tabBar()->itemButtons().size(), 3u);
    // Three buttons share 320 points. The second's expected frame runs from 106 to 213, whole
    // points around the thirds at 106.7 and 213.3.
    EXPECT_EQ(tab->tabBar()->itemButtons()[1]->frame(), CGRectMake(106, 0, 107, 49));

    log->clear();
    EXPECT_TRUE(Automation::tapText("video"));
    EXPECT_EQ(tab->selectedViewController(), video);
    EXPECT_EQ(tab->tabBar()->selectedItem(), video->tabBarItem());
    EXPECT_EQ(*log, (std::vector<std::string>{"video viewDidLoad nav=0 presenter=0", "news willDisappear",
                                              "video willAppear", "news didDisappear", "video didAppear"}));
    EXPECT_FALSE(news->view()->superview());

    // tapText finds and taps the button, so it returns true even though the selection stays on
    // video.
    EXPECT_TRUE(Automation::tapText("live"));  // refused by the delegate
    EXPECT_EQ(tab->selectedViewController(), video);
    EXPECT_EQ(tab->tabBar()->selectedItem(), video->tabBarItem());
    // Only the accepted selection is reported to the delegate.
    EXPECT_EQ(judge->selected, (std::vector<std::string>{"video"}));
}

TEST_F(TabBarTest, AScreenPushedWithHidesBottomBarGetsTheWholeView) {
    auto tab = UIViewController::make<UITabBarController>();
    auto list = screen("list");
    auto nav = UINavigationController::makeWithRoot(list);
    tab->setViewControllers({nav, screen("other")});
    auto window = Automation::showRootViewController(tab);
    // The list sits below the 44-point bar, within the 411 above the tab bar: 411 - 44 = 367.
    EXPECT_EQ(list->view()->frame(), CGRectMake(0, 44, 320, 367));
    EXPECT_EQ(list->tabBarController(), tab);

    auto detail = screen("detail");
    detail->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(detail, true);
    EXPECT_TRUE(tab->tabBar()->isHidden());
    // With the tab bar hidden, the navigation controller takes the full 460 and the detail gets
    // 460 - 44 = 416.
    EXPECT_EQ(nav->view()->frame(), CGRectMake(0, 0, 320, 460));
    EXPECT_EQ(detail->view()->frame(), CGRectMake(0, 44, 320, 416));
    nav->popViewControllerAnimated(true);
    EXPECT_FALSE(tab->tabBar()->isHidden());
    EXPECT_EQ(list->view()->frame(), CGRectMake(0, 44, 320, 367));
}

TEST_F(TabBarTest, MoreThanFiveScreensShowFourAndMore) {
    auto tab = UIViewController::make<UITabBarController>();
    std::vector<UIViewControllerRef> screens;
    for (const char* n : {"s0", "s1", "s2", "s3", "s4", "s5"}) screens.push_back(screen(n));
    tab->setViewControllers(screens);
    auto window = Automation::showRootViewController(tab);
    const auto& items = tab->tabBar()->items();
    // Six screens make five items: the first four screens' items and a More item.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[3], screens[3]->tabBarItem());
    EXPECT_EQ(items[4]->systemItem(), UITabBarSystemItemMore);
    EXPECT_EQ(items[4]->title(), "More");

    EXPECT_TRUE(Automation::tapText("More"));
    auto more = tab->moreNavigationController();
    ASSERT_TRUE(more);
    EXPECT_EQ(tab->selectedViewController(), more);
    // The More controller is not one of the tab's screens, so the index is kNotFound.
    EXPECT_EQ(tab->selectedIndex(), UITabBarController::kNotFound);
    auto table = std::dynamic_pointer_cast<UITableView>(
        std::dynamic_pointer_cast<UINavigationController>(more)->topViewController()->view());
    ASSERT_TRUE(table);
    // The More list holds the two screens left off the bar, s4 and s5.
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);

    EXPECT_TRUE(Automation::tapText("s5"));
    EXPECT_EQ(tab->selectedViewController(), screens[5]);
    EXPECT_EQ(tab->selectedIndex(), 5u);
    // s5 has no button of its own, so the More item stays selected.
    EXPECT_EQ(tab->tabBar()->selectedItem(), items[4]);
    EXPECT_EQ(screens[5]->view()->superview(), tab->view());
}

TEST_F(TabBarTest, SystemMoreItemKeepsItsTag) {
    auto item = UITabBarItem::createWithSystemItem(UITabBarSystemItemMore, 5);
    // The system More item keeps the tag it was given, and its title can be changed.
    EXPECT_EQ(item->tag(), 5);
    EXPECT_EQ(item->title(), "More");
    item->setTitle("更多");
    EXPECT_EQ(item->title(), "更多");
}

}  // namespace
