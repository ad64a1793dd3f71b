#pragma once
// Where the application keeps a file of its own in the caches folder. The local database and
// every other caches file the application names go through this one function, so they always
// agree on the folder.
#include <string>
#include <string_view>

namespace app::core {

// The caches folder joined with `name` (the folder is created when missing; when it cannot be,
// the path is still answered and opening the file there fails).
std::string cachesFilePath(std::string_view name);

}  // namespace app::core
