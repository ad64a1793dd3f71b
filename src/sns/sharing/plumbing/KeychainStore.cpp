/*
 * Stores and reads secrets as keychain items named by service and account, through the platform
 * Keychain. Each failure goes through fail, which logs the operation, the names and the status
 * without any data, and fills the caller's error when one is given. Readers then return nullopt or
 * null, and writers return false. A process-wide accessibility setting, guarded by a mutex, is
 * copied onto every item that setPasswordData writes.
 */
#include "src/sns/sharing/plumbing/KeychainStore.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/Utf.h"
#include "platform/security/Keychain.h"

namespace sns::sharing {

namespace {

using platform::ErrorRef;
using platform::Secret;
using platform::security::Keychain;
using platform::security::KeychainItem;
using platform::security::KeychainStatus;
using platform::security::kKeychainSuccess;

// Nil until setAccessibilityType is called; after that, each store uses the value current at that
// moment.
platform::Mutex g_settingLock;  // guards g_accessibility
std::optional<std::string> g_accessibility GUARDED_BY(g_settingLock);

platform::Value textOrNil(const KeychainStore::Text& text) { return text ? platform::Value(*text) : platform::Value(); }

// Logs the failure (names and status only) and hands it out; always false.
bool fail(ErrorRef* error, const char* operation, const KeychainStore::Text& service,
          const KeychainStore::Text& account, long code) {
    platform::logf("KeychainStore: %@ failed for service %@, account %@: status %ld", operation, textOrNil(service),
                   textOrNil(account), code);
    // The status becomes the error code under kKeychainStoreErrorDomain; a null error pointer only
    // skips this step.
    if (error) *error = platform::Error::make(kKeychainStoreErrorDomain, code);
    return false;
}

}  // namespace

platform::security::KeychainQuery KeychainStore::queryForService(const Text& service, const Text& account) {
    // A nil account leaves the query open across accounts, which is how accountsForService uses
    // it.
    return platform::security::KeychainQuery{service, account, std::nullopt};
}

// The same listing with no service given.
platform::ArrayRef KeychainStore::allAccounts(ErrorRef* error) { return accountsForService(std::nullopt, error); }

platform::ArrayRef KeychainStore::accountsForService(const Text& service, ErrorRef* error) {
    std::vector<KeychainItem> items;
    if (const KeychainStatus s = Keychain::findAll(queryForService(service, std::nullopt), items);
        s != kKeychainSuccess) {
        fail(error, "listing", service, std::nullopt, s);
        return nullptr;
    }
    std::vector<platform::Value> attributes;
    attributes.reserve(items.size());
    // Only each item's attributes are returned, never its data.
    for (const KeychainItem& item : items) attributes.emplace_back(item.attributes());
    return platform::Array::make(std::move(attributes), false);
}

std::optional<Secret> KeychainStore::passwordForService(const Text& service, const Text& account, ErrorRef* error) {
    std::optional<Secret> data = passwordDataForService(service, account, error);
    // Empty data and non-UTF-8 bytes both give nullopt without setting the error, unlike a failed
    // read.
    if (!data || data->empty() || !platform::utf::isValidUtf8(data->reveal())) return std::nullopt;
    return data;
}

std::optional<Secret> KeychainStore::passwordDataForService(const Text& service, const Text& account, ErrorRef* error) {
    // A nil service or account fails with kKeychainStoreMissingArgumentError before the keychain
    // is asked.
    if (!service || !account) {
        fail(error, "reading", service, account, kKeychainStoreMissingArgumentError);
        return std::nullopt;
    }
    std::optional<Secret> data;
    if (const KeychainStatus s = Keychain::copyData(queryForService(service, account), data); s != kKeychainSuccess) {
        fail(error, "reading", service, account, s);
        return std::nullopt;
    }
    return data;
}

bool KeychainStore::deletePasswordForService(const Text& service, const Text& account, ErrorRef* error) {
    // The same argument check as reading; a failed removal passes its status on.
    if (!service || !account) return fail(error, "deleting", service, account, kKeychainStoreMissingArgumentError);
    if (const KeychainStatus s = Keychain::remove(queryForService(service, account)); s != kKeychainSuccess)
        return fail(error, "deleting", service, account, s);
    return true;
}

bool KeychainStore::setPassword(const std::optional<Secret>& password, const Text& service, const Text& account,
                                ErrorRef* error) {
    // Text that would not read back as the text it was is not stored.
    if (password &&
        (!platform::utf::isValidUtf8(password->reveal()) || password->reveal().find('\0') != std::string::npos))
        return fail(error, "storing", service, account, platform::security::kKeychainParam);
    // Checked text goes on to setPasswordData, which also rejects a nil password as a missing
    // argument.
    return setPasswordData(password, service, account, error);
}

bool KeychainStore::setPasswordData(const std::optional<Secret>& data, const Text& service, const Text& account,
                                    ErrorRef* error) {
    // Nil data counts as a missing argument, so storing nil never deletes an item.
    if (!data || !service || !account)
        return fail(error, "storing", service, account, kKeychainStoreMissingArgumentError);
    KeychainItem item;
    item.service = *service;
    item.account = *account;
    // Read under the lock on each store.
    item.accessibility = accessibilityType();
    item.data = *data;
    // One replace, not a delete and an add: an interruption never leaves the value lost.
    if (const KeychainStatus s = Keychain::replace(std::move(item)); s != kKeychainSuccess)
        return fail(error, "storing", service, account, s);
    return true;
}

KeychainStore::Text KeychainStore::accessibilityType() {
    // The lock keeps a concurrent setAccessibilityType from changing the optional text while it is
    // copied.
    platform::MutexLock lock(g_settingLock);
    return g_accessibility;
}

void KeychainStore::setAccessibilityType(Text type) {
    platform::MutexLock lock(g_settingLock);
    g_accessibility = std::move(type);
}

}  // namespace sns::sharing
