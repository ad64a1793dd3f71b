#pragma once
// UITabBar: one button per item, side by side across the bar; a tap selects the item and tells
// the delegate. The bar paints a dark gradient (or its background image); the selected item
// is lit.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIView.h"

namespace platform::ui {

class UIControl;
class UIImage;
class UITabBar;
class UITabBarItem;

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class UITabBarDelegate {
public:
    virtual ~UITabBarDelegate() = default;
    virtual void tabBarDidSelectItem(UITabBar&, UITabBarItem&) {}
};

class UITabBar : public UIView {
public:
    using ItemRef = std::shared_ptr<UITabBarItem>;

    static std::shared_ptr<UITabBar> create(const CGRect& frame = CGRectMake(0, 431, 320, 49)) {
        return make<UITabBar>(frame);
    }

    const std::vector<ItemRef>& items() const noexcept { return items_; }
    void setItems(std::vector<ItemRef> items, bool animated = false);
    ItemRef selectedItem() const { return selected_.lock(); }
    // Selecting by code does not tell the delegate.
    void setSelectedItem(const ItemRef& item);

    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& d) { delegate_ = d; }
    const UIColorRef& tintColor() const noexcept { return tint_; }
    void setTintColor(UIColorRef color);
    const UIColorRef& selectedImageTintColor() const noexcept { return selectedTint_; }
    void setSelectedImageTintColor(UIColorRef color);
    const std::shared_ptr<UIImage>& backgroundImage() const noexcept { return background_; }
    void setBackgroundImage(std::shared_ptr<UIImage> image);

    // The button showing each item, in item order.
    const std::vector<std::shared_ptr<UIControl>>& itemButtons() const noexcept { return buttons_; }
    // What a tap on an item's button does: selects it and tells the delegate.
    void userSelectedItem(const ItemRef& item);
    // Items tell their bar when they change.
    void itemDidChange(UITabBarItem& item);

    void layoutSubviews() override;
    void drawRect(const CGRect& rect) override;
    CGSize sizeThatFits(CGSize size) const override;
    std::string className() const override { return "UITabBar"; }

private:
    void rebuild();
    std::vector<ItemRef> items_;
    std::weak_ptr<UITabBarItem> selected_;
    std::weak_ptr<Object> delegate_;
    UIColorRef tint_;
    UIColorRef selectedTint_;
    std::shared_ptr<UIImage> background_;
    std::vector<std::shared_ptr<UIControl>> buttons_;
};

}  // namespace platform::ui
