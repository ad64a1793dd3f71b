#pragma once
// UITabBarItem: a tab's title, image, tag and badge, or one of the system items (among them
// "More", which a tab bar controller shows when it has more than five screens).
#include <memory>
#include <string>

#include "platform/ui/UIBarItem.h"

namespace platform::ui {

class UITabBar;

enum UITabBarSystemItem : int {
    UITabBarSystemItemMore = 0,
    UITabBarSystemItemFavorites,
    UITabBarSystemItemFeatured,
    UITabBarSystemItemTopRated,
    UITabBarSystemItemRecents,
    UITabBarSystemItemContacts,
    UITabBarSystemItemHistory,
    UITabBarSystemItemBookmarks,
    UITabBarSystemItemSearch,
    UITabBarSystemItemDownloads,
    UITabBarSystemItemMostRecent,
    UITabBarSystemItemMostViewed,
};

class UITabBarItem : public UIBarItem {
public:
    // initWithTitle:image:tag:
    static std::shared_ptr<UITabBarItem> create(std::string title, std::shared_ptr<UIImage> image, int tag);
    // initWithTabBarSystemItem:tag: — titled after the system item.
    static std::shared_ptr<UITabBarItem> createWithSystemItem(UITabBarSystemItem systemItem, int tag);

    // The system item, or -1.
    int systemItem() const noexcept { return systemItem_; }
    const std::string& badgeValue() const noexcept { return badge_; }
    void setBadgeValue(std::string badge);
    void setFinishedSelectedImage(std::shared_ptr<UIImage> selected, std::shared_ptr<UIImage> unselected);
    const std::shared_ptr<UIImage>& finishedSelectedImage() const noexcept { return selectedImage_; }
    const std::shared_ptr<UIImage>& finishedUnselectedImage() const noexcept { return unselectedImage_; }

    // The bar showing the item (set by the bar).
    void setTabBar(const std::shared_ptr<UITabBar>& bar) { bar_ = bar; }

    std::string className() const override { return "UITabBarItem"; }

protected:
    void itemDidChange() override;

private:
    int systemItem_ = -1;
    std::string badge_;
    std::shared_ptr<UIImage> selectedImage_;
    std::shared_ptr<UIImage> unselectedImage_;
    std::weak_ptr<UITabBar> bar_;
};

std::string tabBarSystemItemTitle(UITabBarSystemItem item);

}  // namespace platform::ui
