#pragma once
// The application's own keys at the microblog provider, as settings: the environment variable
// first (TVAPP_SINA_APP_KEY, TVAPP_SINA_APP_SECRET, TVAPP_SINA_READ_APP_KEY), then the user
// default ("SinaAppKey", "SinaAppSecret", "SinaReadAppKey"), then the built-in value. The key
// and secret make every engine and sign the writes; the read key names the application on the
// provider's timeline reads. All are handed out as secrets, never logged.
//
// SinaStoredAccessToken: the token the microblog calls send, from the engine's keychain items.
// SinaAppEngine: the engine as every creator configures it (the detail screens, the account
// binding cell, the compose screen): these keys, the provider address setting
// (SinaApiBaseURL), the shared backend's callback as redirect address, not user-exclusive.
#include <memory>
#include <optional>

#include "platform/foundation/Object.h"
#include "platform/foundation/Secret.h"

namespace platform::ui {
class UIViewController;
}
namespace sns::clients::sina {
class SinaEngine;
}

namespace app::core {

inline constexpr const char* kSinaAppKeyKey = "SinaAppKey";
inline constexpr const char* kSinaAppSecretKey = "SinaAppSecret";
inline constexpr const char* kSinaReadAppKeyKey = "SinaReadAppKey";
inline constexpr const char* kSinaAppKeyEnv = "TVAPP_SINA_APP_KEY";
inline constexpr const char* kSinaAppSecretEnv = "TVAPP_SINA_APP_SECRET";
inline constexpr const char* kSinaReadAppKeyEnv = "TVAPP_SINA_READ_APP_KEY";

platform::Secret SinaAppKey();
platform::Secret SinaAppSecret();
platform::Secret SinaReadAppKey();

// The access token an engine of the application's key keeps in the keychain; none when no
// one is logged in.
std::optional<platform::Secret> SinaStoredAccessToken();

// A new engine with the application's settings, presenting on `root`, telling `delegate`
// (either may be null).
std::shared_ptr<sns::clients::sina::SinaEngine> SinaAppEngine(
    const std::shared_ptr<platform::ui::UIViewController>& root, const platform::ObjectRef& delegate);

}  // namespace app::core
