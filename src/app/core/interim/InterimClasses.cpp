#include "src/app/core/interim/InterimCalls.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/app/core/interim/Microblog.h"

namespace app::core::interim {

void registerInterimClasses() {
    auto& registry = platform::ClassRegistry::shared();
    // Made by name without its application key and secret; callers that have them use create().
    registry.registerClass("SinaEngine", [] { return SinaEngine::create(platform::Secret(), platform::Secret()); });
    registry.registerClass("WeiboShareViewController", [] { return WeiboShareViewController::create(); });
}

}  // namespace app::core::interim
