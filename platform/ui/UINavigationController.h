#pragma once
// UINavigationController: a stack of screens under a navigation bar. Its view holds the bar
// (44 high, at the top) and the top screen's view, placed below the bar (or over the whole view
// while the bar is hidden) and resized with the container. Pushing wires the parent before the
// pushed screen's view loads. The bar's back button pops.
//
//   auto nav = UINavigationController::makeWithRoot(root);     // initWithRootViewController:
//   auto mine = UINavigationController::makeWithRoot<XNav>(root);
#include <memory>
#include <vector>

#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UIToolbar.h"
#include "platform/ui/UIViewController.h"

namespace platform::ui {

class UINavigationController;

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class UINavigationControllerDelegate {
public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(UINavigationController&, UIViewController&, bool) {}
    virtual void navigationControllerDidShowViewController(UINavigationController&, UIViewController&, bool) {}
};

class UINavigationController : public UIViewController, public UINavigationBarDelegate {
public:
    template <class T = UINavigationController, class... A>
    static std::shared_ptr<T> makeWithRoot(const UIViewControllerRef& root, A&&... args) {
        auto nav = UIViewController::make<T>(std::forward<A>(args)...);
        nav->initWithRootViewController(root);
        return nav;
    }

    void initWithNibName(std::string nibName) override;
    // After initWithNibName: the root screen becomes the stack.
    virtual void initWithRootViewController(const UIViewControllerRef& root);

    const std::shared_ptr<UINavigationBar>& navigationBar() const noexcept { return bar_; }
    // The toolbar at the foot; the stand-in's screens never show it, but it keeps its style.
    const std::shared_ptr<UIToolbar>& toolbar() const noexcept { return toolbar_; }
    const std::vector<UIViewControllerRef>& viewControllers() const { return childViewControllers(); }
    UIViewControllerRef topViewController() const;
    // The top screen, or what it (through this controller) presents.
    UIViewControllerRef visibleViewController() const;

    // Pushing a screen already on a stack is a programming error (NSInvalidArgumentException).
    virtual void pushViewController(const UIViewControllerRef& controller, bool animated);
    // The popped screen; null at the root.
    virtual UIViewControllerRef popViewControllerAnimated(bool animated);
    std::vector<UIViewControllerRef> popToRootViewControllerAnimated(bool animated);
    std::vector<UIViewControllerRef> popToViewController(const UIViewControllerRef& controller, bool animated);
    void setViewControllers(std::vector<UIViewControllerRef> controllers, bool animated);

    bool isNavigationBarHidden() const noexcept { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& d) { delegate_ = d; }

    // Where the top screen's view goes in this controller's view.
    CGRect contentFrame() const;

    void loadView() override;
    std::vector<UIViewControllerRef> visibleChildViewControllers() const override;
    // The back button pops the top screen.
    bool navigationBarShouldPopItem(UINavigationBar& bar, UINavigationItem& item) override;

    std::string className() const override { return "UINavigationController"; }

private:
    // Replaces the shown screen: appearance callbacks when this controller is visible.
    void show(const UIViewControllerRef& from, const UIViewControllerRef& to, bool animated);
    void install(const UIViewControllerRef& controller);
    // Pops everything above stack[index]; answers the popped screens, bottom first.
    std::vector<UIViewControllerRef> popToIndex(size_t index, bool animated);
    void stackDidChange();
    std::shared_ptr<UINavigationBar> bar_;
    std::shared_ptr<UIToolbar> toolbar_;
    std::weak_ptr<Object> delegate_;
    bool barHidden_ = false;
    bool popping_ = false;
};

}  // namespace platform::ui
