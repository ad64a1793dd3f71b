/*
 * Builds bar button items from a custom view, a title, an image or a system item, and makes the
 * view a bar shows for each only when it is first asked for. barView returns the custom view if
 * one is set. Otherwise it makes a view once: an inert empty view for spaces, or a UIButton whose
 * touch-up calls sendAction through a weak reference to the item. Later changes to the title,
 * image, enabled state, style, width or tint all go through updateMadeView, which restyles and
 * resizes that view. Before barView runs, those changes only store their values.
 */
#include "platform/ui/UIBarButtonItem.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/SystemTexts.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"

namespace platform::ui {

namespace {
// Height of each made space, and of each bordered made button; also the height bound used when
// measuring a button.
constexpr CGFloat kBarButtonHeight = 30;
}

// Looks up the text through systemText for every case but Add, which shows a literal plus.
// Flexible space, fixed space and page curl fall to the default and get an empty string.
std::string systemItemTitle(UIBarButtonSystemItem item) {
    switch (item) {
        case UIBarButtonSystemItemDone: return systemText("Done");
        case UIBarButtonSystemItemCancel: return systemText("Cancel");
        case UIBarButtonSystemItemEdit: return systemText("Edit");
        case UIBarButtonSystemItemSave: return systemText("Save");
        case UIBarButtonSystemItemAdd: return "+";
        case UIBarButtonSystemItemCompose: return systemText("Compose");
        case UIBarButtonSystemItemReply: return systemText("Reply");
        case UIBarButtonSystemItemAction: return systemText("Action");
        case UIBarButtonSystemItemOrganize: return systemText("Organize");
        case UIBarButtonSystemItemBookmarks: return systemText("Bookmarks");
        case UIBarButtonSystemItemSearch: return systemText("Search");
        case UIBarButtonSystemItemRefresh: return systemText("Refresh");
        case UIBarButtonSystemItemStop: return systemText("Stop");
        case UIBarButtonSystemItemCamera: return systemText("Camera");
        case UIBarButtonSystemItemTrash: return systemText("Trash");
        case UIBarButtonSystemItemPlay: return systemText("Play");
        case UIBarButtonSystemItemPause: return systemText("Pause");
        case UIBarButtonSystemItemRewind: return systemText("Rewind");
        // The fast-forward item looks up the key Forward, not FastForward.
        case UIBarButtonSystemItemFastForward: return systemText("Forward");
        case UIBarButtonSystemItemUndo: return systemText("Undo");
        case UIBarButtonSystemItemRedo: return systemText("Redo");
        default: return {};
    }
}

// Only the view is stored, so style stays plain and there is no action. Unlike setCustomView, this
// does not copy the enabled state into a control view.
std::shared_ptr<UIBarButtonItem> UIBarButtonItem::createWithCustomView(const std::shared_ptr<UIView>& view) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->customView_ = view;
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::createWithTitle(std::string title, UIBarButtonItemStyle style,
                                                                  const TargetAction& action) {
    // setTitle below triggers itemDidChange, but updateMadeView returns at once because no view
    // has been made yet.
    auto item = std::make_shared<UIBarButtonItem>();
    item->style_ = style;
    item->action_ = action;
    item->setTitle(std::move(title));
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::createWithImage(std::shared_ptr<UIImage> image,
                                                                  UIBarButtonItemStyle style,
                                                                  const TargetAction& action) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->style_ = style;
    item->action_ = action;
    item->setImage(std::move(image));
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::createWithSystemItem(UIBarButtonSystemItem systemItem,
                                                                       const TargetAction& action) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->systemItem_ = systemItem;
    item->action_ = action;
    // Only the Done system item gets the Done style. All others, spaces included, are bordered,
    // though updateMadeView skips styling for spaces.
    item->style_ = systemItem == UIBarButtonSystemItemDone ? UIBarButtonItemStyleDone : UIBarButtonItemStyleBordered;
    return item;
}

void UIBarButtonItem::setCustomView(std::shared_ptr<UIView> view) {
    customView_ = std::move(view);
    // A new custom view that is a control takes the item's current enabled state; other views are
    // left as they are.
    if (auto c = std::dynamic_pointer_cast<UIControl>(customView_)) c->setEnabled(isEnabled());
}

void UIBarButtonItem::setStyle(UIBarButtonItemStyle style) {
    style_ = style;
    updateMadeView();
}

void UIBarButtonItem::setWidth(CGFloat width) {
    width_ = width;
    updateMadeView();
}

void UIBarButtonItem::setTintColor(UIColorRef color) {
    tint_ = std::move(color);
    updateMadeView();
}

void UIBarButtonItem::setEnabled(bool enabled) {
    // The base setter refreshes the made button only when the value changes, while a control
    // custom view is set on every call.
    UIBarItem::setEnabled(enabled);
    if (auto c = std::dynamic_pointer_cast<UIControl>(customView_)) c->setEnabled(enabled);
}

void UIBarButtonItem::itemDidChange() { updateMadeView(); }

bool UIBarButtonItem::sendAction() {
    // A disabled item sends nothing and reports false; otherwise the result is what the stored
    // action's send reports, with this item as sender.
    if (!isEnabled()) return false;
    return action_.send(this);
}

std::shared_ptr<UIView> UIBarButtonItem::barView() {
    // A custom view always wins, and made_ is neither created nor updated while one is set.
    if (customView_) return customView_;
    if (!made_) {
        if (isSpace()) {
            // For example, a fixed space of width 20 gets a 20x30 frame, and a flexible space left
            // at width 0 gets 0x30.
            made_ = UIView::create(CGRectMake(0, 0, width_, kBarButtonHeight));
            made_->setUserInteractionEnabled(false);
        } else {
            auto button = UIButton::create();
            // The handler holds the item only weakly because the item owns the button through
            // made_, so a strong capture would make each keep the other alive. Once the item is
            // gone, a tap does nothing.
            std::weak_ptr<UIBarButtonItem> weak = selfAs<UIBarButtonItem>();
            button->addTarget(TargetAction::function([weak](Object*) {
                                  if (auto item = weak.lock()) item->sendAction();
                              }),
                              UIControlEventTouchUpInside);
            made_ = button;
        }
        // Applies now everything that setters stored before a view existed.
        updateMadeView();
    }
    return made_;
}

void UIBarButtonItem::updateMadeView() {
    if (!made_) return;
    if (isSpace()) {
        // Only the size changes; the origin the bar gave the view is kept.
        CGRect f = made_->frame();
        made_->setFrame(CGRectMake(f.origin.x, f.origin.y, width_, kBarButtonHeight));
        return;
    }
    // Every non-space made view is the UIButton built in barView.
    auto button = std::static_pointer_cast<UIButton>(made_);
    std::string text = title();
    // An explicit title wins. Only an empty title falls back to the system item's text, so an
    // untitled Save item shows the Save text.
    if (text.empty() && systemItem_ >= 0) text = systemItemTitle(static_cast<UIBarButtonSystemItem>(systemItem_));
    button->setTitle(text.empty() ? std::nullopt : std::optional<std::string>(text), UIControlStateNormal);
    button->setImage(image(), UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(12));
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::colorWithWhite(1, 0.5), UIControlStateDisabled);
    // Any item with text is bordered, so only a plain item without text, such as an image-only
    // item, is drawn bare.
    bool bordered = !text.empty() || style_ != UIBarButtonItemStylePlain;
    auto* layer = button->layer().get();
    if (bordered) {
        // A tint overrides the fill of both styles.
        UIColorRef fill = tint_ ? tint_
                                : (style_ == UIBarButtonItemStyleDone ? UIColor::colorWithRed(0.16, 0.38, 0.85, 1)
                                                                      : UIColor::colorWithWhite(1, 0.18));
        button->setBackgroundColor(fill);
        layer->setCornerRadius(5);
        layer->setBorderWidth(1);
        layer->setBorderColor(UIColor::colorWithWhite(0, 0.35));
        button->setContentEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 10));
    } else {
        button->setBackgroundColor(nullptr);
        layer->setBorderWidth(0);
        button->setContentEdgeInsets(UIEdgeInsetsZero);
    }
    button->setEnabled(isEnabled());
    // The measured width is used only when width_ is 0. Worked case: a bordered label measuring 30
    // fits at 30 + 10 + 10 = 50, so w = max(50, 30) = 50 and h = 30. A plain item with a 20x20
    // image gets 20x20, with its height floored at 1.
    CGSize fit = button->sizeThatFits(CGSizeMake(1000, kBarButtonHeight));
    CGFloat w = width_ > 0 ? width_ : std::max<CGFloat>(fit.width, bordered ? 30 : 0);
    CGFloat h = bordered ? kBarButtonHeight : std::max<CGFloat>(fit.height, 1);
    CGRect f = button->frame();
    button->setFrame(CGRectMake(f.origin.x, f.origin.y, w, h));
}

// Gives the address, then the title and the numeric system item when present, e.g. "; title =
// Edit; systemItem = 2".
std::string UIBarButtonItem::description() const {
    char addr[32];
    std::snprintf(addr, sizeof addr, "%p", static_cast<const void*>(this));
    std::string out = std::string("<UIBarButtonItem: ") + addr;
    if (!title().empty()) out += "; title = " + title();
    if (systemItem_ >= 0) out += "; systemItem = " + std::to_string(systemItem_);
    return out + ">";
}

}  // namespace platform::ui
