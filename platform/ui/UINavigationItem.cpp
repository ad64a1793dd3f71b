/*
 * Holds what a navigation bar shows for one screen. Each setter stores its value and then calls
 * changed, which passes the item to navigationItemDidChange on the bar it was pushed on.
 */
#include "platform/ui/UINavigationItem.h"

#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationBar.h"

namespace platform::ui {

std::shared_ptr<UINavigationItem> UINavigationItem::create(std::string title) {
    auto item = std::make_shared<UINavigationItem>();
    item->title_ = std::move(title);
    return item;
}

// The bar is held weakly: with no bar, or a bar already gone, a change reaches no one.
void UINavigationItem::changed() {
    if (auto bar = bar_.lock()) bar->navigationItemDidChange(*this);
}

void UINavigationItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void UINavigationItem::setPrompt(std::string prompt) {
    prompt_ = std::move(prompt);
    changed();
}

void UINavigationItem::setTitleView(std::shared_ptr<UIView> view) {
    titleView_ = std::move(view);
    changed();
}

// A null item clears the left items.
void UINavigationItem::setLeftBarButtonItem(ItemRef item, bool animated) {
    std::vector<ItemRef> items;
    if (item) items.push_back(std::move(item));
    setLeftBarButtonItems(std::move(items), animated);
}

// Null entries are dropped, and animated is ignored.
void UINavigationItem::setLeftBarButtonItems(std::vector<ItemRef> items, bool) {
    left_.clear();
    for (auto& i : items)
        if (i) left_.push_back(std::move(i));
    changed();
}

// A null item clears the right items.
void UINavigationItem::setRightBarButtonItem(ItemRef item, bool animated) {
    std::vector<ItemRef> items;
    if (item) items.push_back(std::move(item));
    setRightBarButtonItems(std::move(items), animated);
}

void UINavigationItem::setRightBarButtonItems(std::vector<ItemRef> items, bool) {
    right_.clear();
    for (auto& i : items)
        if (i) right_.push_back(std::move(i));
    changed();
}

void UINavigationItem::setBackBarButtonItem(ItemRef item) {
    back_ = std::move(item);
    changed();
}

// animated is ignored; the bar hears of the change at once.
void UINavigationItem::setHidesBackButton(bool hides, bool) {
    hidesBack_ = hides;
    changed();
}

void UINavigationItem::setLeftItemsSupplementBackButton(bool b) {
    supplementBack_ = b;
    changed();
}

}  // namespace platform::ui
