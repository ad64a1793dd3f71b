#pragma once
// The application's data folders. One root: setRoot() if called, else $TVAPP_DATA_DIR, laid
// out as root/{Caches,Documents,Preferences,Keychain,tmp}. Without either, the XDG folders:
// ($XDG_DATA_HOME or ~/.local/share)/tvapp/{Documents,Preferences,Keychain,tmp} and
// ($XDG_CACHE_HOME or ~/.cache)/tvapp for caches. Every folder is created on demand, owner-only
// (0700); the keychain folder is forced back to 0700 if others may read it (one others may
// write in is left as it is: the keychain refuses it).
#include <string>

namespace platform {

class Paths {
public:
    // Moves every folder under one root; an empty path goes back to the environment.
    static void setRoot(std::string path);
    // The root set with setRoot(), or empty.
    static std::string root();

    static std::string cachesDirectory();
    static std::string documentsDirectory();
    static std::string preferencesDirectory();
    static std::string keychainDirectory();
    static std::string temporaryDirectory();

    // The user's home folder: $HOME, else the account's entry in the password database; empty
    // when neither names one.
    static std::string homeDirectory();
};

}  // namespace platform
