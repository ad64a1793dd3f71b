/*
 * Runs the keychain operations over the current storage. The find operations read the whole item
 * list once and filter it by the query. Add, update, remove and replace each run as one change
 * callback passed to the storage's modify. That callback's status is the operation's status.
 * Limits are checked before the storage is asked, so an oversized item never leads to a read or a
 * change.
 */
#include "platform/security/Keychain.h"

#include <algorithm>
#include <string_view>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Mutex.h"
#include "platform/security/KeychainFileStorage.h"

namespace platform::security {

namespace {

Mutex g_storageLock;                                                   // guards g_storage
std::shared_ptr<KeychainStorage> g_storage GUARDED_BY(g_storageLock);  // null: the file store

// The service and account, with the query's third field left empty: the key that add and replace
// treat as one item.
KeychainQuery sameServiceAndAccount(const KeychainItem& item) {
    return KeychainQuery{item.service, item.account, std::nullopt};
}

// Removes the matching items; false when there were none.
bool eraseMatching(std::vector<KeychainItem>& items, const KeychainQuery& query) {
    // std::erase_if returns how many it removed; for example, two matching items give 2 and
    // therefore true.
    const auto n = std::erase_if(items, [&](const KeychainItem& i) { return query.matches(i); });
    return n > 0;
}

bool dataWithinLimits(const Secret& data) { return data.reveal().size() <= kKeychainMaxDataBytes; }

bool withinLimits(const KeychainItem& item) {
    const auto fits = [](std::string_view attribute) { return attribute.size() <= kKeychainMaxAttributeBytes; };
    // A missing label or accessibility counts as empty and always fits, and an item without data
    // passes the data check.
    return fits(item.service) && fits(item.account) && fits(item.label.value_or("")) &&
           fits(item.accessibility.value_or("")) && (!item.data || dataWithinLimits(*item.data));
}

KeychainItem stampedNew(KeychainItem item) {
    // Both dates are overwritten with now, whatever the caller put in them.
    item.creationDate = item.modificationDate = Clock::now();
    return item;
}

}  // namespace

std::shared_ptr<KeychainStorage> Keychain::storage() {
    // Made once, on the first call; a storage set for testing takes precedence while it is
    // non-null.
    static const auto fileStorage = std::make_shared<KeychainFileStorage>();
    MutexLock lock(g_storageLock);
    return g_storage ? g_storage : fileStorage;
}

void Keychain::setStorageForTesting(std::shared_ptr<KeychainStorage> storage) {
    MutexLock lock(g_storageLock);
    g_storage = std::move(storage);
}

KeychainStatus Keychain::findAll(const KeychainQuery& query, std::vector<KeychainItem>& out) {
    std::vector<KeychainItem> items;
    // Storage errors pass through unchanged; only an empty match list becomes not-found.
    if (const KeychainStatus s = storage()->read(items); s != kKeychainSuccess) return s;
    std::erase_if(items, [&](const KeychainItem& i) { return !query.matches(i); });
    if (items.empty()) return kKeychainItemNotFound;
    out = std::move(items);
    return kKeychainSuccess;
}

KeychainStatus Keychain::findOne(const KeychainQuery& query, KeychainItem& out) {
    std::vector<KeychainItem> items;
    if (const KeychainStatus s = findAll(query, items); s != kKeychainSuccess) return s;
    // findAll succeeded, so items is non-empty; front is the first match in stored order.
    out = std::move(items.front());
    return kKeychainSuccess;
}

KeychainStatus Keychain::copyData(const KeychainQuery& query, std::optional<Secret>& out) {
    KeychainItem item;
    if (const KeychainStatus s = findOne(query, item); s != kKeychainSuccess) return s;
    // An item without data leaves out empty and still succeeds.
    out = std::move(item.data);
    return kKeychainSuccess;
}

KeychainStatus Keychain::add(KeychainItem item) {
    if (!withinLimits(item)) return kKeychainParam;
    return storage()->modify([&](std::vector<KeychainItem>& items) {
        const KeychainQuery key = sameServiceAndAccount(item);
        // The duplicate check runs on the same list, in the same change, that the append below
        // goes into.
        if (std::any_of(items.begin(), items.end(), [&](const KeychainItem& i) { return key.matches(i); }))
            return kKeychainDuplicateItem;
        items.push_back(stampedNew(std::move(item)));
        return kKeychainSuccess;
    });
}

KeychainStatus Keychain::update(const KeychainQuery& query, const Secret& data) {
    if (!dataWithinLimits(data)) return kKeychainParam;
    return storage()->modify([&](std::vector<KeychainItem>& items) {
        bool found = false;
        for (KeychainItem& i : items) {
            if (!query.matches(i)) continue;
            // Every match gets the new data, not only the first; only matched items get a new
            // modification date.
            i.data = data;
            i.modificationDate = Clock::now();
            found = true;
        }
        return found ? kKeychainSuccess : kKeychainItemNotFound;
    });
}

KeychainStatus Keychain::remove(const KeychainQuery& query) {
    return storage()->modify([&](std::vector<KeychainItem>& items) {
        return eraseMatching(items, query) ? kKeychainSuccess : kKeychainItemNotFound;
    });
}

KeychainStatus Keychain::replace(KeychainItem item) {
    if (!withinLimits(item)) return kKeychainParam;
    return storage()->modify([&](std::vector<KeychainItem>& items) {
        // Finding no earlier item is no error, so replace then acts as an add without the
        // duplicate check.
        eraseMatching(items, sameServiceAndAccount(item));
        items.push_back(stampedNew(std::move(item)));
        return kKeychainSuccess;
    });
}

}  // namespace platform::security
