/*
 * Lists the recommended videos. The list, and the carousel when there are no type tabs, fall back
 * to the backend's recommend endpoint whenever the inherited address is empty. The bar gets the
 * home button and a "fav" image button, which pushes the favourites screen.
 */
#include "src/app/vod/VodRecommendViewController.h"

#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "src/app/core/Endpoints.h"
#include "src/app/vod/VodFavViewController.h"
#include "src/common/ext/UIFunctions.h"

namespace app::vod {

std::string VodRecommendViewController::recommendAddress() { return core::endpoints::vodRecommend(); }

std::optional<std::string> VodRecommendViewController::listApi() const {
    if (auto list = VodListViewController::listApi()) return list;
    return recommendAddress();
}

std::optional<std::string> VodRecommendViewController::hotApi() const {
    if (auto hot = VodListViewController::hotApi()) return hot;
    // If type tabs are set, there is no default carousel: nullopt is returned rather than the
    // recommend address.
    if (typeApi()) return std::nullopt;
    return recommendAddress();
}

void VodRecommendViewController::viewDidLoad() {
    VodListViewController::viewDidLoad();
    addHomeButton();
    navigationItem()->setRightBarButtonItem(common::ext::createImageBarButtonItem(
        "fav", platform::ui::TargetAction(selfAs<VodRecommendViewController>(), &VodRecommendViewController::viewFav)));
}

void VodRecommendViewController::viewFav(platform::Object*) {
    auto favorites = VodFavViewController::create();
    // The whole actions value is passed on, whereas viewDetail passes only a dictionary.
    favorites->setActions(actions());
    if (auto navigation = navigationController()) navigation->pushViewController(favorites, true);
}

}  // namespace app::vod
