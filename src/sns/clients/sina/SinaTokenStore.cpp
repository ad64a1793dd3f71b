/*
 * Keeps a SinaAuthorization as three keychain items under a service name built from the app key.
 * read assembles whatever items exist, save writes them in order and removes all three when any
 * write fails, and remove deletes them whatever their state.
 */
#include "src/sns/clients/sina/SinaTokenStore.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "src/sns/clients/sina/KeychainUtils.h"

namespace sns::clients::sina {

std::string SinaTokenStore::urlSchemeString(const std::string& appKey) { return "SINA_" + appKey; }

std::string SinaTokenStore::serviceName(const std::string& appKey) {
    return urlSchemeString(appKey) + "_WeiBoServiceName";
}

SinaAuthorization SinaTokenStore::read(const std::string& appKey) {
    const std::string service = serviceName(appKey);
    SinaAuthorization out;
    // A missing item leaves the id empty, and only its revealed text is kept.
    if (auto id = KeychainUtils::getPasswordForUsername(kSinaUserIDAccount, service)) out.userID = id->reveal();
    out.accessToken = KeychainUtils::getPasswordForUsername(kSinaAccessTokenAccount, service);
    if (auto expiry = KeychainUtils::getPasswordForUsername(kSinaExpireTimeAccount, service))
        out.expireTime = platform::Value(expiry->reveal()).doubleValue();
    return out;
}

bool SinaTokenStore::save(const std::string& appKey, const SinaAuthorization& authorization,
                          platform::ErrorRef* errorOut) {
    const std::string service = serviceName(appKey);
    // An absent user id is passed on as nothing instead of as an empty secret.
    const std::optional<platform::Secret> userID =
        authorization.userID ? std::optional<platform::Secret>(platform::Secret(*authorization.userID)) : std::nullopt;
    const platform::Secret expiry(platform::fmt("%lf", authorization.expireTime));
    platform::ErrorRef error;
    // The && chain stops at the first failed write, so later items are not written and `error`
    // holds that write's error.
    const bool saved =
        KeychainUtils::storeUsername(kSinaUserIDAccount, userID, service, true, &error) &&
        KeychainUtils::storeUsername(kSinaAccessTokenAccount, authorization.accessToken, service, true, &error) &&
        KeychainUtils::storeUsername(kSinaExpireTimeAccount, expiry, service, true, &error);
    if (saved) return true;
    if (errorOut) *errorOut = error;
    // Only the error code is logged, never the token.
    platform::logf("SinaTokenStore: storing the authorization failed (%ld); nothing kept", error ? error->code() : 0L);
    // Clears the items the earlier writes did store, along with any older ones.
    remove(appKey);
    return false;
}

void SinaTokenStore::remove(const std::string& appKey) {
    const std::string service = serviceName(appKey);
    for (const char* account : {kSinaUserIDAccount, kSinaAccessTokenAccount, kSinaExpireTimeAccount})
        KeychainUtils::deleteItemForUsername(account, service);
}

}  // namespace sns::clients::sina
