#pragma once
// VodRecommendViewController: the recommended videos: the configuration's list address or the
// backend's recommended query; without type tabs the carousel shows the recommended videos too
// (in a group of its own), with type tabs it has no default carousel. The home button, and a
// "fav" bar button that opens the favourite videos.
#include <memory>
#include <optional>
#include <string>

#include "src/app/vod/VodListViewController.h"

namespace app::vod {

class VodRecommendViewController : public VodListViewController {
public:
    static std::shared_ptr<VodRecommendViewController> create() { return make<VodRecommendViewController>(); }
    // "…/mod/vod/query.php?q=recommend" below the API base.
    static std::string recommendAddress();

    std::optional<std::string> listApi() const override;
    std::optional<std::string> hotApi() const override;
    void viewDidLoad() override;
    // Pushes the favourite videos with this screen's actions.
    void viewFav(platform::Object* sender);

    std::string className() const override { return "VodRecommendViewController"; }
};

}  // namespace app::vod
