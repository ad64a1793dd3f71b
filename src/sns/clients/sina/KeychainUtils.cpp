/*
 * Keeps secrets as generic-password keychain items keyed by service and account. storeUsername
 * first reads through getPasswordForUsername to choose between leaving, updating, replacing or
 * adding the item. Every entry point clears the error out-parameter first, so an earlier error
 * does not survive a success.
 */
#include "src/sns/clients/sina/KeychainUtils.h"

#include "platform/security/Keychain.h"

namespace sns::clients::sina {

namespace {

using platform::ErrorRef;
using platform::Secret;
using platform::security::Keychain;
using platform::security::KeychainItem;
using platform::security::KeychainQuery;
using platform::security::KeychainStatus;
using platform::security::kKeychainItemNotFound;
using platform::security::kKeychainSuccess;

// Returns false so callers can write "return cond || keychainUtilsFail(...)"; the error is set
// only when a slot is given.
bool keychainUtilsFail(ErrorRef* error, long code) {
    if (error) *error = platform::Error::make(kKeychainUtilsErrorDomain, code);
    return false;
}

KeychainQuery keychainUtilsQuery(const std::string& service, const std::string& account) {
    return KeychainQuery{service, account, std::nullopt};
}

}  // namespace

std::optional<Secret> KeychainUtils::getPasswordForUsername(const Text& username, const Text& serviceName,
                                                            ErrorRef* error) {
    if (error) error->reset();
    if (!username || !serviceName) {
        keychainUtilsFail(error, kKeychainUtilsMissingArgument);
        return std::nullopt;
    }
    const KeychainQuery query = keychainUtilsQuery(*serviceName, *username);
    KeychainItem found;
    // A missing item is a normal empty answer with no error; any other status is reported.
    if (const KeychainStatus s = Keychain::findOne(query, found); s != kKeychainSuccess) {
        if (s != kKeychainItemNotFound) keychainUtilsFail(error, s);
        return std::nullopt;
    }
    std::optional<Secret> data;
    if (const KeychainStatus s = Keychain::copyData(query, data); s != kKeychainSuccess) {
        // The item was found but its data was not, so this is reported as holding no data.
        keychainUtilsFail(error, s == kKeychainItemNotFound ? kKeychainUtilsNoPasswordData : s);
        return std::nullopt;
    }
    if (!data) {
        keychainUtilsFail(error, kKeychainUtilsNoPasswordData);
        return std::nullopt;
    }
    return data;
}

bool KeychainUtils::storeUsername(const Text& username, const std::optional<Secret>& password, const Text& serviceName,
                                  bool updateExisting, ErrorRef* error) {
    if (error) error->reset();
    if (!username || !password || !serviceName) return keychainUtilsFail(error, kKeychainUtilsMissingArgument);
    ErrorRef readError;
    std::optional<Secret> existing = getPasswordForUsername(username, serviceName, &readError);
    // An item without data is deleted and existing stays none, so the code below adds a fresh
    // item.
    if (readError && readError->code() == kKeychainUtilsNoPasswordData) {
        // An item without data: gone, and stored afresh below.
        if (!deleteItemForUsername(username, serviceName, error)) return false;
    } else if (readError) {
        if (error) *error = readError;
        return false;
    }
    // Nothing is written when updates are off or the stored secret already equals the new one.
    if (existing && (!updateExisting || existing->isEqual(*password))) return true;
    KeychainStatus status;
    if (existing) {
        // The update query also matches the label, which add sets to the service name.
        status = Keychain::update(KeychainQuery{*serviceName, *username, *serviceName}, *password);
    } else {
        KeychainItem item;
        item.service = *serviceName;
        item.account = *username;
        item.label = *serviceName;
        item.data = *password;
        status = Keychain::add(std::move(item));
    }
    // True on success; otherwise the keychain status becomes the error.
    return status == kKeychainSuccess || keychainUtilsFail(error, status);
}

bool KeychainUtils::deleteItemForUsername(const Text& username, const Text& serviceName, ErrorRef* error) {
    if (error) error->reset();
    if (!username || !serviceName) return keychainUtilsFail(error, kKeychainUtilsMissingArgument);
    const KeychainStatus s = Keychain::remove(keychainUtilsQuery(*serviceName, *username));
    return s == kKeychainSuccess || keychainUtilsFail(error, s);
}

}  // namespace sns::clients::sina
