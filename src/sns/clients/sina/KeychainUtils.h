#pragma once
// KeychainUtils: small texts kept as generic-password items of the keychain, by account
// ("user name") and service. Class operations only; the error out-parameter may be null.
//
// Errors: domain "KeychainUtilsErrorDomain"; -2000 when a required argument is missing (the
// keychain is then not touched), -1999 when an item exists but holds no data, else the
// keychain's status. Values are never logged.
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"

namespace sns::clients::sina {

inline constexpr const char* kKeychainUtilsErrorDomain = "KeychainUtilsErrorDomain";
inline constexpr long kKeychainUtilsMissingArgument = -2000;
inline constexpr long kKeychainUtilsNoPasswordData = -1999;

class KeychainUtils {
public:
    using Text = std::optional<std::string>;

    // The stored text; none when there is no item (no error then) or on an error.
    static std::optional<platform::Secret> getPasswordForUsername(const Text& username, const Text& serviceName,
                                                                  platform::ErrorRef* error = nullptr);
    // Adds the item (label = the service), or with `updateExisting` rewrites an existing one
    // whose text differs; an equal text, or any text without `updateExisting`, is left as it
    // is (YES). An item without data is replaced.
    static bool storeUsername(const Text& username, const std::optional<platform::Secret>& password,
                              const Text& serviceName, bool updateExisting, platform::ErrorRef* error = nullptr);
    static bool deleteItemForUsername(const Text& username, const Text& serviceName,
                                      platform::ErrorRef* error = nullptr);
};

}  // namespace sns::clients::sina
