/*
 * Resolves each backend base address from the environment, then the user defaults, then a built-in
 * address, passing each candidate through a filter that trims trailing slashes and requires an
 * http address with a non-empty host.
 */
#include "src/app/core/BackendSettings.h"

#include <cstdlib>
#include <optional>

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/Url.h"
#include "src/common/utils/Functions.h"

namespace app::core {

namespace {

std::optional<std::string> usableBase(std::string text, const char* source) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    auto url = common::utils::isHttpUrl(text) ? platform::net::Url::parse(text) : std::nullopt;
    if (url && url->host() && !url->host()->empty()) return text;
    platform::logf("[Settings] ignoring %@: not an http address", source);
    return std::nullopt;
}

// The fallback is returned unfiltered, so the built-in address is never checked or trimmed.
std::string baseAddress(const char* env, const char* key, const char* fallback = kDefaultApiBaseURL) {
    return settingValue(env, key, &usableBase).value_or(fallback);
}

}  // namespace

std::optional<std::string> settingValue(const char* env, const char* key, const SettingFilter& accept) {
    const auto take = [&](std::string value, const char* source) -> std::optional<std::string> {
        return accept ? accept(std::move(value), source) : std::optional<std::string>(std::move(value));
    };
    if (const char* value = std::getenv(env); value && *value)
        if (auto taken = take(value, env)) return taken;
    if (auto stored = platform::UserDefaults::standardUserDefaults()->stringForKey(key); stored && !stored->empty())
        if (auto taken = take(*stored, key)) return taken;
    return std::nullopt;
}

std::string ApiBaseURL() { return baseAddress(kApiBaseURLEnv, kApiBaseURLKey); }

std::string SnsApiBaseURL() { return baseAddress(kSnsApiBaseURLEnv, kSnsApiBaseURLKey); }

std::string IpLocationURL() { return baseAddress(kIpLocationURLEnv, kIpLocationURLKey, kDefaultIpLocationURL); }

std::string SinaApiBaseURL() { return baseAddress(kSinaApiBaseURLEnv, kSinaApiBaseURLKey, kDefaultSinaApiBaseURL); }

std::string GeocodingURL() { return baseAddress(kGeocodingURLEnv, kGeocodingURLKey, kDefaultGeocodingURL); }

}  // namespace app::core
