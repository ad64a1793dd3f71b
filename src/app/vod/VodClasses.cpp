/*
 * Maps each vod screen class name to a factory that calls that class's create, then registers the
 * module's layouts. Both "VodViewController" and "VodRootViewController" build the same root
 * screen, so either name opens the module.
 */
#include "src/app/vod/VodClasses.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/app/vod/VodCategoryViewController.h"
#include "src/app/vod/VodDetailViewController.h"
#include "src/app/vod/VodFavViewController.h"
#include "src/app/vod/VodHistoryViewController.h"
#include "src/app/vod/VodNibs.h"
#include "src/app/vod/VodRankViewController.h"
#include "src/app/vod/VodRecommendViewController.h"
#include "src/app/vod/VodRootViewController.h"

namespace app::vod {

void registerVodClasses() {
    auto& registry = platform::ClassRegistry::shared();
    // Two names share one factory, so either one opens the module root.
    registry.registerClass("VodViewController", [] { return VodRootViewController::create(); });
    registry.registerClass("VodRootViewController", [] { return VodRootViewController::create(); });
    registry.registerClass("VodBaseViewController", [] { return VodBaseViewController::create(); });
    registry.registerClass("VodCategoryViewController", [] { return VodCategoryViewController::create(); });
    registry.registerClass("VodListViewController", [] { return VodListViewController::create(); });
    registry.registerClass("VodRankViewController", [] { return VodRankViewController::create(); });
    registry.registerClass("VodRecommendViewController", [] { return VodRecommendViewController::create(); });
    registry.registerClass("VodFavViewController", [] { return VodFavViewController::create(); });
    registry.registerClass("VodHistoryViewController", [] { return VodHistoryViewController::create(); });
    registry.registerClass("VodDetailViewController", [] { return VodDetailViewController::create(); });
    // The layouts are registered last; the detail screen also registers them itself when they are
    // missing.
    registerVodNibs();
}

}  // namespace app::vod
