/*
 * Registers the news screens by class name so the registry can create them from a name, then
 * registers the detail screen's layout.
 */
#include "src/app/news/NewsClasses.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/app/news/NewsDetailViewController.h"
#include "src/app/news/NewsFavViewController.h"
#include "src/app/news/NewsRootViewController.h"

namespace app::news {

void registerNewsClasses() {
    auto& registry = platform::ClassRegistry::shared();
    // The module table names the root "NewsViewController".
    registry.registerClass("NewsRootViewController", [] { return NewsRootViewController::create(); });
    // Same factory as the line above, so both names create the root screen.
    registry.registerClass("NewsViewController", [] { return NewsRootViewController::create(); });
    registry.registerClass("NewsFavViewController", [] { return NewsFavViewController::create(); });
    registry.registerClass("NewsDetailViewControll", [] { return NewsDetailViewController::create(); });
    // create also registers this layout when it is missing, so the detail screen can be built
    // without this call.
    NewsDetailViewController::registerNib();
}

}  // namespace app::news
