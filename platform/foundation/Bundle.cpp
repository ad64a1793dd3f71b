/*
 * Finds the application's resource folder and its info dictionary. All mutable state sits in one
 * State behind a mutex: an override folder, plus the cached info dictionary and the folder it came
 * from. infoDictionary() reloads whenever resourcesDirectory() resolves to another folder.
 * Resource lookups build a file name, refuse names that would leave the folder, and return a path
 * only when the file exists.
 */
#include "platform/foundation/Bundle.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/PropertyList.h"

namespace platform {

namespace {

struct State {
    platform::Mutex mutex;
    std::string overrideDir GUARDED_BY(mutex);
    std::string infoDir GUARDED_BY(mutex);  // folder the cached info dictionary came from
    DictRef info GUARDED_BY(mutex);
};

State& state() {
    static NoDestructor<State> s;
    return *s;
}

// Starts at the executable's own folder and moves up one component at a time; the first folder
// holding a "resources" directory wins. The search ends after trying "/". When readlink fails or
// nothing is found, the relative "resources" is used. readlink writes no terminator, so only its n
// bytes are used.
std::string searchedResources() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        std::string dir = FileUtil::deletingLastPathComponent(std::string(buf, static_cast<size_t>(n)));
        while (!dir.empty()) {
            std::string candidate = FileUtil::join(dir, "resources");
            if (FileUtil::isDirectory(candidate)) return candidate;
            if (dir == "/") break;
            dir = FileUtil::deletingLastPathComponent(dir);
        }
    }
    return "resources";
}

// Splits on '/' and refuses any component equal to "..": "a/../b" and "/x" are refused, while
// "a..b" and "a/./b" pass. The <= bound also checks the last component.
bool staysInside(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

DictRef loadInfo(const std::string& dir) {
    DictRef info = Dictionary::make(true);
    const std::string path = FileUtil::join(dir, "Info.plist");
    if (FileUtil::fileExists(path)) {
        ErrorRef error;
        const Value v = PropertyList::readFile(path, &error);
        if (v.isDictionary()) info->addEntriesFrom(*v.dict());
        else
            logf("[Bundle] ignoring %@: %@", path,
                 error ? error->localizedDescription() : std::string("not a dictionary"));
    }
    // Defaults fill only keys the file lacks, so Info.plist values win.
    const std::pair<const char*, const char*> defaults[] = {
        {"CFBundleIdentifier", "tvapp"},
        {"CFBundleName", "tvapp"},
        {"CFBundleVersion", "1.0"},
        {"CFBundleShortVersionString", "1.0"},
    };
    for (const auto& [key, value] : defaults)
        if (!info->has(key)) info->set(key, Value(value));
    info->setImmutable();
    return info;
}

}  // namespace

std::string Bundle::resourcesDirectory() {
    {
        platform::MutexLock lock(state().mutex);
        // The lock covers only the override. The search result is computed once per process and
        // reused after that.
        if (!state().overrideDir.empty()) return state().overrideDir;
    }
    if (const char* env = std::getenv("TVAPP_RESOURCES_DIR"); env && *env) return env;
    static const std::string searched = searchedResources();
    return searched;
}

void Bundle::setResourcesDirectory(std::string path) {
    platform::MutexLock lock(state().mutex);
    state().overrideDir = std::move(path);
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view ext) {
    // ("icon", ".png") and ("icon", "png") both look for "icon.png".
    if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    std::string file(name);
    if (!ext.empty()) {
        file += '.';
        file.append(ext);
    }
    if (!staysInside(file)) return std::nullopt;
    std::string path = FileUtil::join(resourcesDirectory(), file);
    if (!FileUtil::fileExists(path)) return std::nullopt;
    return path;
}

std::optional<std::string> Bundle::bundleFilePath(std::string_view fileName) { return pathForResource(fileName); }

DictRef Bundle::infoDictionary() {
    // Resolved before locking, because resourcesDirectory() takes the same mutex.
    const std::string dir = resourcesDirectory();
    State& s = state();
    platform::MutexLock lock(s.mutex);
    if (!s.info || s.infoDir != dir) {
        s.info = loadInfo(dir);
        s.infoDir = dir;
    }
    return s.info;
}

std::string Bundle::bundleIdentifier() {
    const std::string id = infoDictionary()->get("CFBundleIdentifier").str();
    return id.empty() ? std::string("tvapp") : id;
}

}  // namespace platform
