/*
 * Builds a caches-folder path by joining the platform caches directory with the given name.
 */
#include "src/app/core/CachesFile.h"

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"

namespace app::core {

std::string cachesFilePath(std::string_view name) {
    return platform::FileUtil::join(platform::Paths::cachesDirectory(), name);
}

}  // namespace app::core
