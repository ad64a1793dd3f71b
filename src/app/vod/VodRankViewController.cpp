/*
 * Takes the inherited list address when one is set, otherwise the backend's video list endpoint;
 * the view adds the home button.
 */
#include "src/app/vod/VodRankViewController.h"

#include "src/app/core/Endpoints.h"

namespace app::vod {

std::optional<std::string> VodRankViewController::listApi() const {
    if (auto list = VodListViewController::listApi()) return list;
    return core::endpoints::vodList();
}

void VodRankViewController::viewDidLoad() {
    VodListViewController::viewDidLoad();
    addHomeButton();
}

}  // namespace app::vod
