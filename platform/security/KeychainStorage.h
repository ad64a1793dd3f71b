#pragma once
// Where keychain items are kept. The whole set is read at once and changed as one step, so
// the keychain's operations (Keychain.h) are written once over any storage: the device's
// sealed file, or a test's memory.
#include <functional>
#include <vector>

#include "platform/security/KeychainItem.h"

namespace platform::security {

class KeychainStorage {
public:
    using Change = std::function<KeychainStatus(std::vector<KeychainItem>& items)>;

    virtual ~KeychainStorage() = default;
    // Every item, in the order added (an empty store is success).
    virtual KeychainStatus read(std::vector<KeychainItem>& items) = 0;
    // Reads, applies `change` and, when it answers success, stores the result: no other change,
    // from this process or another, comes between the read and the store. A failing read or
    // change stores nothing and its status is answered.
    virtual KeychainStatus modify(const Change& change) = 0;
};

}  // namespace platform::security
