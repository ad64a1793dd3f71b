#pragma once
// ShareActionSheet: an action sheet titled "Share" offering the favourite sharers of an item's
// type (those whose class can share now), then "More..." (when "showActionSheetMoreButton" is
// on), "Logout All" (destructive) and "Cancel". The sheet is its own delegate and acts on the
// choice before it goes:
//   a sharer     -> created by name, loadItem, share (unless the share delegate's
//                   ShareItemGate says NO)
//   "More..."    -> the share menu, through ShareCenter
//   "Logout All" -> ShareCenter::logoutOfAll, without asking
//   "Cancel"     -> nothing
// ShareCustomActionSheet is the class the framework makes. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIActionSheet.h"
#include "src/sns/sharing/lifecycle/ShareItem.h"

namespace sns::sharing {

class ShareActionSheet : public platform::ui::UIActionSheet, public platform::ui::UIActionSheetDelegate {
public:
    // The sheet for a new item of the type.
    static std::shared_ptr<ShareActionSheet> actionSheetForType(int type);
    // The sheet for the item's type, holding the item.
    static std::shared_ptr<ShareActionSheet> actionSheetForItem(const ShareItemRef& item);

    const ShareItemRef& item() const noexcept { return item_; }
    void setItem(ShareItemRef item) { item_ = std::move(item); }
    // The sharer class names, one per sharer button, in button order.
    const std::vector<std::string>& sharers() const noexcept { return sharers_; }
    const platform::ObjectRef& shareDelegate() const noexcept { return shareDelegate_; }
    void setShareDelegate(platform::ObjectRef delegate) { shareDelegate_ = std::move(delegate); }

    void dismissWithClickedButtonIndex(int buttonIndex, bool animated) override;

    std::string className() const override { return "ShareActionSheet"; }

private:
    void addSharerButtons(int type);

    ShareItemRef item_;
    std::vector<std::string> sharers_;
    platform::ObjectRef shareDelegate_;
    int moreButtonIndex_ = -1;
};

class ShareCustomActionSheet : public ShareActionSheet {
public:
    std::string className() const override { return "ShareCustomActionSheet"; }
};

}  // namespace sns::sharing
