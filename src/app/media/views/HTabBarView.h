#pragma once
// HTabBarView: one row of horizontally scrolling tabs, one per option dictionary ("name" is
// the label, "value" the parameter value; further keys travel with the option). The selected
// tab shows white titles on the select colour, the others the select colour on clear.
//
// Width: below seven options the tabs share the scroll view's width; from seven on they are 46
// wide and scroll. A width the caller set is kept; a computed one is worked out again by each
// setItems.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/UIScrollView.h"

namespace platform::ui {
class UIButton;
class UIControl;
}  // namespace platform::ui

namespace app::media {

class HTabBarView;

// The row's owner; held weakly.
class HTabBarViewDelegate {
public:
    virtual ~HTabBarViewDelegate() = default;
    // A tab was tapped: its option dictionary.
    virtual void tabBarDidSelectItem(HTabBarView& tabBar, const platform::DictRef& item) {
        (void)tabBar;
        (void)item;
    }
};

class HTabBarView : public platform::ui::UIView, public platform::ui::UIScrollViewDelegate {
public:
    using CGFloat = platform::ui::CGFloat;
    using ButtonRef = std::shared_ptr<platform::ui::UIButton>;

    static std::shared_ptr<HTabBarView> create(const platform::ui::CGRect& frame) { return make<HTabBarView>(frame); }
    // Clear background; the scroll view covers the bounds less 15 points on the left and right.
    void initWithFrame(const platform::ui::CGRect& frame) override;

    // Rebuilds the tabs (earlier ones go), then selects selectedIndex again.
    void setItems(const platform::ArrayRef& items);
    const platform::ArrayRef& items() const noexcept { return items_; }
    const std::optional<std::string>& key() const noexcept { return key_; }
    void setKey(std::optional<std::string> key) { key_ = std::move(key); }

    CGFloat itemWidth() const noexcept { return itemWidth_; }
    // A width above 0 is kept by later setItems; 0 or less means computed.
    void setItemWidth(CGFloat width);
    CGFloat spacing() const noexcept { return spacing_; }
    void setSpacing(CGFloat spacing) { spacing_ = spacing; }
    CGFloat itemBorderWidth() const noexcept { return itemBorderWidth_; }
    void setItemBorderWidth(CGFloat width) { itemBorderWidth_ = width; }
    CGFloat separatorWidth() const noexcept { return separatorWidth_; }
    void setSeparatorWidth(CGFloat width) { separatorWidth_ = width; }

    const std::shared_ptr<platform::ui::UIScrollView>& scrollView() const noexcept { return scrollView_; }
    // -1 when a value matched no option, so that no tab is highlighted.
    int selectedIndex() const noexcept { return selectedIndex_; }
    const std::vector<ButtonRef>& btns() const noexcept { return btns_; }
    const ButtonRef& leftIndicator() const noexcept { return leftIndicator_; }
    const ButtonRef& rightIndicator() const noexcept { return rightIndicator_; }

    std::shared_ptr<HTabBarViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<HTabBarViewDelegate>& delegate) { delegate_ = delegate; }
    const platform::ui::UIColorRef& selectColor() const noexcept { return selectColor_; }
    // Recolours the tabs already built.
    void setSelectColor(platform::ui::UIColorRef color);

    // Nothing unless 0 <= index < number of tabs.
    void selectAtIndex(int index);
    // The first option whose "value" has this text form; none matching highlights nothing.
    void selectWithValue(const std::string& value);
    // Tab action: select it, then tell the delegate.
    void tapItem(platform::ui::UIControl* sender);

    // Arrow buttons at the left (tag 1) and right (tag -1) edges; a tap scrolls 64 points
    // that way, and their alpha follows the scroll position. setItems makes them for a row
    // wider than its scroll view and hides them for one that fits.
    void createIndicator();
    void tapIndicator(platform::ui::UIControl* sender);
    void scrollViewDidScroll(platform::ui::UIScrollView& scrollView) override;

    std::string className() const override { return "HTabBarView"; }

private:
    void removeTabs();
    void showIndicatorsWhenScrolling();
    void computeItemWidth(size_t count);
    void addTab(size_t index, const platform::Value& option, CGFloat x);
    void addSeparator(CGFloat x);
    void paintTab(size_t index, bool selected);
    void clearSelection();
    ButtonRef makeIndicator(CGFloat x, int tag, const char* imageName);

    platform::ArrayRef items_;
    std::optional<std::string> key_;
    CGFloat itemWidth_ = 0;
    bool itemWidthFixed_ = false;
    CGFloat spacing_ = 0;
    CGFloat itemBorderWidth_ = 1.0;
    CGFloat separatorWidth_ = 2.0;
    std::shared_ptr<platform::ui::UIScrollView> scrollView_;
    int selectedIndex_ = 0;
    std::vector<ButtonRef> btns_;
    std::vector<platform::ui::UIViewRef> separators_;
    ButtonRef leftIndicator_;
    ButtonRef rightIndicator_;
    std::weak_ptr<HTabBarViewDelegate> delegate_;
    platform::ui::UIColorRef selectColor_;
};

}  // namespace app::media
