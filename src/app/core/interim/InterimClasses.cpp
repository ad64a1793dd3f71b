#include "src/app/core/interim/InterimCalls.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/app/core/interim/Microblog.h"
#include "src/app/core/interim/SharingServices.h"

namespace app::core::interim {

void registerInterimClasses() {
    auto& registry = platform::ClassRegistry::shared();
    registry.registerClass("ShareTencentWeibo", [] { return ShareTencentWeibo::create(); });
    registry.registerClass("ShareRenRen", [] { return ShareRenRen::create(); });
    registry.registerClass("WeiboShareViewController", [] { return WeiboShareViewController::create(); });
}

}  // namespace app::core::interim
