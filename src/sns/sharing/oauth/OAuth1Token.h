#pragma once
// A request or access token: key, secret and session handle. Absent fields are nil.
//
// The stored form keeps key and secret as keychain items (KeychainStore, service
// "OAuth1Token", accounts "OAUTH_<prefix>_<provider>_KEY" and "..._SECRET"), never in the
// user defaults, where a token secret would lie in the clear.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Secret.h"

namespace sns::sharing::oauth {

class OAuth1Token;
using OAuth1TokenRef = std::shared_ptr<OAuth1Token>;

inline constexpr const char* kOAuth1TokenKeychainService = "OAuth1Token";

class OAuth1Token {
public:
    // Key, secret and session handle all the empty text.
    OAuth1Token();
    // No session handle.
    OAuth1Token(std::string key, const platform::Secret& secret);
    static OAuth1TokenRef create() { return std::make_shared<OAuth1Token>(); }
    static OAuth1TokenRef create(std::string key, const platform::Secret& secret) {
        return std::make_shared<OAuth1Token>(std::move(key), secret);
    }
    // From a form-encoded reply: "oauth_token", "oauth_token_secret", "oauth_session_handle";
    // other names are ignored and fields not named stay nil, as does a field that is not
    // credential text (platform/security/CredentialText.h: a few KB of UTF-8, no NUL).
    static OAuth1TokenRef createWithHTTPResponseBody(std::string_view body);
    // The stored token; null unless both key and secret are stored.
    static OAuth1TokenRef createWithUserDefaultsUsingServiceProviderName(std::string_view provider,
                                                                         std::string_view prefix);
    // Stores key and secret; false when either could not be stored (or is nil).
    bool storeInUserDefaultsWithServiceProviderName(std::string_view provider, std::string_view prefix) const;

    const std::optional<std::string>& key() const { return key_; }
    void setKey(std::optional<std::string> key) { key_ = std::move(key); }
    const std::optional<platform::Secret>& secret() const { return secret_; }
    void setSecret(std::optional<platform::Secret> secret) { secret_ = std::move(secret); }
    const std::optional<std::string>& sessionHandle() const { return sessionHandle_; }
    void setSessionHandle(std::optional<std::string> handle) { sessionHandle_ = std::move(handle); }

private:
    struct Unset {};
    explicit OAuth1Token(Unset) {}

    std::optional<std::string> key_;
    std::optional<platform::Secret> secret_;
    std::optional<std::string> sessionHandle_;
};

}  // namespace sns::sharing::oauth
