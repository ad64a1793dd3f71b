#pragma once
// UIBarButtonItem: a button in a navigation bar (or tool bar): a custom view, or a title, image
// or system item that the bar shows as a button made here, sending the item's action with the
// item as sender. Fixed spaces take their width.
#include <memory>
#include <string>

#include "platform/ui/TargetAction.h"
#include "platform/ui/UIBarItem.h"
#include "platform/ui/UIColor.h"

namespace platform::ui {

class UIView;
class UIButton;

enum UIBarButtonItemStyle : int {
    UIBarButtonItemStylePlain = 0,
    UIBarButtonItemStyleBordered = 1,
    UIBarButtonItemStyleDone = 2,
};

enum UIBarButtonSystemItem : int {
    UIBarButtonSystemItemDone = 0,
    UIBarButtonSystemItemCancel,
    UIBarButtonSystemItemEdit,
    UIBarButtonSystemItemSave,
    UIBarButtonSystemItemAdd,
    UIBarButtonSystemItemFlexibleSpace,
    UIBarButtonSystemItemFixedSpace,
    UIBarButtonSystemItemCompose,
    UIBarButtonSystemItemReply,
    UIBarButtonSystemItemAction,
    UIBarButtonSystemItemOrganize,
    UIBarButtonSystemItemBookmarks,
    UIBarButtonSystemItemSearch,
    UIBarButtonSystemItemRefresh,
    UIBarButtonSystemItemStop,
    UIBarButtonSystemItemCamera,
    UIBarButtonSystemItemTrash,
    UIBarButtonSystemItemPlay,
    UIBarButtonSystemItemPause,
    UIBarButtonSystemItemRewind,
    UIBarButtonSystemItemFastForward,
    UIBarButtonSystemItemUndo,
    UIBarButtonSystemItemRedo,
    UIBarButtonSystemItemPageCurl,
};

class UIBarButtonItem : public UIBarItem {
public:
    static std::shared_ptr<UIBarButtonItem> createWithCustomView(const std::shared_ptr<UIView>& view);
    static std::shared_ptr<UIBarButtonItem> createWithTitle(std::string title, UIBarButtonItemStyle style,
                                                            const TargetAction& action = {});
    static std::shared_ptr<UIBarButtonItem> createWithImage(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style,
                                                            const TargetAction& action = {});
    static std::shared_ptr<UIBarButtonItem> createWithSystemItem(UIBarButtonSystemItem item,
                                                                 const TargetAction& action = {});

    const std::shared_ptr<UIView>& customView() const noexcept { return customView_; }
    void setCustomView(std::shared_ptr<UIView> view);
    UIBarButtonItemStyle style() const noexcept { return style_; }
    void setStyle(UIBarButtonItemStyle style);
    // Fixed spaces: their width; 0 elsewhere means "as wide as the content".
    CGFloat width() const noexcept { return width_; }
    void setWidth(CGFloat width);
    const TargetAction& action() const noexcept { return action_; }
    void setAction(TargetAction action) { action_ = std::move(action); }
    // The system item, or -1.
    int systemItem() const noexcept { return systemItem_; }
    bool isSpace() const noexcept {
        return systemItem_ == UIBarButtonSystemItemFixedSpace || systemItem_ == UIBarButtonSystemItemFlexibleSpace;
    }
    const UIColorRef& tintColor() const noexcept { return tint_; }
    void setTintColor(UIColorRef color);

    // The view a bar shows for the item: the custom view, else a view made once here (a button,
    // or an empty view for a space).
    std::shared_ptr<UIView> barView();
    // Performs the action with the item as sender; false when there is none to perform.
    bool sendAction();

    // Enabling also enables a custom view that is a control, and the made button.
    void setEnabled(bool enabled) override;

    std::string className() const override { return "UIBarButtonItem"; }
    std::string description() const override;

protected:
    void itemDidChange() override;

private:
    void updateMadeView();
    std::shared_ptr<UIView> customView_;
    std::shared_ptr<UIView> made_;
    UIBarButtonItemStyle style_ = UIBarButtonItemStylePlain;
    CGFloat width_ = 0;
    TargetAction action_;
    int systemItem_ = -1;
    UIColorRef tint_;
};

// The title a system item's button shows ("Done", "Cancel", "+", ...).
std::string systemItemTitle(UIBarButtonSystemItem item);

}  // namespace platform::ui
