#pragma once
// UITabBarController: screens side by side behind a tab bar (49 high at the bottom of its view).
// The selected screen's view fills the rest, or the whole view while the screen on top of a
// selected navigation controller hides the bottom bar. With more than five screens the bar
// shows the first four and the system "More" item, whose navigation controller lists the
// others; picking one there shows it with "More" still lit.
#include <memory>
#include <vector>

#include "platform/ui/UITabBar.h"
#include "platform/ui/UIViewController.h"

namespace platform::ui {

class UITabBarController;

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class UITabBarControllerDelegate {
public:
    virtual ~UITabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(UITabBarController&, UIViewController&) { return true; }
    virtual void tabBarControllerDidSelectViewController(UITabBarController&, UIViewController&) {}
};

class UITabBarController : public UIViewController, public UITabBarDelegate {
public:
    static constexpr size_t kNotFound = static_cast<size_t>(-1);

    void initWithNibName(std::string nibName) override;

    const std::vector<UIViewControllerRef>& viewControllers() const { return childViewControllers(); }
    void setViewControllers(std::vector<UIViewControllerRef> controllers, bool animated = false);
    // The selected screen (the "More" navigation controller while its list shows).
    UIViewControllerRef selectedViewController() const;
    void setSelectedViewController(const UIViewControllerRef& controller);
    // kNotFound while the "More" list shows.
    size_t selectedIndex() const noexcept { return selectedIndex_; }
    void setSelectedIndex(size_t index);

    const std::shared_ptr<UITabBar>& tabBar() const noexcept { return tabBar_; }
    // Made when the controller has more than five screens.
    std::shared_ptr<UIViewController> moreNavigationController() const { return moreNav_; }

    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& d) { delegate_ = d; }

    CGRect contentFrame() const;

    void loadView() override;
    std::vector<UIViewControllerRef> visibleChildViewControllers() const override;
    void tabBarDidSelectItem(UITabBar& bar, UITabBarItem& item) override;

    // Children tell their tab controller: a screen's tab bar item was replaced; the stack of a
    // selected navigation controller changed (the bar may hide).
    void childItemsDidChange();
    void selectedChildDidChange();
    // What a pick in the "More" list does.
    void selectFromMoreList(const UIViewControllerRef& controller);

    std::string className() const override { return "UITabBarController"; }

private:
    bool hasMore() const { return childViewControllers().size() > 5; }
    UIViewControllerRef shown() const { return shown_; }
    void showController(const UIViewControllerRef& controller, bool record);
    void updateBar();
    void placeShown();
    bool barHiddenByShown() const;
    std::shared_ptr<UITabBar> tabBar_;
    std::weak_ptr<Object> delegate_;
    size_t selectedIndex_ = kNotFound;
    UIViewControllerRef shown_;
    std::shared_ptr<UIViewController> moreNav_;
    std::shared_ptr<UITabBarItem> moreItem_;
};

}  // namespace platform::ui
