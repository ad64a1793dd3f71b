/*
 * Names, locks and cleans up the HTTP client's temporary files. Download paths are a fresh UUID
 * plus ".download" in the temporary folder. The name checks recognise those paths, their ".copy-"
 * siblings with six template characters, and cache-store names ending in ".tmp-" or ".download-"
 * plus six characters. Cleanup walks one folder and, for each regular file whose name matches,
 * tries the same non-blocking exclusive flock a writer takes. The file is unlinked only when that
 * lock is obtained, so a file still being written by a live process is left alone.
 */
#include "src/common/http/HttpTemporaryFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/crypto/Uuid.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Paths.h"

namespace common::http {

namespace {

constexpr std::string_view kDownloadSuffix = ".download";
constexpr std::string_view kCopyMarker = ".copy-";
constexpr size_t kUuidLength = 36;
constexpr size_t kTemplateLength = 6;  // the XXXXXX mkstemp fills

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isUuid(std::string_view s) {
    if (s.size() != kUuidLength) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // Dashes must sit at 8, 13, 18 and 23, the 8-4-4-4-12 layout. Every other position must be
        // a hex digit of either case.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !isHexDigit(s[i])) return false;
    }
    return true;
}

// "<name><marker>XXXXXX" with a non-empty name.
bool endsWithTemplate(std::string_view name, std::string_view marker) {
    // The comparison is strict, so at least one name character precedes the marker. For example,
    // ".tmp-" (5) plus 6 needs a name of 12 or more characters.
    if (name.size() <= marker.size() + kTemplateLength) return false;
    // The last six characters are not inspected; only the marker directly before them is checked.
    return name.substr(name.size() - kTemplateLength - marker.size(), marker.size()) == marker;
}

// Removes a regular file nobody holds the writer's lock on.
bool removeIfUnheld(const std::string& path) {
    // O_NOFOLLOW stops a symlink from being followed, and O_NONBLOCK keeps the open itself from
    // waiting. The lock taken here is held until `fd` closes on return, after the unlink.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid() || !HttpTemporaryFiles::lockForWriting(fd.get())) return false;
    return ::unlink(path.c_str()) == 0;
}

template <class Pred>
size_t removeUnheldMatching(const std::string& folder, Pred matches) {
    namespace fs = std::filesystem;
    size_t removed = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // A listing error ends the walk quietly, and the count removed so far is returned.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // An error while reading the entry's type counts as not regular, and the entry is skipped.
        if (!it->is_regular_file(typeError) || !matches(it->path().filename().string())) continue;
        if (removeIfUnheld(it->path().string())) ++removed;
    }
    return removed;
}

}  // namespace

std::string HttpTemporaryFiles::newDownloadPath() {
    return platform::FileUtil::join(platform::Paths::temporaryDirectory(),
                                    platform::crypto::Uuid::create() + std::string(kDownloadSuffix));
}

bool HttpTemporaryFiles::isDownloadName(std::string_view name) {
    // A compressed body is written beside its download path first, then renamed over it.
    if (endsWithTemplate(name, kCopyMarker)) name.remove_suffix(kCopyMarker.size() + kTemplateLength);
    // The name must be exactly 36 + 9 = 45 characters, with ".download" after a well-formed UUID.
    return name.size() == kUuidLength + kDownloadSuffix.size() && name.substr(kUuidLength) == kDownloadSuffix &&
           isUuid(name.substr(0, kUuidLength));
}

bool HttpTemporaryFiles::isCacheStoreName(std::string_view name) {
    return endsWithTemplate(name, ".tmp-") || endsWithTemplate(name, ".download-");
}

bool HttpTemporaryFiles::lockForWriting(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

size_t HttpTemporaryFiles::removeLeftoverDownloads(const std::string& folder) {
    return removeUnheldMatching(folder, [](const std::string& n) { return isDownloadName(n); });
}

size_t HttpTemporaryFiles::removeLeftoverCacheStores(const std::string& folder) {
    return removeUnheldMatching(folder, [](const std::string& n) { return isCacheStoreName(n); });
}

}  // namespace common::http
