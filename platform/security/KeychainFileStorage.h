#pragma once
// The device's keychain store: one property list of every item in the keychain folder, sealed
// as a whole (SealedBox under the device key, the format version as associated data) and
// replaced atomically (0600 in the 0700 folder). Changes read, modify and write under an
// exclusive flock on a lock file beside it, so writers in several processes lose nothing;
// reads need no lock (the file is only ever replaced whole).
//
// The folder and the files are used only when they are the user's own (KeychainFolder): a
// refused folder or a store that is a link, a FIFO or another account's file answers
// kKeychainInvalidStore and is left as it is; a store others may read is made owner-only.
// A store of the user's own that does not open (changed, truncated, sealed under another or a
// replaced device key, in another format, or holding a malformed entry) is moved aside to
// "keychain.sealed.corrupt" (or the next free name when something else holds that one) under
// the lock, once, with a log line, and a new, empty store starts in its place: one damaged file
// never refuses every later login, and its bytes are kept. Failures are logged with the path
// and the reason, never an item.
#include <string>

#include "platform/security/KeychainStorage.h"

namespace platform::security {

class KeychainFileStorage final : public KeychainStorage {
public:
    // The store and its lock file in the keychain folder of the current application root.
    static std::string storePath();
    static std::string lockPath();

    KeychainStatus read(std::vector<KeychainItem>& items) override;
    KeychainStatus modify(const Change& change) override;
};

}  // namespace platform::security
