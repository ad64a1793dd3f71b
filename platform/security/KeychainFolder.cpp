/*
 * Decides whether the keychain folder and its files may be used. The folder must be an existing
 * directory that the expected user owns and that group and others cannot write. Each opened file
 * must be a regular file of that user, and any group or other permission bits are stripped. open()
 * never follows a link and does not block on a FIFO, and it maps errors and distrust to an
 * outcome. setAside() moves a damaged store aside under a ".corrupt" name. Two test hooks replace
 * the expected owner and the owner reported for one path.
 */
#include "platform/security/KeychainFolder.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SetAside.h"

namespace platform::security {

namespace {

constexpr const char* kCorruptSuffix = ".corrupt";
constexpr mode_t kOwnerOnlyFile = 0600;
// Write access for group or others always refuses the folder, but refuses a file only when its
// content is Trusted.
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
// Any group or other permission bit; a file with one is repaired to 0600 instead of refused.
constexpr mode_t kOpenToOthers = S_IRWXG | S_IRWXO;

// -1: this process's effective user.
std::atomic<long long> g_ownerForTesting{-1};

// One file taken to belong to another account.
struct FileOwner {
    std::string path;
    uid_t uid = 0;
};
Mutex g_fileOwnerLock;                                                       // guards g_fileOwnerForTesting
std::optional<FileOwner> g_fileOwnerForTesting GUARDED_BY(g_fileOwnerLock);  // none: every file's own

uid_t expectedOwner() {
    const long long forTesting = g_ownerForTesting.load();
    // A negative value means no override; for example, setOwnerForTesting(1000) makes every owner
    // check expect uid 1000.
    return forTesting >= 0 ? static_cast<uid_t>(forTesting) : ::geteuid();
}

uid_t ownerOf(const struct stat& st, const std::string& path) {
    MutexLock lock(g_fileOwnerLock);
    // Only the one path set for testing reports the test owner; every other path reports its real
    // st_uid.
    if (g_fileOwnerForTesting && g_fileOwnerForTesting->path == path) return g_fileOwnerForTesting->uid;
    return st.st_uid;
}

void logRefusal(std::string_view why, const std::string& path) {
    logf("Keychain: %@ (%@); refused", std::string(why), path);
}

// Why a file of the folder is not trusted; empty when it is (its mode repaired when needed).
std::optional<std::string_view> distrust(int fd, const std::string& path, KeychainFolder::Content content) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return "it cannot be examined";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (ownerOf(st, path) != expectedOwner()) return "another account owns it";
    // A file opened as Authenticated is not refused for being writable by others, since its sealed
    // content is verified when decoded; the next check still strips those bits.
    if ((st.st_mode & kWritableByOthers) != 0 && content == KeychainFolder::Content::Trusted)
        return "group or others may write it";
    if ((st.st_mode & kOpenToOthers) != 0) {
        // fchmod works on the open descriptor, so the file that was examined is the one that gets
        // repaired.
        if (::fchmod(fd, kOwnerOnlyFile) != 0) return "others may open it and its mode cannot be repaired";
        logf("Keychain: %@ was open to others; made owner-only", path);
    }
    return std::nullopt;
}

// An earlier set-aside copy, which a new one may replace: a regular file of the user's own.
bool isEarlierCopy(const std::string& aside) {
    struct stat st {};
    // lstat rather than stat: a link in the way is not taken as an earlier copy and is not
    // replaced.
    return ::lstat(aside.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ownerOf(st, aside) == expectedOwner();
}

}  // namespace

std::optional<std::string> KeychainFolder::path() {
    std::string folder = Paths::keychainDirectory();
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        logRefusal(std::string("the folder cannot be made: ") + ::strerror(errno), folder);
        return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode)) {
        logRefusal("it is not a folder", folder);
        return std::nullopt;
    }
    if (st.st_uid != expectedOwner()) {
        logRefusal("another account owns the folder", folder);
        return std::nullopt;
    }
    if ((st.st_mode & kWritableByOthers) != 0) {
        logRefusal("group or others may write in the folder", folder);
        return std::nullopt;
    }
    return folder;
}

KeychainFolder::File KeychainFolder::open(const std::string& path, int flags, Content content) {
    File file;
    // O_NOFOLLOW fails with ELOOP on a final-component link. O_NONBLOCK keeps the open from
    // waiting on a FIFO. The mode applies only when O_CREAT creates the file.
    file.fd = UniqueFd(::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kOwnerOnlyFile));
    if (!file.fd.valid()) {
        const int e = errno;
        if (e == ENOENT) {
            file.outcome = Outcome::Missing;
            return file;
        }
        // A link, or a FIFO opened for writing without a reader.
        file.outcome = e == ELOOP || e == ENXIO ? Outcome::Refused : Outcome::Failed;
        logf("Keychain: %@ cannot be opened: %@", path, std::string(::strerror(e)));
        return file;
    }
    if (const auto why = distrust(file.fd.get(), path, content)) {
        logRefusal(*why, path);
        // The handle is replaced with an empty one, so a refused file is never handed out.
        file.fd = UniqueFd();
        file.outcome = Outcome::Refused;
        return file;
    }
    file.outcome = Outcome::Opened;
    return file;
}

bool KeychainFolder::setAside(const std::string& path, std::string_view why) {
    // isEarlierCopy decides whether an existing ".corrupt" file may be replaced by this copy.
    const std::optional<std::string> aside = SetAside::move(path, kCorruptSuffix, {}, isEarlierCopy);
    if (!aside) {
        logf("Keychain: %@ %@, and it cannot be moved aside: %@", path, std::string(why),
             std::string(::strerror(errno)));
        return false;
    }
    logf("Keychain: %@ %@; moved aside to %@, starting a new one", path, std::string(why), *aside);
    return true;
}

void KeychainFolder::setOwnerForTesting(std::optional<uid_t> uid) {
    // An absent uid is stored as -1, which expectedOwner reads as no override.
    g_ownerForTesting.store(uid ? static_cast<long long>(*uid) : -1);
}

void KeychainFolder::setFileOwnerForTesting(std::string path, std::optional<uid_t> uid) {
    MutexLock lock(g_fileOwnerLock);
    // Reset first, so a call without a uid clears any earlier override, whatever path it names.
    g_fileOwnerForTesting.reset();
    if (uid) g_fileOwnerForTesting = FileOwner{std::move(path), *uid};
}

}  // namespace platform::security
