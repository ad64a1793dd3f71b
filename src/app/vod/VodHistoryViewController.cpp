/*
 * Lists the viewing-history group in a table that viewDidLoad creates; the screen is both the
 * table's delegate and its data source. The row count and each row's item are read from the store
 * every time, so a reload is all that is needed to show changes. A tap on a row plays the item the
 * cell holds. A tap on the play button plays the item found again from the button's tag. reset()
 * drops the table, and the next viewDidLoad builds a new one.
 */
#include "src/app/vod/VodHistoryViewController.h"

#include <cmath>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationItem.h"
#include "src/app/core/Utils.h"
#include "src/app/media/player/VodPlayerController.h"
#include "src/app/vod/VodHistoryTableCell.h"
#include "src/app/vod/VodNibs.h"
#include "src/app/vod/VodTableViewCell.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/utils/Functions.h"

namespace app::vod {

using media::Media;
using media::MediaRef;
using namespace platform::ui;

// Non-finite, negative and zero values all become 0 and give an empty line. Fractions are cut off,
// so 59.9 seconds is formatted as 59.
std::string vodWatchedText(float playedSeconds) {
    const int64_t seconds = std::isfinite(playedSeconds) && playedSeconds > 0 ? static_cast<int64_t>(playedSeconds) : 0;
    if (seconds == 0) return {};
    return NSLocalizedString("watched") + ": " + core::Utils::formatToTime(seconds);
}

VodHistoryViewController::~VodHistoryViewController() {
    // Detaches the screen from the table, which the view hierarchy and tableView() callers may
    // still hold, so it does not call back into a destroyed screen.
    if (!tableView_) return;
    tableView_->setDelegate(nullptr);
    tableView_->setDataSource(nullptr);
}

void VodHistoryViewController::viewDidLoad() {
    VodBaseViewController::viewDidLoad();
    addHomeButton();
    // The table is sized to the screen's frame when it is created.
    tableView_ = common::ext::TableView::create(frame());
    tableView_->setDelegate(shared_from_this());
    tableView_->setDataSource(shared_from_this());
    view()->addSubview(tableView_);
    navigationItem()->setRightBarButtonItem(common::ext::createBarButtonItem(
        NSLocalizedString("Clear"),
        TargetAction(selfAs<VodHistoryViewController>(), &VodHistoryViewController::clear)));
}

void VodHistoryViewController::viewWillAppear(bool animated) {
    VodBaseViewController::viewWillAppear(animated);
    // The store is read again on every appearance, so a video played elsewhere shows here on
    // return.
    if (tableView_) tableView_->reloadData();
}

void VodHistoryViewController::reset() {
    VodBaseViewController::reset();
    // Leaves tableView_ null; the null checks in the other methods then skip the table until
    // viewDidLoad runs again.
    if (tableView_) tableView_->removeFromSuperview();
    tableView_.reset();
}

void VodHistoryViewController::clear(platform::Object*) {
    // A failure is only logged. The table is reloaded either way, so it shows whatever the store
    // still holds.
    if (!Media::removeMediaByGid(media::kVideoHistoryGroup)) platform::log("[VodHistoryViewController] clear failed");
    if (tableView_) tableView_->reloadData();
}

MediaRef VodHistoryViewController::historyItemAt(int row) {
    // The row index goes straight to the store's lookup for the history group; the other arguments
    // are fixed.
    return Media::getMediaAtIndex(row, media::kVideoHistoryGroup, "data4", false);
}

int VodHistoryViewController::numberOfRowsInSection(UITableView&, int) {
    return Media::getMediaCount(media::kVideoHistoryGroup);
}

std::shared_ptr<UITableViewCell> VodHistoryViewController::cellForRowAtIndexPath(UITableView& table,
                                                                                 const NSIndexPathRef& indexPath) {
    auto cell = std::dynamic_pointer_cast<VodHistoryTableCell>(
        table.dequeueReusableCellWithIdentifier(kVodHistoryTableCellNib));
    if (!cell) {
        // The play button is only attached when a cell is first built. A reused cell keeps its
        // button, so the tag below has to be refreshed on every call.
        cell = loadVodHistoryTableCell(shared_from_this());
        cell->setAccessoryView(common::ext::createPlayButton(
            CGRectMake(0, 0, 0, 0), TargetAction(selfAs<VodHistoryViewController>(), &VodHistoryViewController::play)));
    }
    const int row = indexPath->row();
    if (cell->accessoryView()) cell->accessoryView()->setTag(row);
    const MediaRef media = historyItemAt(row);
    cell->setMedia(media);
    // A missing item gets an empty intro rather than the text of the row the cell showed before.
    cell->setIntro(media ? vodWatchedText(media->playedTime()) : std::string());
    // The placeholder is set first; the table's load replaces it later. It loads pic when that is
    // an http address, otherwise bigPic.
    cell->setImg(UIImage::imageNamed(kVodThumbnailImage));
    if (media && tableView_)
        tableView_->loadImg(common::utils::isHttpUrl(media->pic()) ? media->pic() : media->bigPic(), indexPath);
    return cell;
}

void VodHistoryViewController::didSelectRowAtIndexPath(UITableView& table, const NSIndexPathRef& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    auto cell = std::dynamic_pointer_cast<VodHistoryTableCell>(table.cellForRowAtIndexPath(indexPath));
    // Uses the item the visible cell holds, not a fresh read from the store.
    if (cell && cell->media()) media::VodPlayerController::present(*this, cell->media());
}

void VodHistoryViewController::play(UIButton* sender) {
    if (!sender) return;
    // The tag is the row the cell was last configured for; a row with no item plays nothing.
    if (const MediaRef media = historyItemAt(sender->tag())) media::VodPlayerController::present(*this, media);
}

}  // namespace app::vod
