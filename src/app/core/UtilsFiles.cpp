// Utils: files under the caches folder and the web cache.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Paths.h"
#include "src/app/core/Utils.h"

namespace app::core {

using platform::FileUtil;

namespace {

// A name that stays inside its folder: not empty, not absolute, no ".." part.
bool isContainedName(std::string_view name) {
    // Splits at each "/" and rejects any piece that is exactly "..": "a/../b" and "../x" fail,
    // while "a/..b", "./a" and "a/b/" pass, the last because its final piece is empty.
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        if (name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start) == "..")
            return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool createEmptyFile(const std::string& path) {
    // O_EXCL makes the open fail when anything already exists at the path, so this returns false
    // instead of truncating an existing file; a new file is readable and writable by its owner
    // only (0600).
    const platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    return fd.valid();
}

std::string webCacheFolder() { return FileUtil::join(platform::Paths::cachesDirectory(), kWebCacheFolder); }

std::optional<std::string> webCachePath(std::string_view name) {
    if (!isContainedName(name)) return std::nullopt;
    return FileUtil::join(webCacheFolder(), name);
}

}  // namespace

// Validates the name but, unlike the three-argument form, creates no folder.
std::optional<std::string> Utils::getFilePath(std::string_view name) {
    if (!isContainedName(name)) return std::nullopt;
    return FileUtil::join(platform::Paths::cachesDirectory(), name);
}

std::optional<std::string> Utils::getFilePath(std::string_view name, std::string_view dir) {
    return getFilePath(name, std::nullopt, dir);
}

std::optional<std::string> Utils::getFilePath(std::string_view name, std::optional<std::string_view> ext,
                                              std::string_view dir) {
    // dir must also be a non-empty relative name, so this overload cannot place a file directly in
    // the caches folder.
    if (!isContainedName(name) || !isContainedName(dir)) return std::nullopt;
    const std::string folder = FileUtil::join(platform::Paths::cachesDirectory(), dir);
    // The folder is created on first use; if it is missing and cannot be created the whole lookup
    // gives nullopt.
    if (!FileUtil::isDirectory(folder) && !FileUtil::createDirectory(folder)) return std::nullopt;
    std::string path = FileUtil::join(folder, name);
    // ext gets a dot put before it: name "a", ext "json" and dir "d" give "<caches>/d/a.json".
    if (ext) path += "." + std::string(*ext);
    return path;
}

bool Utils::createNewFileAtPath(const std::string& path) {
    // Removing first means a successful call leaves a fresh empty file; a failed removal returns
    // false before any creation is tried.
    if (FileUtil::fileExists(path) && !FileUtil::removeItem(path)) return false;
    return createEmptyFile(path);
}

bool Utils::createFileIfNotExist(const std::string& path) {
    // An existing path counts as success without checking whether it is a regular file.
    return FileUtil::fileExists(path) || createEmptyFile(path);
}

// A missing or unreadable file reports 0, the same as an empty one.
uint64_t Utils::sizeOfFile(const std::string& path) { return FileUtil::fileSize(path).value_or(0); }

bool Utils::moveFile(const std::string& from, const std::string& to) { return FileUtil::moveItem(from, to); }

std::optional<std::string> Utils::getWebCache(std::string_view name) {
    auto path = webCachePath(name);
    std::string bytes;
    // A rejected name, a directory or other non-regular entry, or a failed read each give nullopt.
    if (!path || !FileUtil::isRegularFile(*path) || !FileUtil::readFile(*path, bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::string> Utils::getCacheFile(std::string_view name) {
    auto path = webCachePath(name);
    // Returns the path, not the content, and only when something exists there.
    if (!path || !FileUtil::fileExists(*path)) return std::nullopt;
    return path;
}

bool Utils::removeCacheFile(std::string_view name) {
    auto path = webCachePath(name);
    // false when the name is rejected, nothing exists at the path, or removal fails.
    return path && FileUtil::fileExists(*path) && FileUtil::removeItem(*path);
}

std::optional<std::string> Utils::saveWebCache(std::string_view name, std::string_view data) {
    auto path = webCachePath(name);
    if (!path) return std::nullopt;
    const std::string folder = webCacheFolder();
    if (!FileUtil::isDirectory(folder) && !FileUtil::createDirectory(folder)) return std::nullopt;
    // An existing entry is removed before the atomic write; if removal fails the old file stays
    // and nullopt is returned.
    if (FileUtil::fileExists(*path) && !FileUtil::removeItem(*path)) return std::nullopt;
    if (!FileUtil::writeFileAtomically(*path, data)) return std::nullopt;
    return path;
}

}  // namespace app::core
