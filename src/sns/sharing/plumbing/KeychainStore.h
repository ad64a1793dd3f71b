#pragma once
// Small secrets (the sharers' user names, passwords and access tokens) kept as generic-password
// items of the keychain (platform::security::Keychain), addressed by service and account.
// Class operations only; the one setting is the accessibility class given to new items.
//
// Missing arguments are nullopt. Errors come back through the optional out-parameter only:
// domain "com.delmorank.keychainstore", code -1001 when a required argument is missing (the
// keychain is then not touched), else the keychain's status (-25300 for a missing item; -50,
// the keychain untouched, for a value over the keychain's limits or, stored as text, one that
// is not UTF-8 or holds a NUL). A
// failure is logged with the operation, service, account and status, never a value.
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/security/KeychainItem.h"

namespace sns::sharing {

inline constexpr const char* kKeychainStoreErrorDomain = "com.delmorank.keychainstore";
inline constexpr long kKeychainStoreMissingArgumentError = -1001;

class KeychainStore {
public:
    using Text = std::optional<std::string>;

    // Attribute dictionaries of every item, or of one service's items (a nil service: any).
    // Null with the error when the keychain fails or holds no such item.
    static platform::ArrayRef allAccounts(platform::ErrorRef* error = nullptr);
    static platform::ArrayRef accountsForService(const Text& service, platform::ErrorRef* error = nullptr);

    // The value as UTF-8 text; nil when there is none, it is empty or it is not UTF-8.
    static std::optional<platform::Secret> passwordForService(const Text& service, const Text& account,
                                                              platform::ErrorRef* error = nullptr);
    // The value's bytes; nil when there is none.
    static std::optional<platform::Secret> passwordDataForService(const Text& service, const Text& account,
                                                                  platform::ErrorRef* error = nullptr);
    static bool deletePasswordForService(const Text& service, const Text& account, platform::ErrorRef* error = nullptr);
    // Stores the value, replacing any item of this service and account in one step.
    // The text form: the value must be UTF-8 without NUL, as passwordForService reads it.
    static bool setPassword(const std::optional<platform::Secret>& password, const Text& service, const Text& account,
                            platform::ErrorRef* error = nullptr);
    static bool setPasswordData(const std::optional<platform::Secret>& data, const Text& service, const Text& account,
                                platform::ErrorRef* error = nullptr);

    // The accessibility class (platform::security::kSecAttrAccessible...) of newly stored
    // items; none by default, so items get the keychain's default.
    static Text accessibilityType();
    static void setAccessibilityType(Text type);

    // The base query: generic passwords, of the service and account when given.
    static platform::security::KeychainQuery queryForService(const Text& service, const Text& account);
};

}  // namespace sns::sharing
