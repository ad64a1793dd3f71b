#pragma once
// A keychain storage in memory for tests (Keychain::setStorageForTesting): the next call can
// be made to answer a status instead of doing anything, an item can be held without data, and
// every read and change is counted, whether or not it succeeded.
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "platform/security/KeychainStorage.h"

namespace platform::security {

class MemoryKeychainForTesting final : public KeychainStorage {
public:
    KeychainStatus read(std::vector<KeychainItem>& items) override;
    KeychainStatus modify(const Change& change) override;

    // The next read or change answers `status` and touches nothing.
    void answerNextCall(KeychainStatus status);
    // An item of that service and account holding no data at all.
    void addItemWithoutData(std::string service, std::string account);

    int reads() const;
    int changes() const;
    std::vector<KeychainItem> items() const;

private:
    // Answers the status set for the next call, once; success when none is set.
    KeychainStatus takeScriptedStatus() REQUIRES(lock_);

    mutable Mutex lock_;  // guards everything below
    std::vector<KeychainItem> items_ GUARDED_BY(lock_);
    std::optional<KeychainStatus> nextStatus_ GUARDED_BY(lock_);
    int reads_ GUARDED_BY(lock_) = 0;
    int changes_ GUARDED_BY(lock_) = 0;
};

}  // namespace platform::security
