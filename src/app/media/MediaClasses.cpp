#include "src/app/media/MediaClasses.h"

#include "platform/foundation/ClassRegistry.h"

namespace app::media {

void registerMediaClasses() {}

}  // namespace app::media
