/*
 * Maps file name extensions to MIME types from a text table that is read lazily on the first
 * lookup and kept in a process-wide map guarded by one mutex. setMimeTypesFile only swaps the path
 * and marks the table stale, so the next lookup reads the table again.
 */
#include "platform/network/MimeTypes.h"

#include <cctype>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Utf.h"

namespace platform::net {

namespace {

std::mutex g_mutex;
std::string g_path = "/etc/mime.types";
bool g_loaded = false;
std::unordered_map<std::string, std::string> g_types;

void loadLocked() {
    // This is set before reading so that an unreadable file leaves an empty table, and it is not
    // read again until setMimeTypesFile is called.
    g_loaded = true;
    g_types.clear();
    std::string text;
    if (!FileUtil::readFile(g_path, text)) return;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string type, ext;
        // Blank and comment-only lines have no type and are skipped; a type with no extensions
        // adds nothing.
        if (!(words >> type)) continue;
        // The first type listed for an extension is the preferred one.
        while (words >> ext) g_types.emplace(utf::asciiLower(ext), type);
    }
}

}  // namespace

std::optional<std::string> mimeTypeForExtension(std::string_view extension) {
    if (extension.empty()) return std::nullopt;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_loaded) loadLocked();
    auto it = g_types.find(utf::asciiLower(extension));
    if (it == g_types.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> mimeTypeForPath(std::string_view path) {
    return mimeTypeForExtension(FileUtil::pathExtension(path));
}

void setMimeTypesFile(std::string path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_path = path.empty() ? std::string("/etc/mime.types") : std::move(path);
    g_loaded = false;
}

}  // namespace platform::net
