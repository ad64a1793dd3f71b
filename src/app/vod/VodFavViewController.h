#pragma once
// VodFavViewController: the viewer's favourite videos, the group "video_favorite" as stored on
// the device: no network, no pull-down refresh, no paging. It says "You have no favorites
// yet!" when it opens on an empty group, and reads the group again whenever it appears (a
// favourite removed on the detail screen is gone on return).
#include <memory>
#include <optional>
#include <string>

#include "src/app/vod/VodListViewController.h"

namespace app::vod {

class VodFavViewController : public VodListViewController {
public:
    static std::shared_ptr<VodFavViewController> create() { return make<VodFavViewController>(); }

    std::optional<std::string> gid() const override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Only shows the group again.
    void reload() override;
    // The group's row count.
    int totalRows() const override;

    std::string className() const override { return "VodFavViewController"; }
};

}  // namespace app::vod
