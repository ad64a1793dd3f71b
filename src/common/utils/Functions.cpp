#include "src/common/utils/Functions.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Utf.h"

namespace common::utils {

std::optional<std::string> bundleFilePath(std::string_view fileName) {
    return platform::Bundle::bundleFilePath(fileName);
}

std::string cacheFilePath(std::string_view fileName) {
    return platform::Paths::cachesDirectory() + "/" + std::string(fileName);
}

std::optional<std::string> imageCacheDirectory() {
    const std::string dir = cacheFilePath("cache_image");
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return dir;
        return std::nullopt;
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    return dir;
}

platform::Value nullToNil(const platform::Value& value) {
    return value.isNull() ? platform::Value() : value;
}

platform::Value nilToNull(const platform::Value& value) {
    return value.isAbsent() ? platform::Value::null() : value;
}

bool isHttpUrl(std::optional<std::string_view> text) {
    if (!text) return false;
    const std::string lower = platform::utf::asciiLower(text->substr(0, 8));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

}  // namespace common::utils
