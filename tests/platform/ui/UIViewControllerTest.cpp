/*
 * Checks UIViewController's life cycle: lazy view loading, nib factories, titles passed to the
 * navigation and tab items, and memory-warning unloads. It also checks present and dismiss, with
 * the order of the appearance calls and who presents for whom. The fixture's LoggingController
 * screens each write lines, prefixed with their name, to one shared log; take() returns the lines
 * and clears the log, so each check sees only the lines since the previous take. The nav= and
 * presenter= flags in a viewDidLoad line show what was already set when the view loaded.
 */
#include "platform/ui/UIViewController.h"

#include <gtest/gtest.h>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UINib.h"
#include "platform/ui/UITabBarItem.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;
using platform::Exception;
using tvapp::test::LoggingController;

namespace {

class ViewControllerTest : public tvapp::test::ScreenTest {
protected:
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<LoggingController> screen(const std::string& name) {
        return UIViewController::make<LoggingController>(name, log);
    }
    // Returns a copy and then empties the log.
    std::vector<std::string> take() {
        auto out = *log;
        log->clear();
        return out;
    }
};

using Lines = std::vector<std::string>;

TEST_F(ViewControllerTest, ViewLoadsOnFirstUseAsAFlexibleScreenSizedView) {
    auto c = screen("A");
    EXPECT_FALSE(c->isViewLoaded());
    EXPECT_TRUE(log->empty());
    auto v = c->view();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->frame(), CGRectMake(0, 20, 320, 460));
    EXPECT_EQ(v->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    EXPECT_EQ(v->viewController(), c);
    // A second call returns the same view, and no second viewDidLoad is logged.
    EXPECT_EQ(c->view(), v);  // loaded once
    EXPECT_EQ(take(), (Lines{"A viewDidLoad nav=0 presenter=0"}));
}

TEST_F(ViewControllerTest, PushingWiresTheParentBeforeTheViewLoads) {
    auto root = screen("root");
    auto nav = UINavigationController::makeWithRoot(root);
    // Nothing loads until the container's view does, and then only the top screen.
    EXPECT_FALSE(root->isViewLoaded());
    auto second = screen("second");
    nav->pushViewController(second, false);
    EXPECT_FALSE(second->isViewLoaded());
    EXPECT_EQ(second->navigationController(), nav);
    nav->view();
    // Loading the container's view loads only the top screen; root stays unloaded.
    EXPECT_FALSE(root->isViewLoaded());
    EXPECT_EQ(take(), (Lines{"second viewDidLoad nav=1 presenter=0"}));

    // Presentation wires the presenter first too.
    auto window = Automation::showRootViewController(nav);
    EXPECT_EQ(take(), (Lines{"second willAppear", "second didAppear"}));
    auto modal = screen("modal");
    second->presentViewController(modal, true);
    auto lines = take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "modal viewDidLoad nav=0 presenter=1");
}

TEST_F(ViewControllerTest, NibNamedControllersLoadTheirViewFromTheFactory) {
    UINib::registerNib("LoginView", [](const platform::ObjectRef& owner) {
        auto v = UIView::create(CGRectMake(0, 0, 320, 200));
        v->setTag(42);
        // The factory must set the owner's view itself; returning the view in the list is not
        // enough for the controller.
        std::dynamic_pointer_cast<UIViewController>(owner)->setView(v);
        return std::vector<platform::ObjectRef>{v};
    });
    auto c = UIViewController::makeWithNib<UIViewController>("LoginView");
    EXPECT_EQ(c->view()->tag(), 42);

    // This factory sets no view, so loading must fail with the exception checked below.
    UINib::registerNib("NoOutlet", [](const platform::ObjectRef&) { return std::vector<platform::ObjectRef>{}; });
    auto broken = UIViewController::makeWithNib<UIViewController>("NoOutlet");
    try {
        broken->view();
        FAIL() << "expected an exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
        EXPECT_NE(e.reason().find("loaded the \"NoOutlet\" nib but the view outlet was not set."), std::string::npos);
    }
    auto missing = UIViewController::makeWithNib<UIViewController>("Nowhere");
    EXPECT_THROW(missing->view(), Exception);
    // The nib names are removed again, so other tests do not find them registered.
    UINib::unregisterNib("LoginView");
    UINib::unregisterNib("NoOutlet");
}

TEST_F(ViewControllerTest, TitleFollowsIntoTheNavigationAndTabItems) {
    auto c = screen("A");
    // The item is fetched before the title changes, to show that the same item object takes the
    // new title.
    auto tabItem = c->tabBarItem();
    c->setTitle("新闻");
    EXPECT_EQ(c->navigationItem()->title(), "新闻");
    EXPECT_EQ(tabItem->title(), "新闻");
}

TEST_F(ViewControllerTest, PresentingAndDismissingFromTheRoot) {
    auto root = screen("root");
    auto window = Automation::showRootViewController(root);
    EXPECT_EQ(take(), (Lines{"root viewDidLoad nav=0 presenter=0", "root willAppear", "root didAppear"}));

    auto a = screen("a");
    root->presentViewController(a, true);
    // The presented view loads first. Then the outgoing and incoming screens take turns: will for
    // both, then did for both, and "animated" appears only on the will steps.
    EXPECT_EQ(take(), (Lines{"a viewDidLoad nav=0 presenter=1", "root willDisappear animated", "a willAppear animated",
                             "root didDisappear", "a didAppear"}));
    EXPECT_EQ(root->presentedViewController(), a);
    EXPECT_EQ(a->presentingViewController(), root);
    EXPECT_EQ(a->view()->superview(), window);
    EXPECT_EQ(a->view()->frame(), CGRectMake(0, 20, 320, 460));
    // The presenter's view leaves the window while the other screen covers it.
    EXPECT_FALSE(root->view()->superview());
    EXPECT_EQ(Automation::presentationStack(), (std::vector<UIViewControllerRef>{root, a}));

    // The presented screen asks its presenter to dismiss it.
    bool completed = false;
    a->dismissViewControllerAnimated(false, [&] { completed = true; });
    // The dismissal is not animated, and its completion has already run when the call returns.
    EXPECT_TRUE(completed);
    EXPECT_EQ(take(), (Lines{"a willDisappear", "root willAppear", "a didDisappear", "root didAppear"}));
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(a->presentingViewController());
    EXPECT_EQ(root->view()->superview(), window);
    EXPECT_FALSE(a->view()->superview());

    const auto& t = UIViewController::transitionLog();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].kind, "present");
    EXPECT_TRUE(t[0].animated);
    EXPECT_EQ(t[1].kind, "dismiss");
    EXPECT_FALSE(t[1].animated);
}

TEST_F(ViewControllerTest, DismissingFromAScreenInsideAPresentedNavigationControllerClosesTheWholeOne) {
    auto root = screen("root");
    auto window = Automation::showRootViewController(root);
    auto first = screen("first");
    auto nav = UINavigationController::makeWithRoot(first);
    root->presentViewController(nav, true);
    auto second = screen("second");
    nav->pushViewController(second, true);
    EXPECT_EQ(second->presentingViewController(), root);
    take();

    // Asked from a screen inside the presented navigation controller, the dismissal removes the
    // whole navigation controller from root.
    second->dismissViewControllerAnimated(true);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(nav->view()->superview());
    EXPECT_EQ(root->view()->superview(), window);
    // The navigation controller's top screen disappears with it; the stack stays as it was.
    EXPECT_EQ(take(), (Lines{"second willDisappear animated", "root willAppear animated", "second didDisappear",
                             "root didAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(ViewControllerTest, AScreenThatPresentedSomethingDismissesThatFirst) {
    auto root = screen("root");
    auto window = Automation::showRootViewController(root);
    auto inner = screen("inner");
    auto nav = UINavigationController::makeWithRoot(inner);
    root->presentViewController(nav, false);
    // A screen inside the navigation controller presents through it.
    auto sheet = screen("sheet");
    inner->presentViewController(sheet, false);
    EXPECT_EQ(nav->presentedViewController(), sheet);
    EXPECT_EQ(sheet->presentingViewController(), nav);
    EXPECT_EQ(Automation::presentationStack(), (std::vector<UIViewControllerRef>{root, nav, sheet}));

    // inner's container is presenting the sheet, so this first call dismisses the sheet only.
    inner->dismissViewControllerAnimated(false);
    EXPECT_EQ(Automation::presentationStack(), (std::vector<UIViewControllerRef>{root, nav}));
    EXPECT_EQ(nav->view()->superview(), window);
    // Nothing is presented above the navigation controller any more, so this call dismisses it.
    inner->dismissViewControllerAnimated(false);
    EXPECT_EQ(Automation::presentationStack(), (std::vector<UIViewControllerRef>{root}));
}

TEST_F(ViewControllerTest, DismissingAChainFromTheBottomTakesEverythingAboveIt) {
    auto root = screen("root");
    auto window = Automation::showRootViewController(root);
    auto a = screen("a"), b = screen("b");
    root->presentViewController(a, false);
    a->presentViewController(b, false);
    take();
    // Dismissing from root takes both a and b.
    root->dismissViewControllerAnimated(false);
    // Only the screen on top was showing: it disappears, the root appears; `a` hears nothing.
    EXPECT_EQ(take(), (Lines{"b willDisappear", "root willAppear", "b didDisappear", "root didAppear"}));
    EXPECT_FALSE(a->presentedViewController());
    EXPECT_FALSE(b->presentingViewController());
    // Only root's view stays in the window.
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(ViewControllerTest, PresentationMistakes) {
    auto root = screen("root");
    auto window = Automation::showRootViewController(root);
    auto a = screen("a"), b = screen("b");
    root->presentViewController(a, false);
    // Already presenting: ignored, with a warning.
    platform::LogCapture logged;
    root->presentViewController(b, false);
    EXPECT_TRUE(logged.contains("while a presentation is in progress!"));
    EXPECT_EQ(root->presentedViewController(), a);
    // The ignored request leaves b with no presenter.
    EXPECT_FALSE(b->presentingViewController());
    // An active controller cannot be presented again.
    EXPECT_THROW(a->presentViewController(a, false), Exception);
    auto child = screen("child");
    auto nav = UINavigationController::makeWithRoot(child);
    // child already belongs to a navigation controller, so presenting it also throws.
    EXPECT_THROW(a->presentViewController(child, false), Exception);
    // Nothing presented, nothing to dismiss: a quiet no-op.
    auto lone = screen("lone");
    lone->dismissViewControllerAnimated(false);
}

TEST_F(ViewControllerTest, MemoryWarningUnloadsViewsThatAreNotShown) {
    auto root = screen("root");
    auto window = Automation::showRootViewController(root);
    auto hidden = screen("hidden");
    // hidden's view is loaded but never put into a window, so the warning below unloads it.
    hidden->view();
    take();
    UIApplication::sharedApplication()->sendMemoryWarning();
    EXPECT_EQ(take(), (Lines{"hidden viewWillUnload", "hidden viewDidUnload"}));
    EXPECT_FALSE(hidden->isViewLoaded());
    // root's view is on screen, so it is kept.
    EXPECT_TRUE(root->isViewLoaded());
    // The next use loads it again.
    hidden->view();
    EXPECT_EQ(take(), (Lines{"hidden viewDidLoad nav=0 presenter=0"}));
}

}  // namespace

namespace {

// Records whether the view already sits in a window when each appearance step runs.
class WindowCheckingController : public UIViewController {
public:
    std::vector<std::string> seen;
    void viewWillAppear(bool animated) override {
        UIViewController::viewWillAppear(animated);
        seen.push_back(std::string("willAppear inWindow=") + (view()->window() ? "1" : "0"));
    }
    void viewDidAppear(bool animated) override {
        UIViewController::viewDidAppear(animated);
        seen.push_back(std::string("didAppear inWindow=") + (view()->window() ? "1" : "0"));
    }
};

}  // namespace

TEST_F(ViewControllerTest, WindowRootAppearsOnceItsViewIsInTheWindowAndAReplacedRootDisappears) {
    auto first = UIViewController::make<WindowCheckingController>();
    auto window = Automation::showRootViewController(first);
    // willAppear runs before the view is in the window; didAppear runs after.
    EXPECT_EQ(first->seen, (Lines{"willAppear inWindow=0", "didAppear inWindow=1"}));

    auto second = screen("second");
    auto third = screen("third");
    window->setRootViewController(second);
    take();
    window->setRootViewController(third);
    // The replaced root gets both its disappear calls before the new root loads and appears.
    EXPECT_EQ(take(), (Lines{"second willDisappear", "second didDisappear", "third viewDidLoad nav=0 presenter=0",
                             "third willAppear", "third didAppear"}));
    EXPECT_EQ(third->view()->superview(), window);
    EXPECT_FALSE(second->view()->superview());
}

namespace {

// Dismisses itself from its viewDidLoad, as a screen does that finds it has nothing to show.
class QuittingController : public UIViewController {
public:
    // The dismissal is asked for while the presentation is still under way.
    void viewDidLoad() override { dismissViewControllerAnimated(true); }
};

}  // namespace

TEST_F(ViewControllerTest, AScreenDismissedWhileBeingPresentedGoesAfterThePresentationOnTheNextTurn) {
    auto root = screen("root");
    auto window = Automation::showRootViewController(root);
    auto quitting = UIViewController::make<QuittingController>();
    bool presented = false;
    root->presentViewController(quitting, true, [&] { presented = true; });
    // The presentation's completion runs, and the screen is on screen, before the dismissal asked
    // for in viewDidLoad takes effect.
    EXPECT_TRUE(presented);
    EXPECT_EQ(root->presentedViewController(), quitting) << "the presentation completes first";
    EXPECT_EQ(quitting->view()->superview(), window);

    // The dismissal waits for the next turn; after that turn root is back in the window.
    turn();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(root->view()->superview(), window);
    EXPECT_FALSE(quitting->view()->superview());
    const auto& t = UIViewController::transitionLog();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].kind, "dismiss");
    turn();
    // A further turn adds no transition, so the deferred dismissal ran only once.
    EXPECT_EQ(UIViewController::transitionLog().size(), 2u) << "dismissed once";
}
