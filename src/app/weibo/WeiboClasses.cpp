/*
 * Puts the microblog module's factories into the shared class registry by name, so a later lookup
 * of any of these names gets a newly made object from its lambda.
 */
#include "src/app/weibo/WeiboClasses.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/app/core/SinaAppCredentials.h"
#include "src/app/weibo/WeiboRootViewController.h"
#include "src/app/weibo/WeiboShareViewController.h"
#include "src/sns/clients/sina/SinaEngine.h"

namespace app::weibo {

void registerWeiboClasses() {
    auto& registry = platform::ClassRegistry::shared();
    registry.registerClass("SinaEngine", [] { return core::SinaAppEngine(nullptr, nullptr); });
    registry.registerClass("WeiboRootViewController", [] { return WeiboRootViewController::create(); });
    // The module table names the root "WeiboViewController".
    registry.registerClass("WeiboViewController", [] { return WeiboRootViewController::create(); });
    registry.registerClass("WeiboShareViewController", [] { return WeiboShareViewController::create(); });
}

}  // namespace app::weibo
