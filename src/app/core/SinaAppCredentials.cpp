/*
 * Resolves the application's microblog keys from settings, with built-in fallbacks, and wraps each
 * one as a Secret. It also builds engines configured from those keys. The stored token is looked
 * up under the current key. SinaAppEngine passes the callback address both to create() and again
 * to setRedirectURI().
 */
#include "src/app/core/SinaAppCredentials.h"

#include "src/app/core/BackendSettings.h"
#include "src/app/core/Endpoints.h"
#include "src/sns/clients/sina/SinaEngine.h"
#include "src/sns/clients/sina/SinaTokenStore.h"

namespace app::core {

namespace {

// Used only when settingValue answers nothing for the variable and default pair.
constexpr const char* kDefaultSinaAppKey = "7081562349";
constexpr const char* kDefaultSinaAppSecret = "f34861ee041eacef3c4401a79340eca9";
constexpr const char* kDefaultSinaReadAppKey = "5803917264";

platform::Secret sinaSetting(const char* env, const char* key, const char* fallback) {
    return platform::Secret(settingValue(env, key).value_or(fallback));
}

}  // namespace

platform::Secret SinaAppKey() { return sinaSetting(kSinaAppKeyEnv, kSinaAppKeyKey, kDefaultSinaAppKey); }

platform::Secret SinaAppSecret() { return sinaSetting(kSinaAppSecretEnv, kSinaAppSecretKey, kDefaultSinaAppSecret); }

platform::Secret SinaReadAppKey() {
    return sinaSetting(kSinaReadAppKeyEnv, kSinaReadAppKeyKey, kDefaultSinaReadAppKey);
}

std::optional<platform::Secret> SinaStoredAccessToken() {
    // The key is revealed only to name the token store, so a different key setting reads a
    // different store's token.
    return sns::clients::sina::SinaTokenStore::read(SinaAppKey().reveal()).accessToken;
}

std::shared_ptr<sns::clients::sina::SinaEngine> SinaAppEngine(
    const std::shared_ptr<platform::ui::UIViewController>& root, const platform::ObjectRef& delegate) {
    auto engine = sns::clients::sina::SinaEngine::create(SinaAppKey().reveal(), SinaAppSecret(), SinaApiBaseURL(),
                                                         endpoints::sinaRedirect());
    engine->setRootViewController(root);
    engine->setDelegate(delegate);
    engine->setRedirectURI(endpoints::sinaRedirect());
    engine->setIsUserExclusive(false);
    return engine;
}

}  // namespace app::core
