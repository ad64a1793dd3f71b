#pragma once
// The application's own Sina Weibo app key and secret, as settings: the environment variable
// first (TVAPP_SINA_APP_KEY, TVAPP_SINA_APP_SECRET), then the user default ("SinaAppKey",
// "SinaAppSecret"), then the built-in value. Both are handed out as secrets, never logged.
#include "platform/foundation/Secret.h"

namespace app::media {

inline constexpr const char* kSinaAppKeyKey = "SinaAppKey";
inline constexpr const char* kSinaAppSecretKey = "SinaAppSecret";
inline constexpr const char* kSinaAppKeyEnv = "TVAPP_SINA_APP_KEY";
inline constexpr const char* kSinaAppSecretEnv = "TVAPP_SINA_APP_SECRET";

platform::Secret SinaAppKey();
platform::Secret SinaAppSecret();

}  // namespace app::media
