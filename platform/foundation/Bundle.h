#pragma once
// The application bundle: a resource folder plus an info dictionary.
//
// Resource folder: setResourcesDirectory() if called, else $TVAPP_RESOURCES_DIR, else the first
// "resources" folder found beside the executable or above it (the repository's resources/).
// Info dictionary: the folder's Info.plist, with CFBundleIdentifier, CFBundleName,
// CFBundleVersion and CFBundleShortVersionString filled in from defaults when missing.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

class Bundle {
public:
    static std::string resourcesDirectory();
    // An empty path goes back to the environment / search.
    static void setResourcesDirectory(std::string path);

    // The path of resource "name.ext" (just "name" when ext is empty) when it exists. Names that
    // would leave the resource folder (absolute, or with a ".." component) find nothing.
    static std::optional<std::string> pathForResource(std::string_view name, std::string_view ext = {});
    // The path of the named file in the bundle when it exists.
    static std::optional<std::string> bundleFilePath(std::string_view fileName);

    // Immutable; loaded once per resource folder.
    static DictRef infoDictionary();
    static std::string bundleIdentifier();
};

}  // namespace platform
