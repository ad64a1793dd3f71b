/*
 * Builds tokens from a form-encoded reply or from keychain items, and stores key and secret back
 * as two keychain items under one service. Parsed fields pass a credential-text check, and a
 * keychain read needs both items to be present.
 */
#include "src/sns/sharing/oauth/OAuth1Token.h"

#include "platform/foundation/Format.h"
#include "platform/security/CredentialText.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"
#include "src/sns/sharing/plumbing/KeychainStore.h"

namespace sns::sharing::oauth {

namespace {

// Example: provider "X" and prefix "P" give "OAUTH_P_X_KEY"; secretAccount differs only in its
// ending.
std::string keyAccount(std::string_view provider, std::string_view prefix) {
    return platform::fmt("OAUTH_%@_%@_KEY", std::string(prefix), std::string(provider));
}

std::string secretAccount(std::string_view provider, std::string_view prefix) {
    return platform::fmt("OAUTH_%@_%@_SECRET", std::string(prefix), std::string(provider));
}

}  // namespace

OAuth1Token::OAuth1Token() : key_(std::string()), secret_(platform::Secret()), sessionHandle_(std::string()) {}

OAuth1Token::OAuth1Token(std::string key, const platform::Secret& secret) : key_(std::move(key)), secret_(secret) {}

OAuth1TokenRef OAuth1Token::createWithHTTPResponseBody(std::string_view body) {
    // The Unset constructor leaves every field nil, unlike the public one that sets empty texts,
    // so names missing from the body stay nil.
    OAuth1TokenRef token(new OAuth1Token(Unset{}));
    for (OAuth1RequestParameter& p : decodedFormParameters(body)) {
        if (p.name() == "oauth_token") {
            // A value that fails the credential check makes the key nil.
            token->key_ = platform::security::credentialText(p.value(), p.name());
        } else if (p.name() == "oauth_token_secret") {
            if (auto secret = platform::security::credentialText(p.value(), p.name()))
                token->secret_ = platform::Secret(std::move(*secret));
        } else if (p.name() == "oauth_session_handle") {
            token->sessionHandle_ = platform::security::credentialText(p.value(), p.name());
        }
    }
    return token;
}

OAuth1TokenRef OAuth1Token::createWithUserDefaultsUsingServiceProviderName(std::string_view provider,
                                                                           std::string_view prefix) {
    auto key = KeychainStore::passwordDataForService(kOAuth1TokenKeychainService, keyAccount(provider, prefix));
    auto secret = KeychainStore::passwordDataForService(kOAuth1TokenKeychainService, secretAccount(provider, prefix));
    // A missing item or a failed read gives null rather than half a token.
    if (!key || !secret) return nullptr;
    return create(key->reveal(), *secret);
}

bool OAuth1Token::storeInUserDefaultsWithServiceProviderName(std::string_view provider, std::string_view prefix) const {
    const std::optional<platform::Secret> key = key_ ? std::optional(platform::Secret(*key_)) : std::nullopt;
    // Both stores run before their results are combined, so a failed key store still writes the
    // secret. A nil key or secret fails as a missing argument.
    const bool keyStored =
        KeychainStore::setPasswordData(key, kOAuth1TokenKeychainService, keyAccount(provider, prefix));
    const bool secretStored =
        KeychainStore::setPasswordData(secret_, kOAuth1TokenKeychainService, secretAccount(provider, prefix));
    return keyStored && secretStored;
}

}  // namespace sns::sharing::oauth
