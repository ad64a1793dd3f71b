/*
 * Shows video rows for the inherited paged list. If there is a carousel it takes row 0, and if
 * there is more to load the last row is the load-more row. The base class draws both of those
 * rows, and every other row gets a VodTableViewCell. Row pictures come either from a file path the
 * item already holds, or from the table's loader. When the loader finishes it calls
 * cacheImageForIndexPath, which stores the path with the item. Row taps go to viewDetail, and
 * picture-button taps go to play.
 */
#include "src/app/vod/VodListViewController.h"

#include "platform/foundation/Log.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINib.h"
#include "src/app/media/player/VodPlayerController.h"
#include "src/app/vod/VodDetailViewController.h"
#include "src/app/vod/VodNibs.h"
#include "src/app/vod/VodTableViewCell.h"
#include "src/common/ext/TableView.h"
#include "src/common/utils/Functions.h"

namespace app::vod {

using media::Media;
using media::MediaRef;
using namespace platform::ui;

std::shared_ptr<UITableViewCell> VodListViewController::cellForRowAtIndexPath(UITableView& table,
                                                                              const NSIndexPathRef& indexPath) {
    const int row = indexPath->row();
    // Example: with a carousel, more to load and 12 rows, row 0 is the carousel, row 11 is
    // load-more, and rows 1 to 10 are videos at list indexes 0 to 9.
    if ((row == 0 && hasHotMedia()) || isMoreRow(row))
        return MediaListViewController::cellForRowAtIndexPath(table, indexPath);
    return videoCell(table, indexPath);
}

std::shared_ptr<VodTableViewCell> VodListViewController::videoCell(UITableView& table,
                                                                   const NSIndexPathRef& indexPath) {
    auto cell =
        std::dynamic_pointer_cast<VodTableViewCell>(table.dequeueReusableCellWithIdentifier(kVodTableViewCellNib));
    if (!cell) cell = loadVodTableViewCell(shared_from_this());
    const int row = indexPath->row();
    // Refreshed on every call, because reused cells keep their old tag and play() reads it.
    if (cell->imgButton) cell->imgButton->setTag(row);
    const std::optional<std::string> group = gid();
    // Without a group the cell gets a null item and is returned below with no picture.
    const MediaRef media = group ? Media::getMediaAtIndex(row - (hasHotMedia() ? 1 : 0), *group) : nullptr;
    cell->setMedia(media);
    if (!media) return cell;
    const media::Text& cachePic = media->cachePic();
    if (cachePic && !cachePic->empty()) {
        platform::log("read Media.cachePic");
        cell->setImgLocalPath(cachePic);
    } else if (tableView()) {
        tableView()->loadImg(media->pic(), indexPath);
    }
    return cell;
}

void VodListViewController::didSelectRowAtIndexPath(UITableView& table, const NSIndexPathRef& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    if (!indexPath || isMoreRow(indexPath->row())) return;
    // Cells that are not VodTableViewCells, such as the carousel row, fail this cast, so the tap
    // does nothing.
    auto cell = std::dynamic_pointer_cast<VodTableViewCell>(table.cellForRowAtIndexPath(indexPath));
    if (cell && cell->media()) viewDetail(cell->media());
}

void VodListViewController::cacheImageForIndexPath(const std::string& localPath, const NSIndexPathRef& indexPath) {
    if (!indexPath || !tableView()) return;
    // The table hands a picture only to the row that still wants it; the cell shows it already.
    auto cell = std::dynamic_pointer_cast<VodTableViewCell>(tableView()->cellForRowAtIndexPath(indexPath));
    // Records the path only if the cell still holds an item and shows exactly this file.
    if (!cell || !cell->media() || cell->imgLocalPath() != localPath) return;
    Media::recordPicturePath(cell->media()->mediaId(), localPath);
}

void VodListViewController::mediaHotViewDidSelectedItem(media::MediaHotView&, const MediaRef& item) {
    if (item) viewDetail(item);
}

void VodListViewController::viewDetail(const MediaRef& media) {
    auto detail = VodDetailViewController::create();
    detail->setMedia(media);
    // Only a dictionary of actions is passed on; any other value becomes null.
    detail->setActions(actions().isDictionary() ? actions().dict() : nullptr);
    if (auto navigation = navigationController()) navigation->pushViewController(detail, true);
}

void VodListViewController::play(UIButton* sender) {
    if (!sender || !tableView()) return;
    auto cell = std::dynamic_pointer_cast<VodTableViewCell>(
        tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(sender->tag(), 0)));
    if (cell && cell->media()) media::VodPlayerController::present(*this, cell->media());
}

void VodListViewController::didSelectVideo(const MediaRef& media) {
    if (media) media::VodPlayerController::present(*this, media);
}

}  // namespace app::vod
