#include "src/app/vod/VodClasses.h"

#include "platform/foundation/ClassRegistry.h"

namespace app::vod {

void registerVodClasses() {}

}  // namespace app::vod
