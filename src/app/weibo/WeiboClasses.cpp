#include "src/app/weibo/WeiboClasses.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/app/core/SinaAppCredentials.h"
#include "src/sns/clients/sina/SinaEngine.h"

namespace app::weibo {

void registerWeiboClasses() {
    platform::ClassRegistry::shared().registerClass("SinaEngine", [] { return core::SinaAppEngine(nullptr, nullptr); });
}

}  // namespace app::weibo
