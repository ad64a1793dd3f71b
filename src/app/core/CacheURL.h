#pragma once
// Private-scheme addresses that carry an http address inside them: "scheme://" followed by the
// unpadded web-safe Base64 of the address's UTF-8 bytes. "cache-image" addresses are served to
// web views from the download cache (CacheURLProtocol); "image" and "video" ones tell a screen
// to open the picture viewer or the player.
#include <optional>
#include <string>
#include <string_view>

#include "platform/network/Url.h"

namespace app::core::cacheurl {

inline constexpr const char* kCacheImageScheme = "cache-image";

std::string URLStringWithScheme(std::string_view scheme, std::string_view urlString);
std::string cacheImageURLString(std::string_view urlString);
std::optional<platform::net::Url> cacheImageURLWithString(std::string_view urlString);
std::optional<platform::net::Url> imageURLWithString(std::string_view urlString);
std::optional<platform::net::Url> videoURLWithString(std::string_view urlString);
std::string imageScheme();
std::string videoScheme();

// Whether the URL's text begins with "cache-image://" ("image://", "video://"); false for none.
bool isCacheImageURL(const std::optional<platform::net::Url>& url);
bool isImageURL(const platform::net::Url& url);
bool isVideoURL(const platform::net::Url& url);

// The http address carried in the host part, with every "&amp;" turned into "&"; absent when the
// host is not Base64 of UTF-8 text.
std::optional<std::string> httpURLString(const platform::net::Url& url);

}  // namespace app::core::cacheurl
