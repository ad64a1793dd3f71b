#pragma once
// BUser: the viewer's account with the broadcaster. The record (uid, username, password digest
// as the backend's record holds it, email, ukey, display name), the current user kept in the
// registry G "USER" and in the key/value cache "USER" so that a login lasts across launches,
// and the login and registration calls (form POSTs to ApiBaseURL).
//
// Secrets: the password digest and the ukey are held as platform::Secret, so the printed form
// shows neither. The cached record never holds the password; it keeps the ukey, which report
// uploads need after a relaunch.
//
// Main thread only; blocks and the "NotifyLogin"/"NotifyLogout" notifications run there.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "src/common/http/HttpFormDataRequest.h"

namespace app::core {

inline constexpr const char* kNotifyLogin = "NotifyLogin";
inline constexpr const char* kNotifyLogout = "NotifyLogout";
inline constexpr const char* kUserCacheKey = "USER";

class BUser;
using BUserRef = std::shared_ptr<BUser>;

class BUser final : public platform::Object {
public:
    // Success of a login or registration: the user, or none and the backend's refusal.
    using ResultBlock = std::function<void(const BUserRef& user, const platform::ErrorRef& error)>;
    using FailureBlock = std::function<void(const platform::ErrorRef& error)>;

    static BUserRef create();
    // From a user record: each field from its key, text as is, a number as its decimal text;
    // null or any other type reads as absent. Null for a value that is not a dictionary.
    static BUserRef initWithDictionary(const platform::Value& record);

    // The record with "uid", "email", "username", "name", "password", "ukey", each when set.
    platform::DictRef dict() const;

    // The current user: G "USER", or else the cached record restored into G; null when nobody
    // is logged in (also when the cached text is not a JSON object).
    static BUserRef user();
    // NO for null. Otherwise caches the record without its password, puts the user in G, posts
    // "NotifyLogin" and answers YES.
    [[nodiscard]] static bool login(const BUserRef& user);
    // Forgets the user in the cache and in G; posts "NotifyLogout" when G held one.
    static void logout();

    // POST "username" and "password" (the 32-hex MD5 digest of the typed text) to
    // "<ApiBaseURL>/mod/member/login.php". Success gets (user, null) for a reply holding a
    // "user" object, else (null, error): domain and description the reply's "msg", or the
    // localized "Login fail", code 0. Failure gets the request's error.
    static common::http::HttpFormDataRequestRef loginWithUsername(const std::string& username,
                                                                  const platform::Secret& passwordDigest,
                                                                  ResultBlock success, FailureBlock failure);
    // As login with "username", "email" and "password" to ".../mod/member/register.php"; the
    // fallback text is "Signup fail".
    static common::http::HttpFormDataRequestRef registerWithUsername(const std::string& username,
                                                                     const std::string& email,
                                                                     const platform::Secret& passwordDigest,
                                                                     ResultBlock success, FailureBlock failure);

    std::optional<std::string> uid, username, email, name;
    std::optional<platform::Secret> password, ukey;

    std::string className() const override { return "BUser"; }
    // The record with password and ukey shown as "<redacted>".
    std::string description() const override;

private:
    platform::DictRef record(bool withPassword, bool revealSecrets) const;
};

}  // namespace app::core
