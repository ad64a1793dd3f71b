#pragma once
// The base addresses every backend call is built on. Each is a setting: the environment
// variable first (TVAPP_API_BASE_URL, TVAPP_SNS_API_BASE_URL), then the user default of the same
// name as the constant ("ApiBaseURL", "SnsApiBaseURL"), then the built-in address. A value that
// is not an http or https address with a host is ignored (logged); a trailing "/" is dropped.
#include <functional>
#include <optional>
#include <string>

namespace app::core {

inline constexpr const char* kDefaultApiBaseURL = "http://127.0.0.1:8080/tarn/api2";
inline constexpr const char* kApiBaseURLKey = "ApiBaseURL";
inline constexpr const char* kSnsApiBaseURLKey = "SnsApiBaseURL";
inline constexpr const char* kApiBaseURLEnv = "TVAPP_API_BASE_URL";
inline constexpr const char* kSnsApiBaseURLEnv = "TVAPP_SNS_API_BASE_URL";

// The main backend.
std::string ApiBaseURL();
// The maker's shared backend (device registration, microblog callbacks).
std::string SnsApiBaseURL();

// The two outside location services, read the same way (TVAPP_IP_LOCATION_URL or the user
// default "IpLocationURL"; TVAPP_GEOCODING_URL or "GeocodingURL"). By default they point at
// the fixture backend's stand-ins for them.
inline constexpr const char* kDefaultIpLocationURL = "http://127.0.0.1:8080/iplookup/iplookup.php";
inline constexpr const char* kDefaultGeocodingURL = "http://127.0.0.1:8080/maps/geo";
inline constexpr const char* kIpLocationURLKey = "IpLocationURL";
inline constexpr const char* kGeocodingURLKey = "GeocodingURL";
inline constexpr const char* kIpLocationURLEnv = "TVAPP_IP_LOCATION_URL";
inline constexpr const char* kGeocodingURLEnv = "TVAPP_GEOCODING_URL";

// The IP-location service's lookup address.
std::string IpLocationURL();
// The geocoding service's address (forward and reverse).
std::string GeocodingURL();

// The microblog provider's API address (its OAuth pages and REST calls), read the same way
// (TVAPP_SINA_API_BASE_URL or the user default "SinaApiBaseURL"); by default the fixture
// backend's stand-in for it. The application hands it to the provider client.
inline constexpr const char* kDefaultSinaApiBaseURL = "http://127.0.0.1:8080/sina";
inline constexpr const char* kSinaApiBaseURLKey = "SinaApiBaseURL";
inline constexpr const char* kSinaApiBaseURLEnv = "TVAPP_SINA_API_BASE_URL";
std::string SinaApiBaseURL();

// A setting read the way every setting of the application is: the environment variable when it
// is set and accepted, else the user default `key` when it is set and accepted, else none.
// `accept` may rewrite a value, or answer none to pass over it (`source` names where it came from).
using SettingFilter = std::function<std::optional<std::string>(std::string value, const char* source)>;
std::optional<std::string> settingValue(const char* env, const char* key, const SettingFilter& accept = {});

}  // namespace app::core
