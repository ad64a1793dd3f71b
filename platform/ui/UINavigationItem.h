#pragma once
// UINavigationItem: what a navigation bar shows for one screen: the title or a title view, the
// left and right bar button items, the back item the next screen's back button takes its
// title from, and whether the back button is hidden. The bar showing the item follows every
// change.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace platform::ui {

class UIBarButtonItem;
class UINavigationBar;
class UIView;

class UINavigationItem : public Object {
public:
    using ItemRef = std::shared_ptr<UIBarButtonItem>;

    static std::shared_ptr<UINavigationItem> create(std::string title = {});

    const std::string& title() const noexcept { return title_; }
    void setTitle(std::string title);
    const std::string& prompt() const noexcept { return prompt_; }
    void setPrompt(std::string prompt);
    const std::shared_ptr<UIView>& titleView() const noexcept { return titleView_; }
    void setTitleView(std::shared_ptr<UIView> view);

    ItemRef leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(ItemRef item, bool animated = false);
    const std::vector<ItemRef>& leftBarButtonItems() const noexcept { return left_; }
    void setLeftBarButtonItems(std::vector<ItemRef> items, bool animated = false);
    ItemRef rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(ItemRef item, bool animated = false);
    // The first item sits at the right edge, the next ones to its left.
    const std::vector<ItemRef>& rightBarButtonItems() const noexcept { return right_; }
    void setRightBarButtonItems(std::vector<ItemRef> items, bool animated = false);

    const ItemRef& backBarButtonItem() const noexcept { return back_; }
    void setBackBarButtonItem(ItemRef item);
    bool hidesBackButton() const noexcept { return hidesBack_; }
    void setHidesBackButton(bool hides, bool animated = false);
    bool leftItemsSupplementBackButton() const noexcept { return supplementBack_; }
    void setLeftItemsSupplementBackButton(bool b);

    // The bar the item is pushed on (set by the bar).
    std::shared_ptr<UINavigationBar> navigationBar() const { return bar_.lock(); }
    void setNavigationBar(const std::shared_ptr<UINavigationBar>& bar) { bar_ = bar; }

    std::string className() const override { return "UINavigationItem"; }

private:
    void changed();
    std::string title_;
    std::string prompt_;
    std::shared_ptr<UIView> titleView_;
    std::vector<ItemRef> left_;
    std::vector<ItemRef> right_;
    ItemRef back_;
    bool hidesBack_ = false;
    bool supplementBack_ = false;
    std::weak_ptr<UINavigationBar> bar_;
};

}  // namespace platform::ui
