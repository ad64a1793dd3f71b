#pragma once
// The device's keychain store: one property list of every item in the keychain folder, sealed
// as a whole (SealedBox under the device key, the format version as associated data) and
// replaced atomically (0600 in the 0700 folder). Changes read, modify and write under an
// exclusive flock on a lock file beside it, so writers in several processes lose nothing;
// reads need no lock (the file is only ever replaced whole).
//
// A store that does not open (changed, truncated, sealed on another device or in another
// format, or readable by group or others) answers kKeychainInvalidStore, never an empty store,
// and is never overwritten. Failures are logged with the path and the reason, never an item.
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
