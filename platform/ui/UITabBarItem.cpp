/*
 * Builds tab bar items and tells the bar showing them when their look changes. The two factories
 * make a new item and set its title, image and tag; for a system item they instead record its kind
 * and take the title from tabBarSystemItemTitle, which looks each name up through systemText. The
 * badge and finished-image setters store their values and then call itemDidChange, which passes
 * the change on to the bar only while that weakly held bar still exists.
 */
#include "platform/ui/UITabBarItem.h"

#include "platform/ui/SystemTexts.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UITabBar.h"

namespace platform::ui {

std::string tabBarSystemItemTitle(UITabBarSystemItem item) {
    switch (item) {
        case UITabBarSystemItemMore: return systemText("More");
        case UITabBarSystemItemFavorites: return systemText("Favorites");
        case UITabBarSystemItemFeatured: return systemText("Featured");
        case UITabBarSystemItemTopRated: return systemText("Top Rated");
        case UITabBarSystemItemRecents: return systemText("Recents");
        case UITabBarSystemItemContacts: return systemText("Contacts");
        case UITabBarSystemItemHistory: return systemText("History");
        case UITabBarSystemItemBookmarks: return systemText("Bookmarks");
        case UITabBarSystemItemSearch: return systemText("Search");
        case UITabBarSystemItemDownloads: return systemText("Downloads");
        case UITabBarSystemItemMostRecent: return systemText("Most Recent");
        case UITabBarSystemItemMostViewed: return systemText("Most Viewed");
    }
    // Reached only for a value that matches no case; the title is then empty.
    return {};
}

std::shared_ptr<UITabBarItem> UITabBarItem::create(std::string title, std::shared_ptr<UIImage> image, int tag) {
    auto item = std::make_shared<UITabBarItem>();
    item->setTitle(std::move(title));
    item->setImage(std::move(image));
    item->setTag(tag);
    return item;
}

std::shared_ptr<UITabBarItem> UITabBarItem::createWithSystemItem(UITabBarSystemItem systemItem, int tag) {
    auto item = std::make_shared<UITabBarItem>();
    item->systemItem_ = systemItem;
    item->setTitle(tabBarSystemItemTitle(systemItem));
    item->setTag(tag);
    return item;
}

void UITabBarItem::setBadgeValue(std::string badge) {
    badge_ = std::move(badge);
    itemDidChange();
}

void UITabBarItem::setFinishedSelectedImage(std::shared_ptr<UIImage> selected, std::shared_ptr<UIImage> unselected) {
    selectedImage_ = std::move(selected);
    unselectedImage_ = std::move(unselected);
    itemDidChange();
}

void UITabBarItem::itemDidChange() {
    // The bar is held weakly, so once it is gone a change is still stored but nobody is told.
    if (auto bar = bar_.lock()) bar->itemDidChange(*this);
}

}  // namespace platform::ui
