#pragma once
// The keychain's operations on generic-password items, over the current storage: the
// device's sealed file store (KeychainFileStorage) unless a test put another in place. Each
// operation is one read of the store or one locked change of it, so a replace is atomic and
// concurrent writers lose nothing.
//
// Statuses: kKeychainSuccess; kKeychainItemNotFound when nothing matches; kKeychainDuplicateItem
// when an added item's service and account are taken; kKeychainParam, the storage untouched,
// for an item over the keychain's limits (KeychainItem.h); the storage's own status otherwise.
#include <memory>
#include <optional>
#include <vector>

#include "platform/security/KeychainItem.h"
#include "platform/security/KeychainStorage.h"

namespace platform::security {

class Keychain {
public:
    // Every matching item, data included, in the order added.
    static KeychainStatus findAll(const KeychainQuery& query, std::vector<KeychainItem>& out);
    // The first matching item.
    static KeychainStatus findOne(const KeychainQuery& query, KeychainItem& out);
    // The first matching item's data; none (and success) for an item without data.
    static KeychainStatus copyData(const KeychainQuery& query, std::optional<Secret>& out);
    // A new item, created and modified now.
    static KeychainStatus add(KeychainItem item);
    // New data for every matching item, modified now.
    static KeychainStatus update(const KeychainQuery& query, const Secret& data);
    // Deletes every matching item.
    static KeychainStatus remove(const KeychainQuery& query);
    // Deletes the items of the item's service and account and adds it, in one step: an
    // interrupted replace leaves the old item or the new one, never none.
    static KeychainStatus replace(KeychainItem item);

    static std::shared_ptr<KeychainStorage> storage();
    // Tests: another storage (a MemoryKeychainForTesting); null goes back to the file store.
    static void setStorageForTesting(std::shared_ptr<KeychainStorage> storage);
};

}  // namespace platform::security
