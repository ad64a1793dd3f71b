/*
 * Shows the favourite-video group stored on the device through the inherited list screen. gid()
 * names the group, and totalRows() counts the group straight from the store. viewWillAppear
 * reloads the table, so changes made on other screens show when the viewer returns.
 */
#include "src/app/vod/VodFavViewController.h"

#include "platform/ui/LocalizedStrings.h"
#include "src/common/ext/TableView.h"

namespace app::vod {

std::optional<std::string> VodFavViewController::gid() const { return std::string(media::kVideoFavoriteGroup); }

void VodFavViewController::viewDidLoad() {
    VodListViewController::viewDidLoad();
    setTitle(platform::ui::NSLocalizedString("My Favorite"));
    tableView()->supportPullDown(false);
    // Checked only once, when the view loads. If the group is emptied later, the next appearance
    // shows no message, only an empty table.
    if (media::Media::getMediaCount(media::kVideoFavoriteGroup) == 0)
        showMessageAndFadeOut(platform::ui::NSLocalizedString("You have no favorites yet!"));
}

void VodFavViewController::viewWillAppear(bool animated) {
    VodListViewController::viewWillAppear(animated);
    reload();
}

void VodFavViewController::reload() {
    if (tableView()) tableView()->reloadData();
}

int VodFavViewController::totalRows() const { return media::Media::getMediaCount(media::kVideoFavoriteGroup); }

}  // namespace app::vod
