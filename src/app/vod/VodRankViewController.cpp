#include "src/app/vod/VodRankViewController.h"

#include "src/app/core/BackendSettings.h"

namespace app::vod {

std::optional<std::string> VodRankViewController::listApi() const {
    if (auto list = VodListViewController::listApi()) return list;
    return core::ApiBaseURL() + "/mod/vod/query.php";
}

void VodRankViewController::viewDidLoad() {
    VodListViewController::viewDidLoad();
    addHomeButton();
}

}  // namespace app::vod
