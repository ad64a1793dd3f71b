#pragma once
// VodRankViewController: the ranking tab: the video list on the configuration's list address
// or the backend's video query, with the home button.
#include <memory>
#include <optional>
#include <string>

#include "src/app/vod/VodListViewController.h"

namespace app::vod {

class VodRankViewController : public VodListViewController {
public:
    static std::shared_ptr<VodRankViewController> create() { return make<VodRankViewController>(); }
    std::optional<std::string> listApi() const override;
    void viewDidLoad() override;
    std::string className() const override { return "VodRankViewController"; }
};

}  // namespace app::vod
