#pragma once
// Keychain items: generic passwords addressed by service and account, with a label, an
// accessibility class, their creation and modification times and their data (a Secret, or
// none at all). Statuses are the platform's numbers, because callers compare and pass them on.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

namespace platform::security {

using KeychainStatus = int;

inline constexpr KeychainStatus kKeychainSuccess = 0;
inline constexpr KeychainStatus kKeychainItemNotFound = -25300;
inline constexpr KeychainStatus kKeychainDuplicateItem = -25299;
// The store could not be read or written.
inline constexpr KeychainStatus kKeychainIOError = -36;
// The store is not one this device wrote (tampered, truncated, foreign), or others may read it.
inline constexpr KeychainStatus kKeychainInvalidStore = -25295;

// An item the keychain does not take: a service, account or label over
// kKeychainMaxAttributeBytes, or data over kKeychainMaxDataBytes. The store is not touched: it
// is read and sealed whole on every access, so one huge item would slow every later one.
inline constexpr KeychainStatus kKeychainParam = -50;
inline constexpr size_t kKeychainMaxAttributeBytes = 1024;
inline constexpr size_t kKeychainMaxDataBytes = size_t{64} * 1024;

// Attribute names of an item's attribute dictionary, and the generic-password class.
inline constexpr const char* kSecClass = "class";
inline constexpr const char* kSecClassGenericPassword = "genp";
inline constexpr const char* kSecAttrService = "svce";
inline constexpr const char* kSecAttrAccount = "acct";
inline constexpr const char* kSecAttrLabel = "labl";
inline constexpr const char* kSecAttrAccessible = "pdmn";
inline constexpr const char* kSecAttrCreationDate = "cdat";
inline constexpr const char* kSecAttrModificationDate = "mdat";

// Accessibility classes. Kept with the item; this headless platform has no lock state, so
// every class reads as available.
inline constexpr const char* kSecAttrAccessibleWhenUnlocked = "ak";
inline constexpr const char* kSecAttrAccessibleAfterFirstUnlock = "ck";
inline constexpr const char* kSecAttrAccessibleAlways = "dk";
inline constexpr const char* kSecAttrAccessibleWhenUnlockedThisDeviceOnly = "aku";
inline constexpr const char* kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly = "cku";
inline constexpr const char* kSecAttrAccessibleAlwaysThisDeviceOnly = "dku";

struct KeychainItem {
    std::string service;
    std::string account;
    std::optional<std::string> label;
    std::optional<std::string> accessibility;
    double creationDate = 0;      // seconds since 1970
    double modificationDate = 0;  // seconds since 1970
    std::optional<Secret> data;   // none: an item without data

    // The attribute dictionary (class, service, account, label and accessibility when set,
    // both dates); never the data.
    DictRef attributes() const;
};

// Which items an operation takes: every attribute given must match; none given takes all.
struct KeychainQuery {
    std::optional<std::string> service;
    std::optional<std::string> account;
    std::optional<std::string> label;

    bool matches(const KeychainItem& item) const;
};

}  // namespace platform::security
