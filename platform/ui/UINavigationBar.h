#pragma once
// UINavigationBar: a stack of navigation items, showing the top one: left items from x = 5
// (or a back button titled after the item below), right items from the right edge less 5
// leftwards, and the title view (or a title label) centred on the bar, moved in between
// the items when it would overlap them. It paints its background image, or a gradient of its
// tint colour or bar style.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIView.h"

namespace platform::ui {

class UIButton;
class UIImage;
class UILabel;
class UINavigationBar;
class UINavigationItem;

enum UIBarStyle : int {
    UIBarStyleDefault = 0,
    UIBarStyleBlack = 1,
    UIBarStyleBlackOpaque = 1,
    UIBarStyleBlackTranslucent = 2,
};

enum UIBarMetrics : int {
    UIBarMetricsDefault = 0,
    UIBarMetricsLandscapePhone = 1,
};

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class UINavigationBarDelegate {
public:
    virtual ~UINavigationBarDelegate() = default;
    virtual bool navigationBarShouldPushItem(UINavigationBar&, UINavigationItem&) { return true; }
    virtual void navigationBarDidPushItem(UINavigationBar&, UINavigationItem&) {}
    virtual bool navigationBarShouldPopItem(UINavigationBar&, UINavigationItem&) { return true; }
    virtual void navigationBarDidPopItem(UINavigationBar&, UINavigationItem&) {}
};

class UINavigationBar : public UIView {
public:
    using ItemRef = std::shared_ptr<UINavigationItem>;

    static std::shared_ptr<UINavigationBar> create(const CGRect& frame = CGRectMake(0, 0, 320, 44)) {
        return make<UINavigationBar>(frame);
    }
    void initWithFrame(const CGRect& frame) override;

    UIBarStyle barStyle() const noexcept { return style_; }
    void setBarStyle(UIBarStyle style);
    const UIColorRef& tintColor() const noexcept { return tint_; }
    void setTintColor(UIColorRef color);
    bool isTranslucent() const noexcept { return style_ == UIBarStyleBlackTranslucent || translucent_; }
    void setTranslucent(bool b) { translucent_ = b; }
    void setBackgroundImage(std::shared_ptr<UIImage> image, UIBarMetrics metrics);
    std::shared_ptr<UIImage> backgroundImageForBarMetrics(UIBarMetrics metrics) const;

    const std::vector<ItemRef>& items() const noexcept { return items_; }
    ItemRef topItem() const { return items_.empty() ? nullptr : items_.back(); }
    ItemRef backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2]; }
    void setItems(std::vector<ItemRef> items, bool animated = false);
    // Asks the delegate first; an item already on the bar is not pushed again.
    void pushNavigationItem(const ItemRef& item, bool animated = false);
    // Asks the delegate first; answers the popped item (null when refused or at the root).
    ItemRef popNavigationItemAnimated(bool animated = false);

    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& d) { delegate_ = d; }

    // What shows the top item now (null when none).
    std::shared_ptr<UIButton> backButton() const { return backButton_; }
    std::shared_ptr<UIView> shownTitleView() const { return shownTitle_; }
    const std::shared_ptr<UILabel>& titleLabel() const noexcept { return titleLabel_; }
    // The back button's action: asks the delegate, then pops.
    void backButtonTapped();

    // Items tell their bar when they change.
    void navigationItemDidChange(UINavigationItem& item);

    // Hooks the application installs for every bar (null: none): one runs after any subview
    // is added, the other draws the background first and answers whether it did (false lets
    // the bar's own drawing run).
    using SubviewHook = std::function<void(UINavigationBar& bar, UIView& subview)>;
    using BackgroundHook = std::function<bool(UINavigationBar& bar, const CGRect& rect)>;
    static void setDidAddSubviewHook(SubviewHook hook);
    static void setBackgroundDrawingHook(BackgroundHook hook);

    void didAddSubview(UIView& subview) override;
    void layoutSubviews() override;
    void drawRect(const CGRect& rect) override;
    CGSize sizeThatFits(CGSize size) const override;
    void describeAttributes(std::string& out) const override;
    std::string className() const override { return "UINavigationBar"; }

private:
    void rebuild();
    void place();
    UIBarStyle style_ = UIBarStyleDefault;
    UIColorRef tint_;
    bool translucent_ = false;
    std::shared_ptr<UIImage> background_;
    std::shared_ptr<UIImage> backgroundLandscape_;
    std::vector<ItemRef> items_;
    std::weak_ptr<Object> delegate_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIButton> backButton_;
    std::shared_ptr<UIView> shownTitle_;
    std::vector<std::shared_ptr<UIView>> leftViews_;
    std::vector<std::shared_ptr<UIView>> rightViews_;
};

}  // namespace platform::ui
