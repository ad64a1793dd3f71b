/*
 * Shows the favourites list straight from the local "favorite" group. Row counts and items are
 * read through Media's group queries on every call, so reloading the table is all a refresh needs.
 * When the inherited carousel is present it takes row 0 and shifts every group index by one;
 * itemAt undoes that shift for both cells and selection. A tap pushes a fresh article screen
 * holding the chosen item.
 */
#include "src/app/news/NewsFavViewController.h"

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINib.h"
#include "src/app/media/views/MediaTableViewCell.h"
#include "src/app/news/NewsDetailViewController.h"
#include "src/common/ext/TableView.h"

namespace app::news {

using namespace platform::ui;

void NewsFavViewController::viewDidLoad() {
    MediaListViewController::viewDidLoad();
    setTitle(NSLocalizedString("My Favorite"));
    tableView()->supportPullDown(false);
    // Checked only at load; later appearances just reload, so the message is not repeated.
    if (media::Media::getMediaCount(media::kFavoriteGroup) == 0)
        showMessageAndFadeOut(NSLocalizedString("You have no favorites yet!"));
}

void NewsFavViewController::viewWillAppear(bool animated) {
    MediaListViewController::viewWillAppear(animated);
    // Reading the group again here picks up items removed on the article screen before coming
    // back.
    reload();
}

void NewsFavViewController::reload() {
    if (tableView()) tableView()->reloadData();
}

void NewsFavViewController::update() {
    reload();
    // Ends the list's update state at once, since there is no request to wait for.
    if (tableView()) tableView()->updateFinished();
}

int NewsFavViewController::totalRows() const {
    // Example: 3 favourites plus a carousel give 4 rows, with the favourites at rows 1 to 3.
    return media::Media::getMediaCount(media::kFavoriteGroup) + (hasHotMedia() ? 1 : 0);
}

media::MediaRef NewsFavViewController::itemAt(int row) const {
    // Under a carousel, row 0 maps to index -1 and yields no item, and row 2 reads group index 1.
    const int index = row - (hasHotMedia() ? 1 : 0);
    return index < 0 ? nullptr : media::Media::getMediaAtIndex(index, media::kFavoriteGroup);
}

std::shared_ptr<UITableViewCell> NewsFavViewController::cellForRowAtIndexPath(UITableView& table,
                                                                              const NSIndexPathRef& indexPath) {
    // The carousel and load-more rows are the list's.
    if ((indexPath->row() == 0 && hasHotMedia()) || (hasMore() && indexPath->row() + 1 == totalRows()))
        return MediaListViewController::cellForRowAtIndexPath(table, indexPath);
    auto cell = std::dynamic_pointer_cast<media::MediaTableViewCell>(
        table.dequeueReusableCellWithIdentifier(media::kMediaCellNib));
    // Built from the shared item-cell layout when the table has no cell to reuse.
    if (!cell) cell = media::MediaTableViewCell::loadFromNib(media::kMediaCellNib);
    cell->setMedia(itemAt(indexPath->row()));
    return cell;
}

void NewsFavViewController::didSelectRowAtIndexPath(UITableView& table, const NSIndexPathRef& indexPath) {
    if (!indexPath) return;
    table.deselectRowAtIndexPath(indexPath, true);
    const media::MediaRef item = itemAt(indexPath->row());
    // Rows without an item, such as the carousel row, open nothing.
    if (!item) return;
    // Only the item is handed over; no actions are set on the article screen here.
    auto detail = NewsDetailViewController::create();
    detail->setMedia(item);
    if (auto navigation = navigationController()) navigation->pushViewController(detail, true);
}

}  // namespace app::news
