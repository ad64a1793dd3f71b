/*
 * Builds the category tab around a CategoryView, serves the grid's loads through the asynchronous
 * config loader and turns a tile tap into a pushed video list screen. viewDidLoad makes itself the
 * grid's action delegate before giving the grid an address, because setApi loads at once and the
 * load is requested from that delegate.
 */
#include "src/app/vod/VodCategoryViewController.h"

#include "platform/foundation/Format.h"
#include "platform/ui/UINavigationController.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/Endpoints.h"
#include "src/app/core/Utils.h"
#include "src/app/vod/VodListViewController.h"

namespace app::vod {

using platform::Value;

void VodCategoryViewController::viewDidLoad() {
    VodBaseViewController::viewDidLoad();
    addHomeButton();
    categoryView_ = CategoryView::create(frame());
    categoryView_->setActionDelegate(selfAs<VodCategoryViewController>());
    view()->addSubview(categoryView_);
    // The tab's configured list address wins; otherwise the backend's category list is used.
    const std::optional<std::string> list = config() ? config()->listApi() : std::nullopt;
    categoryView_->setApi(list ? *list : core::endpoints::vodCategories());
}

std::optional<std::string> VodCategoryViewController::typeApi() const {
    if (config() && config()->listApi()) return config()->listApi();
    return core::endpoints::vodTypes();
}

std::shared_ptr<common::http::HttpRequest> VodCategoryViewController::categoryViewLoadCategories(
    CategoryView& view, const std::string& api) {
    // Held weakly so a pending load keeps no grid alive; once the grid is gone, the reply is
    // reported as not taken.
    const std::weak_ptr<CategoryView> weak = view.selfAs<CategoryView>();
    return core::AsyncLoader::loadConfig(
        api, nullptr,
        [weak](const Value& json) {
            auto grid = weak.lock();
            return grid && grid->loaded(json);
        },
        [weak](const platform::ErrorRef& error) {
            if (auto grid = weak.lock()) grid->loadFailed(error);
        });
}

void VodCategoryViewController::categoryViewDidSelected(CategoryView&, const platform::DictRef& item) {
    auto list = VodListViewController::create();
    // The new list's configuration starts from the tapped item's own fields.
    auto conf = core::AppConf::create(Value(item));
    // Without its own list address, the category's videos are queried by the item's id passed as
    // cid.
    if (!conf->listApi()) {
        conf->setListApi(
            core::Utils::url(core::endpoints::vodList(), platform::Dictionary::of({{"cid", item->get("id")}})));
    }
    // As the backend expects it: the sub-categories of this tab, by this tab's own id.
    if (!conf->typeApi() && config() && config()->valueForKey("hasSubCate").boolValue()) {
        conf->setTypeApi(core::Utils::url(core::endpoints::vodTypes(),
                                          platform::Dictionary::of({{"cid", config()->valueForKey("id")}})));
    }
    // The list takes this tab's colour when it has one, and the category title, or an empty title.
    if (config() && config()->color()) conf->setColor(config()->color());
    list->setConfig(conf);
    list->setTitle(conf->title().value_or(""));
    if (auto navigation = navigationController()) navigation->pushViewController(list, true);
}

}  // namespace app::vod
