/*
 * Works out where each of the application's data folders lives and creates it before handing the
 * path back. folderPath takes the first non-empty root from setRoot() and $TVAPP_DATA_DIR, else
 * falls back to the XDG variables and the home folder; ensure then creates the folder with mode
 * 0700 and may tighten the keychain folder. Each public getter goes through ensure, so every call
 * re-reads the root and environment and touches the file system.
 */
#include "platform/foundation/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"

namespace platform {

namespace {

constexpr unsigned kFolderMode = 0700;

platform::Mutex& rootMutex() {
    static NoDestructor<platform::Mutex> m;
    return *m;
}
// Only read or written while rootMutex() is held; an empty string means no root was set.
std::string& rootOverride() REQUIRES(rootMutex()) {
    static NoDestructor<std::string> s;
    return *s;
}

// An unset variable and an empty one both give an empty string, so either falls through to the
// next source.
std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

// The home folder the application's folders hang off when no root is given.
std::string dataHome() {
    std::string home = Paths::homeDirectory();
    return home.empty() ? "/tmp" : home;
}

enum class Kind { Caches, Documents, Preferences, Keychain, Tmp };

const char* folderName(Kind k) {
    switch (k) {
        case Kind::Caches: return "Caches";
        case Kind::Documents: return "Documents";
        case Kind::Preferences: return "Preferences";
        case Kind::Keychain: return "Keychain";
        case Kind::Tmp: return "tmp";
    }
    return "";
}

std::string folderPath(Kind k) {
    std::string root;
    {
        platform::MutexLock lock(rootMutex());
        root = rootOverride();
    }
    if (root.empty()) root = envOr("TVAPP_DATA_DIR");
    if (!root.empty()) return FileUtil::join(root, folderName(k));
    // Caches get no Caches subfolder: with HOME=/home/u and no XDG variables they go to
    // /home/u/.cache/tvapp, while Documents goes to /home/u/.local/share/tvapp/Documents.
    if (k == Kind::Caches) {
        std::string base = envOr("XDG_CACHE_HOME");
        if (base.empty()) base = FileUtil::join(dataHome(), ".cache");
        return FileUtil::join(base, "tvapp");
    }
    std::string base = envOr("XDG_DATA_HOME");
    if (base.empty()) base = FileUtil::join(dataHome(), ".local/share");
    return FileUtil::join(FileUtil::join(base, "tvapp"), folderName(k));
}

std::string ensure(Kind k) {
    std::string path = folderPath(k);
    // On failure the path is still returned, so a caller may get a folder that does not exist.
    if (!FileUtil::createDirectories(path, kFolderMode)) {
        logf("[Paths] cannot create %@: errno %d", path, errno);
        return path;
    }
    if (k == Kind::Keychain) {
        // For example a folder at 0750 owned by this user is set to 0700, while one at 0770 is
        // left alone; the chmod result is not checked.
        struct stat st {};
        // Others may only have looked: narrowed. Others may have written: left for the keychain
        // to refuse, since a key or store of theirs may lie there.
        if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && (st.st_mode & 022) == 0 &&
            st.st_uid == ::getuid())
            ::chmod(path.c_str(), kFolderMode);
    }
    return path;
}

}  // namespace

void Paths::setRoot(std::string path) {
    platform::MutexLock lock(rootMutex());
    rootOverride() = std::move(path);
}

std::string Paths::root() {
    platform::MutexLock lock(rootMutex());
    return rootOverride();
}

std::string Paths::cachesDirectory() { return ensure(Kind::Caches); }
std::string Paths::documentsDirectory() { return ensure(Kind::Documents); }
std::string Paths::preferencesDirectory() { return ensure(Kind::Preferences); }
std::string Paths::keychainDirectory() { return ensure(Kind::Keychain); }
std::string Paths::temporaryDirectory() { return ensure(Kind::Tmp); }

std::string Paths::homeDirectory() {
    std::string home = envOr("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

}  // namespace platform
