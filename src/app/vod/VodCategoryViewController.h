#pragma once
// VodCategoryViewController: the category tab: the home button and a CategoryView over the
// content frame, loaded from the configuration's list address or the backend's video category
// list. A tile opens that category's video list: its own list address, or the video query by
// its "id" as "cid"; the sub-category tabs when the tab's configuration says "hasSubCate" (by
// this tab's own "id"); the tab's colour and the category's title.
#include <memory>
#include <optional>
#include <string>

#include "src/app/vod/CategoryView.h"
#include "src/app/vod/VodBaseViewController.h"

namespace app::vod {

class VodCategoryViewController : public VodBaseViewController, public CategoryViewDelegate {
public:
    static std::shared_ptr<VodCategoryViewController> create() { return make<VodCategoryViewController>(); }

    void viewDidLoad() override;
    void categoryViewDidSelected(CategoryView& view, const platform::DictRef& item) override;
    // The grid's categories through the download cache (the stored copy answers a failed load;
    // a reply is stored once the grid took it).
    std::shared_ptr<common::http::HttpRequest> categoryViewLoadCategories(CategoryView& view,
                                                                          const std::string& api) override;
    // The configuration's list address, or the video category address with "type".
    std::optional<std::string> typeApi() const;

    const std::shared_ptr<CategoryView>& categoryView() const noexcept { return categoryView_; }

    std::string className() const override { return "VodCategoryViewController"; }

private:
    std::shared_ptr<CategoryView> categoryView_;
};

}  // namespace app::vod
