#include "src/app/media/SinaAppCredentials.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/foundation/UserDefaults.h"

namespace app::media {

namespace {

constexpr const char* kDefaultSinaAppKey = "7081562349";
constexpr const char* kDefaultSinaAppSecret = "f3d81b6e0a9c4275e8b1d6c0f4a93e57";

platform::Secret setting(const char* env, const char* key, const char* fallback) {
    if (const char* value = std::getenv(env); value && *value) return platform::Secret(value);
    if (auto stored = platform::UserDefaults::standardUserDefaults()->stringForKey(key); stored && !stored->empty())
        return platform::Secret(*stored);
    return platform::Secret(fallback);
}

}  // namespace

platform::Secret SinaAppKey() { return setting(kSinaAppKeyEnv, kSinaAppKeyKey, kDefaultSinaAppKey); }

platform::Secret SinaAppSecret() { return setting(kSinaAppSecretEnv, kSinaAppSecretKey, kDefaultSinaAppSecret); }

}  // namespace app::media
