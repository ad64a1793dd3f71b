/*
 * Adds the news pieces to the shared media list: a home button, a favourites button wired to
 * viewFav, a one-time network warning, and the backend's news addresses as fallbacks when the
 * inherited configuration gives none. Taps on table rows and on carousel items both end in
 * viewDetail. viewDetail builds the article screen, passes it the item and the module's actions,
 * and pushes it on the navigation stack. Row taps take their item from the visible cell, not from
 * an index.
 */
#include "src/app/news/NewsRootViewController.h"

#include "platform/foundation/Format.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/Endpoints.h"
#include "src/app/media/views/MediaTableViewCell.h"
#include "src/app/news/NewsDetailViewController.h"
#include "src/app/news/NewsFavViewController.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/utils/NetChecker.h"

namespace app::news {

using namespace platform::ui;

void NewsRootViewController::viewDidLoad() {
    MediaListViewController::viewDidLoad();
    addHomeButton();
    navigationItem()->setRightBarButtonItem(common::ext::createImageBarButtonItem(
        "fav", TargetAction(selfAs<NewsRootViewController>(), &NewsRootViewController::viewFav)));
    // The check only warns; loading goes on as the base class does it.
    if (!common::utils::NetChecker::isAvailable())
        common::ext::BIndicator::showMessageAndFadeOut(NSLocalizedString("There is no available network connection!"));
}

std::optional<std::string> NewsRootViewController::listApi() const {
    // A configured address wins; the backend's news list is used only when the base returns none.
    if (auto configured = MediaListViewController::listApi()) return configured;
    return core::endpoints::newsList();
}

std::optional<std::string> NewsRootViewController::typeApi() const {
    // Same rule for the type tabs: the configured address first, the news default otherwise.
    if (auto configured = MediaListViewController::typeApi()) return configured;
    return core::endpoints::newsTypes();
}

void NewsRootViewController::didSelectRowAtIndexPath(UITableView& table, const NSIndexPathRef& indexPath) {
    if (!indexPath) return;
    table.deselectRowAtIndexPath(indexPath, true);
    // While more pages remain, the last row is the load-more row, and tapping it opens nothing
    // here.
    if (hasMore() && indexPath->row() + 1 == totalRows()) return;
    // The item comes from the cell on screen, so a row whose cell is not an item cell, or holds no
    // item, opens nothing.
    auto cell = std::dynamic_pointer_cast<media::MediaTableViewCell>(table.cellForRowAtIndexPath(indexPath));
    if (cell && cell->media()) viewDetail(cell->media());
}

void NewsRootViewController::mediaHotViewDidSelectedItem(media::MediaHotView&, const media::MediaRef& item) {
    if (item) viewDetail(item);
}

void NewsRootViewController::viewDetail(const media::MediaRef& item) {
    auto detail = NewsDetailViewController::create();
    detail->setMedia(item);
    // With no config, or with actions that are not a dictionary, the article gets null actions.
    const platform::Value actions = config() ? config()->actions() : platform::Value();
    detail->setActions(actions.isDictionary() ? actions.dict() : nullptr);
    if (auto navigation = navigationController()) navigation->pushViewController(detail, true);
}

void NewsRootViewController::viewFav(platform::Object*) {
    auto favourites = NewsFavViewController::create();
    // The favourites list takes this screen's actions as they are.
    favourites->setActions(actions());
    if (auto navigation = navigationController()) navigation->pushViewController(favourites, true);
}

}  // namespace app::news
