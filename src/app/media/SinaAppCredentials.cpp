/*
 * Supplies the Sina app key and secret, each wrapped as platform::Secret. Each is looked up
 * through core::settingValue by its environment name and user-default key, with a built-in value
 * as the fallback.
 */
#include "src/app/media/SinaAppCredentials.h"

#include "src/app/core/BackendSettings.h"

namespace app::media {

namespace {

constexpr const char* kDefaultSinaAppKey = "7081562349";
constexpr const char* kDefaultSinaAppSecret = "f34861ee041eacef3c4401a79340eca9";

platform::Secret setting(const char* env, const char* key, const char* fallback) {
    // value_or means the fallback is taken only when the setting returns nothing; any value it
    // does return wins.
    return platform::Secret(core::settingValue(env, key).value_or(fallback));
}

}  // namespace

platform::Secret SinaAppKey() { return setting(kSinaAppKeyEnv, kSinaAppKeyKey, kDefaultSinaAppKey); }

platform::Secret SinaAppSecret() { return setting(kSinaAppSecretEnv, kSinaAppSecretKey, kDefaultSinaAppSecret); }

}  // namespace app::media
