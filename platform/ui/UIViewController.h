#pragma once
// UIViewController: a screen's controller with a lazily loaded view, appearance callbacks, the
// parent chain (navigation and tab controllers are found through it) and modal presentation.
//
// Construction is two-phase so that subclasses take part, as initWithNibName:bundle: does:
//   auto c = UIViewController::make<MyScreen>();              // new MyScreen, then initWithNibName("")
//   auto d = UIViewController::makeWithNib<Cell>("AuthView");  // with a nib name
// A subclass overrides initWithNibName (calling the base first).
//
// The view loads on first use of view(): loadView (the nib registered under the nib name, or
// under the class name when no nib name was given; else a 320 x 460 view with flexible width
// and height), then viewDidLoad. Containers wire the parent (and presentation wires the
// presenter) before they touch the child's view, so viewDidLoad sees its navigation controller.
//
// Presentation follows UIKit's rules: a child presents through its outermost container; a
// controller that presented something dismisses that, otherwise the presenter of its
// outermost container dismisses the container (so dismissing from a screen inside a presented
// navigation controller closes the whole navigation controller). Transitions complete at once:
// the will/did appearance callbacks and completions run before the call returns; the
// `animated` flag is passed on and recorded in the transition log.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIOrientation.h"
#include "platform/ui/UIResponder.h"
#include "platform/ui/UIWindow.h"

namespace platform::ui {

class UINavigationController;
class UINavigationItem;
class UITabBarController;
class UITabBarItem;
class UIView;
class UIViewController;
using UIViewControllerRef = std::shared_ptr<UIViewController>;

enum UIModalTransitionStyle : int {
    UIModalTransitionStyleCoverVertical = 0,
    UIModalTransitionStyleFlipHorizontal = 1,
    UIModalTransitionStyleCrossDissolve = 2,
    UIModalTransitionStylePartialCurl = 3,
};

enum UIModalPresentationStyle : int {
    UIModalPresentationFullScreen = 0,
    UIModalPresentationPageSheet = 1,
    UIModalPresentationFormSheet = 2,
    UIModalPresentationCurrentContext = 3,
};

class UIViewController : public UIResponder, public UIWindowRootController {
public:
    template <class T = UIViewController, class... A>
    static std::shared_ptr<T> make(A&&... args) {
        auto c = std::make_shared<T>(std::forward<A>(args)...);
        c->initWithNibName({});
        return c;
    }
    template <class T = UIViewController, class... A>
    static std::shared_ptr<T> makeWithNib(std::string nibName, A&&... args) {
        auto c = std::make_shared<T>(std::forward<A>(args)...);
        c->initWithNibName(std::move(nibName));
        return c;
    }
    static UIViewControllerRef create() { return make<UIViewController>(); }

    UIViewController();
    ~UIViewController() override;

    // The designated initializer. Overrides call the base first.
    virtual void initWithNibName(std::string nibName);
    const std::string& nibName() const noexcept { return nibName_; }

    // ---- the view ----
    std::shared_ptr<UIView> view();
    bool isViewLoaded() const noexcept { return view_ != nullptr; }
    // Sets the view (nib factories set the owner's view here); null unloads it quietly.
    void setView(std::shared_ptr<UIView> view);
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillUnload() {}
    virtual void viewDidUnload() {}
    // Default: releases the view when it is in no window (viewWillUnload, view dropped,
    // viewDidUnload).
    virtual void didReceiveMemoryWarning();
    // Every controller alive gets didReceiveMemoryWarning (the application's memory warning).
    static void sendMemoryWarningToAll();
    // The screens that fill a window (its root and what it presents, in turn) take the whole
    // area they may fill again: the status bar came or went.
    static void fitScreensToTheirWindows();

    // ---- appearance ----
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    // Whether the view is shown (appearing or appeared).
    bool isVisible() const noexcept { return appear_ == Appear::WillAppear || appear_ == Appear::Appeared; }
    // Containers drive their children with these: the will-callback, then the did-callback;
    // each is forwarded to the visible children. A repeated call in the same direction does
    // nothing.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();

    // ---- titles and items ----
    const std::string& title() const noexcept { return title_; }
    // Also titles the navigation item (and the tab bar item when it has no title).
    virtual void setTitle(std::string title);
    std::shared_ptr<UINavigationItem> navigationItem();
    std::shared_ptr<UITabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<UITabBarItem> item);
    bool hidesBottomBarWhenPushed() const noexcept { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool b) { hidesBottomBar_ = b; }
    bool wantsFullScreenLayout() const noexcept { return fullScreen_; }
    void setWantsFullScreenLayout(bool b) { fullScreen_ = b; }

    // ---- the parent chain ----
    UIViewControllerRef parentViewController() const { return parent_.lock(); }
    // The nearest navigation / tab bar controller above this one (not this one itself).
    std::shared_ptr<UINavigationController> navigationController() const;
    std::shared_ptr<UITabBarController> tabBarController() const;
    const std::vector<UIViewControllerRef>& childViewControllers() const noexcept { return children_; }
    void addChildViewController(const UIViewControllerRef& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController* parent);
    virtual void didMoveToParentViewController(UIViewController* parent);
    // The controllers whose views show inside this one now (appearance goes to them).
    virtual std::vector<UIViewControllerRef> visibleChildViewControllers() const;

    // ---- modal presentation ----
    void presentViewController(const UIViewControllerRef& controller, bool animated,
                               const std::function<void()>& completion = {});
    void presentModalViewController(const UIViewControllerRef& controller, bool animated) {
        presentViewController(controller, animated);
    }
    // Called while this screen is still being presented (from its viewDidLoad), the dismissal
    // waits for the presentation to complete and runs on the next turn.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimated(animated); }
    // What this controller (through its outermost container) presents, and who presented it.
    UIViewControllerRef presentedViewController() const;
    UIViewControllerRef presentingViewController() const;
    UIViewControllerRef modalViewController() const { return presentedViewController(); }
    UIModalTransitionStyle modalTransitionStyle() const noexcept { return transitionStyle_; }
    void setModalTransitionStyle(UIModalTransitionStyle s) { transitionStyle_ = s; }
    UIModalPresentationStyle modalPresentationStyle() const noexcept { return presentationStyle_; }
    void setModalPresentationStyle(UIModalPresentationStyle s) { presentationStyle_ = s; }

    // ---- rotation (the phone stays upright) ----
    virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
        return orientation == UIInterfaceOrientationPortrait;
    }
    virtual bool shouldAutorotate() const { return true; }
    virtual UIInterfaceOrientationMask supportedInterfaceOrientations() const {
        return UIInterfaceOrientationMaskAllButUpsideDown;
    }
    UIInterfaceOrientation interfaceOrientation() const { return UIInterfaceOrientationPortrait; }

    // A controller's next responder is its view's superview.
    UIResponderRef nextResponder() const override;
    // Window root: the view, loaded and framed for the screen, appearing.
    std::shared_ptr<UIView> rootView() override;
    void rootViewDidMoveToWindow() override;
    void rootViewWillBeRemoved() override;
    void rootViewWasRemoved() override;

    // The frame a full-screen controller's view takes in its window: the screen less the status
    // bar (the whole screen when the status bar is hidden or the controller wants full-screen
    // layout).
    CGRect fullScreenFrame() const;

    // Every push, pop, presentation, dismissal and tab selection, for tests and tools.
    struct Transition {
        std::string kind;        // "push", "pop", "present", "dismiss", "select"
        std::string controller;  // class name of the controller pushed, popped, presented...
        bool animated = false;
    };
    static const std::vector<Transition>& transitionLog();
    static void clearTransitionLogForTesting();
    static void recordTransition(std::string kind, const UIViewController& controller, bool animated);

    std::string className() const override { return "UIViewController"; }
    std::string description() const override;

protected:
    // Containers: their children list (the navigation stack, the tabs) and parent wiring.
    std::vector<UIViewControllerRef>& mutableChildren() { return children_; }
    // Sets another controller's parent (containers that manage their children list directly).
    void setParentOf(const UIViewControllerRef& child) { child->parent_ = selfAs<UIViewController>(); }
    // The outermost container of this controller (itself when it has no parent).
    UIViewControllerRef outermost();

private:
    enum class Appear { Disappeared, WillAppear, Appeared, WillDisappear };
    void dismissPresented(bool animated, const std::function<void()>& completion);
    std::string nibName_;
    std::shared_ptr<UIView> view_;
    std::string title_;
    std::shared_ptr<UINavigationItem> navigationItem_;
    std::shared_ptr<UITabBarItem> tabBarItem_;
    std::weak_ptr<UIViewController> parent_;
    std::vector<UIViewControllerRef> children_;
    UIViewControllerRef presented_;
    std::weak_ptr<UIViewController> presenting_;
    Appear appear_ = Appear::Disappeared;
    bool appearAnimated_ = false;
    bool hidesBottomBar_ = false;
    bool fullScreen_ = false;
    bool loading_ = false;
    bool beingPresented_ = false;  // between the start and the end of presentViewController
    UIModalTransitionStyle transitionStyle_ = UIModalTransitionStyleCoverVertical;
    UIModalPresentationStyle presentationStyle_ = UIModalPresentationFullScreen;
};

}  // namespace platform::ui
