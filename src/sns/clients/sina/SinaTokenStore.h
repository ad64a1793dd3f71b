#pragma once
// Where the signed-in user's provider authorization lives: three keychain items under the
// service "SINA_<appKey>_WeiBoServiceName" (each labelled with it), accounts "WeiBoUserID",
// "WeiBoAccessToken" and "WeiBoExpireTime" (seconds since 1970 as "%lf"). This is the only
// copy of the token: the engine writes and removes it, the microblog calls read it.
// Keychain failures while reading read as missing items.
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"

namespace sns::clients::sina {

inline constexpr const char* kSinaUserIDAccount = "WeiBoUserID";
inline constexpr const char* kSinaAccessTokenAccount = "WeiBoAccessToken";
inline constexpr const char* kSinaExpireTimeAccount = "WeiBoExpireTime";

struct SinaAuthorization {
    std::optional<std::string> userID;
    std::optional<platform::Secret> accessToken;
    double expireTime = 0;  // seconds since 1970; 0 when none
};

class SinaTokenStore {
public:
    // "SINA_" + appKey: the engine's URL scheme text.
    static std::string urlSchemeString(const std::string& appKey);
    // "SINA_" + appKey + "_WeiBoServiceName".
    static std::string serviceName(const std::string& appKey);

    // The stored items; the expiry is the leading decimal number of its text (0 when missing
    // or not a number).
    static SinaAuthorization read(const std::string& appKey);
    // The user id, the token, then the expiry, each updating an older item. False, with the
    // keychain's error (KeychainUtils), when a write failed: the items are then removed, so
    // no half log-in stays behind.
    static bool save(const std::string& appKey, const SinaAuthorization& authorization,
                     platform::ErrorRef* error = nullptr);
    // Removes the three items.
    static void remove(const std::string& appKey);
};

}  // namespace sns::clients::sina
