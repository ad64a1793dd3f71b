/*
 * Drives UINavigationController and its UINavigationBar through a window that Automation shows.
 * The tests check frames, stack contents, appearance callbacks and bar layout. Each test builds
 * LoggingController screens through the fixture's screen helper, and they all write to one shared
 * log, so the order of appearance calls can be compared as strings. The bar tests measure a bar
 * 320 wide and 44 high, where items sit 5 in from each edge with 5 between them. After each push,
 * pop, popToRoot and setViewControllers, the bar's items and back button are expected to follow
 * the stack.
 */
#include "platform/ui/UINavigationController.h"

#include <gtest/gtest.h>

#include "platform/foundation/Exception.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;
using tvapp::test::LoggingController;

namespace {

class NavigationTest : public tvapp::test::ScreenTest {
protected:
    // Every screen the fixture makes shares this vector, so it records the callbacks of all of
    // them in call order.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    // Sets the title as well as the name, because the back button, tapText and the delegate
    // recorder all read titles.
    std::shared_ptr<LoggingController> screen(const std::string& name) {
        auto c = UIViewController::make<LoggingController>(name, log);
        c->setTitle(name);
        return c;
    }
};

TEST_F(NavigationTest, PushPlacesTheScreenBelowTheBarAndPopTakesItAway) {
    auto root = screen("root");
    auto nav = UINavigationController::makeWithRoot(root);
    auto window = Automation::showRootViewController(nav);
    // The bar takes the top 44 points and the root view the 416 below it, 460 in all.
    EXPECT_EQ(nav->navigationBar()->frame(), CGRectMake(0, 0, 320, 44));
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 44, 320, 416));

    auto a = screen("a");
    // Cleared so that the expected list holds only what the push causes.
    log->clear();
    nav->pushViewController(a, true);
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(a->parentViewController(), nav);
    EXPECT_EQ(a->view()->superview(), nav->view());
    EXPECT_FALSE(root->view()->superview());
    EXPECT_EQ(a->view()->frame(), CGRectMake(0, 44, 320, 416));
    EXPECT_EQ(a->view()->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The new screen's view loads inside the push. The outgoing screen's will call comes before
    // the incoming one's, and both come before the did calls.
    EXPECT_EQ(*log, (std::vector<std::string>{"a viewDidLoad nav=1 presenter=0", "root willDisappear animated",
                                              "a willAppear animated", "root didDisappear", "a didAppear"}));
    EXPECT_EQ(nav->navigationBar()->topItem(), a->navigationItem());

    // The container's resizing reaches the pushed view.
    nav->view()->setFrame(CGRectMake(0, 20, 320, 411));
    // The autoresizing mask keeps the 44 offset and absorbs the change in height: 411 - 44 = 367.
    EXPECT_EQ(a->view()->frame(), CGRectMake(0, 44, 320, 367));

    auto b = screen("b"), c = screen("c");
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    // b is already on the stack, so pushing it again throws instead of stacking a duplicate.
    EXPECT_THROW(nav->pushViewController(b, false), platform::Exception);

    EXPECT_EQ(nav->popViewControllerAnimated(true), c);
    EXPECT_FALSE(c->parentViewController());
    EXPECT_FALSE(c->view()->superview());
    // popToRoot returns the removed screens bottom first, and the root's view goes back into the
    // container.
    EXPECT_EQ(nav->popToRootViewControllerAnimated(false), (std::vector<UIViewControllerRef>{a, b}));
    EXPECT_EQ(nav->viewControllers(), (std::vector<UIViewControllerRef>{root}));
    EXPECT_EQ(root->view()->superview(), nav->view());
    // With only the root left, the pop gives an empty result and the bar keeps its single item.
    EXPECT_FALSE(nav->popViewControllerAnimated(false));  // never the root
    EXPECT_EQ(nav->navigationBar()->items().size(), 1u);

    std::vector<std::string> kinds;
    // The transition log is static on UIViewController and records class names, so all five
    // entries read LoggingController. popToRoot adds one pop entry although it removes two
    // screens.
    for (auto& t : UIViewController::transitionLog()) kinds.push_back(t.kind + " " + t.controller);
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"push LoggingController", "push LoggingController", "push LoggingController",
                                        "pop LoggingController", "pop LoggingController"}));
}

TEST_F(NavigationTest, BackButtonIsTitledAfterThePreviousScreenAndPops) {
    auto root = screen("首页");
    auto nav = UINavigationController::makeWithRoot(root);
    auto window = Automation::showRootViewController(nav);
    // With a single item on the bar there is nothing to go back to, so there is no back button.
    EXPECT_FALSE(nav->navigationBar()->backButton());
    auto detail = screen("detail");
    nav->pushViewController(detail, true);
    auto back = nav->navigationBar()->backButton();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentTitle(), "首页");
    // The back button sits at the 5-point left margin, like any left item.
    EXPECT_EQ(back->frame().origin.x, 5);
    // Tapping the back button pops the top screen and removes its item from the bar.
    EXPECT_TRUE(Automation::tapView(back));
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(nav->navigationBar()->items().size(), 1u);

    // A back item of its own gives the title; a left item or hidesBackButton removes the button.
    root->navigationItem()->setBackBarButtonItem(UIBarButtonItem::createWithTitle("返回", UIBarButtonItemStylePlain));
    // detail was popped above, so pushing it again is allowed.
    nav->pushViewController(detail, false);
    // The back button's title comes from the item beneath, root's, not from detail's own item.
    EXPECT_EQ(nav->navigationBar()->backButton()->currentTitle(), "返回");
    detail->navigationItem()->setHidesBackButton(true);
    // Changes to the top item reach the bar at once, without another push.
    EXPECT_FALSE(nav->navigationBar()->backButton());
    detail->navigationItem()->setHidesBackButton(false);
    detail->navigationItem()->setLeftBarButtonItem(
        UIBarButtonItem::createWithTitle("Close", UIBarButtonItemStylePlain));
    EXPECT_FALSE(nav->navigationBar()->backButton());
}

// One layout case. The bar gets one item whose custom views have the given widths, and the case
// lists the expected x of each view and the frame of the shown title.
struct BarCase {
    const char* name;
    std::vector<CGFloat> left;  // widths of custom views, 30 high
    std::vector<CGFloat> right;
    CGFloat titleWidth;  // a 40-high title view; 0: a title label "Title"
    std::vector<CGFloat> leftX;
    std::vector<CGFloat> rightX;
    CGRect title;
};

TEST_F(NavigationTest, BarItemLayout) {
    // Items 30 high sit at y 7 and a 40-high title at y 2, both centred in 44. Case one centres
    // the title at (320-200)/2 = 60. In case two the left items end at 120, so the title starts 5
    // later at 125 and shrinks to 315-125 = 190. In case four a centred title would cover 110 to
    // 210 and overlap the right item at 165, so it moves to end 5 before it, at 60. In the last
    // case the label is placed at 132 for (320-55)/2 = 132.5.
    const BarCase cases[] = {
        {"centred title between one item each side", {50}, {40}, 200, {5}, {275}, CGRectMake(60, 2, 200, 40)},
        {"title pushed right of the left items and squeezed",
         {50, 60},
         {},
         200,
         {5, 60},
         {},
         CGRectMake(125, 2, 190, 40)},
        {"right items run leftwards", {}, {40, 30}, 100, {}, {275, 240}, CGRectMake(110, 2, 100, 40)},
        {"title pushed left of a wide right item", {}, {150}, 100, {}, {165}, CGRectMake(60, 2, 100, 40)},
        // Deterministic text: five bold ASCII characters of 20 points are 55 wide.
        {"title label", {}, {}, 0, {}, {}, CGRectMake(132, 0, 55, 44)},
    };
    // Each case starts from a fresh bar with no controller, so the item is pushed straight onto
    // the bar.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = UINavigationBar::create();
        auto item = UINavigationItem::create("Title");
        std::vector<std::shared_ptr<UIView>> lefts, rights;
        std::vector<std::shared_ptr<UIBarButtonItem>> leftItems, rightItems;
        for (CGFloat w : c.left) {
            lefts.push_back(UIView::create(CGRectMake(0, 0, w, 30)));
            leftItems.push_back(UIBarButtonItem::createWithCustomView(lefts.back()));
        }
        for (CGFloat w : c.right) {
            rights.push_back(UIView::create(CGRectMake(0, 0, w, 30)));
            rightItems.push_back(UIBarButtonItem::createWithCustomView(rights.back()));
        }
        item->setLeftBarButtonItems(leftItems);
        item->setRightBarButtonItems(rightItems);
        std::shared_ptr<UIView> titleView;
        if (c.titleWidth > 0) {
            titleView = UIView::create(CGRectMake(0, 0, c.titleWidth, 40));
            item->setTitleView(titleView);
        }
        bar->pushNavigationItem(item);
        bar->layoutIfNeeded();
        for (size_t i = 0; i < lefts.size(); ++i) {
            EXPECT_EQ(lefts[i]->superview(), bar);
            EXPECT_EQ(lefts[i]->frame(), CGRectMake(c.leftX[i], 7, c.left[i], 30));
        }
        for (size_t i = 0; i < rights.size(); ++i)
            EXPECT_EQ(rights[i]->frame(), CGRectMake(c.rightX[i], 7, c.right[i], 30));
        // shownTitleView is the custom title view when one is set, and the bar's own title label
        // otherwise.
        auto shown = bar->shownTitleView();
        ASSERT_TRUE(shown);
        if (titleView) EXPECT_EQ(shown, titleView);
        else EXPECT_EQ(shown, bar->titleLabel());
        EXPECT_EQ(shown->frame(), c.title);
    }
}

TEST_F(NavigationTest, FixedSpacesTakeTheirWidthAndTitleItemsSizeToTheirText) {
    auto bar = UINavigationBar::create();
    auto item = UINavigationItem::create("t");
    auto back = UIView::create(CGRectMake(0, 0, 30, 30));
    auto forward = UIView::create(CGRectMake(0, 0, 30, 30));
    auto space = UIBarButtonItem::createWithSystemItem(UIBarButtonSystemItemFixedSpace);
    space->setWidth(12);
    item->setLeftBarButtonItems(
        {UIBarButtonItem::createWithCustomView(back), space, UIBarButtonItem::createWithCustomView(forward)});
    auto done = UIBarButtonItem::createWithTitle("Done", UIBarButtonItemStyleBordered);
    item->setRightBarButtonItem(done);
    // Frames here are read without layoutIfNeeded, so the push alone is expected to place the
    // views.
    bar->pushNavigationItem(item);
    // Each fixed space takes its set width. back covers 5 to 35, the space 40 to 52, and forward
    // starts 5 later at 57.
    EXPECT_EQ(back->frame().origin.x, 5);
    EXPECT_EQ(space->barView()->frame(), CGRectMake(40, 7, 12, 30));
    EXPECT_EQ(forward->frame().origin.x, 57);
    // Bold 12-point "Done" is 27 wide (rounded up), plus 10 on each side.
    EXPECT_EQ(done->barView()->frame(), CGRectMake(268, 7, 47, 30));
}

TEST_F(NavigationTest, ItemChangesReachTheBarAtOnce) {
    auto root = screen("root");
    auto nav = UINavigationController::makeWithRoot(root);
    auto window = Automation::showRootViewController(nav);
    // Counted by the action, to tell a tap that reaches the target from one that a disabled button
    // swallows.
    int taps = 0;
    auto done = UIBarButtonItem::createWithSystemItem(UIBarButtonSystemItemDone,
                                                      TargetAction::function([&](platform::Object*) { ++taps; }));
    root->navigationItem()->setRightBarButtonItem(done);
    // The bar shows the item through a UIButton that it builds and that the item exposes as
    // barView.
    auto button = std::dynamic_pointer_cast<UIButton>(done->barView());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->superview(), nav->navigationBar());
    EXPECT_EQ(button->currentTitle(), "Done");
    // The right edge of the button sits at 315, the 5-point margin in from 320.
    EXPECT_EQ(button->frame().origin.x + button->frame().size.width, 315);
    EXPECT_TRUE(Automation::tapText("Done"));
    EXPECT_EQ(taps, 1);
    // Disabling the item disables its button too, so the later tap leaves taps at 1.
    done->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    Automation::tapView(button);
    EXPECT_EQ(taps, 1);
    // A new controller title shows in the bar's label without another push.
    root->setTitle("新的标题");
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "新的标题");
}

TEST_F(NavigationTest, HiddenBarGivesTheScreenTheWholeView) {
    auto root = screen("root");
    auto nav = UINavigationController::makeWithRoot(root);
    auto window = Automation::showRootViewController(nav);
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    // Without the bar the screen takes all 460 points. Showing the bar again, even animated,
    // brings the 44 offset back at once.
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 0, 320, 460));
    nav->setNavigationBarHidden(false, true);
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 44, 320, 416));
}

// A delegate that records the titles of screens as the controller shows them.
class ShowRecorder : public platform::Object, public UINavigationControllerDelegate {
public:
    std::vector<std::string> seen;
    void navigationControllerWillShowViewController(UINavigationController&, UIViewController& c, bool) override {
        seen.push_back("will " + c.title());
    }
    void navigationControllerDidShowViewController(UINavigationController&, UIViewController& c, bool) override {
        seen.push_back("did " + c.title());
    }
};

TEST_F(NavigationTest, DelegateHearsEveryScreenShown) {
    auto root = screen("root");
    auto nav = UINavigationController::makeWithRoot(root);
    auto recorder = std::make_shared<ShowRecorder>();
    nav->setDelegate(recorder);
    auto window = Automation::showRootViewController(nav);
    // Showing the window with the root adds nothing to the record; only the push and the pop do,
    // the pop reporting the root it uncovers.
    nav->pushViewController(screen("a"), true);
    nav->popViewControllerAnimated(true);
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"will a", "did a", "will root", "did root"}));
}

TEST_F(NavigationTest, SetViewControllersReplacesTheStack) {
    auto root = screen("root");
    auto nav = UINavigationController::makeWithRoot(root);
    auto window = Automation::showRootViewController(nav);
    auto x = screen("x"), y = screen("y");
    // The whole stack is replaced without animation: root loses its parent, and y, the new top,
    // gets the container view.
    nav->setViewControllers({x, y}, false);
    EXPECT_EQ(nav->viewControllers(), (std::vector<UIViewControllerRef>{x, y}));
    EXPECT_FALSE(root->parentViewController());
    EXPECT_EQ(x->navigationController(), nav);
    EXPECT_EQ(y->view()->superview(), nav->view());
    // x lies beneath y, so the back button carries x's title.
    EXPECT_EQ(nav->navigationBar()->backButton()->currentTitle(), "x");
}

}  // namespace
