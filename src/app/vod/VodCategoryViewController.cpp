#include "src/app/vod/VodCategoryViewController.h"

#include "platform/foundation/Format.h"
#include "platform/ui/UINavigationController.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/BackendSettings.h"
#include "src/app/core/Utils.h"
#include "src/app/vod/VodListViewController.h"

namespace app::vod {

using platform::Value;

namespace {

std::string vodCategoryAddress(const char* path) { return core::ApiBaseURL() + path; }

}  // namespace

void VodCategoryViewController::viewDidLoad() {
    VodBaseViewController::viewDidLoad();
    addHomeButton();
    categoryView_ = CategoryView::create(frame());
    categoryView_->setActionDelegate(selfAs<VodCategoryViewController>());
    view()->addSubview(categoryView_);
    const std::optional<std::string> list = config() ? config()->listApi() : std::nullopt;
    categoryView_->setApi(list ? *list : vodCategoryAddress("/mod/vod/category.php"));
}

std::optional<std::string> VodCategoryViewController::typeApi() const {
    if (config() && config()->listApi()) return config()->listApi();
    return vodCategoryAddress("/mod/vod/category.php?type");
}

void VodCategoryViewController::categoryViewDidSelected(CategoryView&, const platform::DictRef& item) {
    auto list = VodListViewController::create();
    auto conf = core::AppConf::create(Value(item));
    if (!conf->listApi()) {
        conf->setListApi(core::Utils::url(vodCategoryAddress("/mod/vod/query.php"),
                                          platform::Dictionary::of({{"cid", item->get("id")}})));
    }
    // As the backend expects it: the sub-categories of this tab, by this tab's own id.
    if (!conf->typeApi() && config() && config()->valueForKey("hasSubCate").boolValue()) {
        conf->setTypeApi(core::Utils::url(vodCategoryAddress("/mod/vod/category.php?type"),
                                          platform::Dictionary::of({{"cid", config()->valueForKey("id")}})));
    }
    if (config() && config()->color()) conf->setColor(config()->color());
    list->setConfig(conf);
    list->setTitle(conf->title().value_or(""));
    if (auto navigation = navigationController()) navigation->pushViewController(list, true);
}

}  // namespace app::vod
