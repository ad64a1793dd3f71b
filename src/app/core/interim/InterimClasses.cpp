#include "src/app/core/interim/InterimCalls.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/app/core/interim/Microblog.h"

namespace app::core::interim {

void registerInterimClasses() {
    auto& registry = platform::ClassRegistry::shared();
    registry.registerClass("WeiboShareViewController", [] { return WeiboShareViewController::create(); });
}

}  // namespace app::core::interim
