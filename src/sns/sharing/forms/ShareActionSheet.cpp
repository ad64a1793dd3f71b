/*
 * Builds and handles the share action sheet. actionSheetForType creates a new item of the type and
 * adds a button for each favourite sharer that can share now. It then adds "More..." when that
 * setting is on, "Logout All" and "Cancel". Sharer buttons come first, so their indices equal
 * positions in sharers_. The dismissal override maps the pressed index to its action and then
 * calls the base dismissal.
 */
#include "src/sns/sharing/forms/ShareActionSheet.h"

#include "src/sns/sharing/forms/ShareMenu.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::sharing {

std::shared_ptr<ShareActionSheet> ShareActionSheet::actionSheetForType(int type) {
    std::shared_ptr<ShareActionSheet> sheet =
        makeSheet<ShareCustomActionSheet>(ShareLocalizedFormat("Share"), nullptr, "", "", {});
    // The sheet is its own delegate, so the sheet object receives its own button callbacks.
    sheet->setDelegate(sheet);
    sheet->item_ = ShareItem::create();
    sheet->item_->setShareType(type);
    sheet->addSharerButtons(type);
    // When the setting is off, moreButtonIndex_ stays -1, which no non-negative pressed index
    // matches.
    if (settingFlag("showActionSheetMoreButton"))
        sheet->moreButtonIndex_ = sheet->addButtonWithTitle(ShareLocalizedFormat("More..."));
    sheet->setDestructiveButtonIndex(sheet->addButtonWithTitle(ShareLocalizedFormat("Logout All")));
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(ShareLocalizedFormat("Cancel")));
    return sheet;
}

std::shared_ptr<ShareActionSheet> ShareActionSheet::actionSheetForItem(const ShareItemRef& item) {
    // A null item gives the undefined type's sheet, and item_ is then replaced with that null
    // item.
    auto sheet = actionSheetForType(item ? item->shareType() : ShareTypeUndefined);
    sheet->item_ = item;
    return sheet;
}

void ShareActionSheet::addSharerButtons(int type) {
    const platform::ArrayRef favorites = ShareCenter::favoriteSharersForType(type);
    // With no favourites for the type, the sheet has only its fixed buttons.
    if (!favorites) return;
    for (const platform::Value& id : *favorites) {
        // Non-string entries and classes that are unregistered or cannot share now get no button
        // and no entry, which keeps sharers_ aligned with the button indices.
        if (!id.isString()) continue;
        const auto sharerClass = SharerClass::named(id.str());
        if (!sharerClass || !sharerClass->canShare()) continue;
        addButtonWithTitle(sharerClass->sharerTitle());
        sharers_.push_back(id.str());
    }
}

void ShareActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool animated) {
    // Keeps the sheet alive while it acts on the choice and dismisses itself.
    const auto keep = selfAs<ShareActionSheet>();
    // Example: with sharers_ {"ShareCopy", "ShareMail"}, index 1 shares through "ShareMail", and
    // index 2 is "More..." when it is shown.
    if (buttonIndex >= 0 && static_cast<size_t>(buttonIndex) < sharers_.size()) {
        (void)ShareMenu::shareItemWithSharer(sharers_[static_cast<size_t>(buttonIndex)], item_, shareDelegate_);
    } else if (buttonIndex >= 0 && buttonIndex == moreButtonIndex_) {
        auto menu = ShareMenu::create<ShareCustomShareMenu>(platform::ui::UITableViewStyleGrouped);
        menu->setShareDelegate(shareDelegate_);
        menu->setItem(item_);
        ShareCenter::currentHelper()->showViewController(menu);
    } else if (buttonIndex >= 0 && buttonIndex == destructiveButtonIndex()) {
        // All services are logged out at once, with no confirmation step.
        ShareCenter::logoutOfAll();
    }
    // The base dismissal runs last for every index, including Cancel and negative ones.
    UIActionSheet::dismissWithClickedButtonIndex(buttonIndex, animated);
}

}  // namespace sns::sharing
