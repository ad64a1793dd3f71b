/*
 * Wraps an http address in a private scheme by web-safe Base64 encoding it as the host, and
 * unwraps it by decoding that host. Scheme tests are plain prefix checks on the URL's absolute
 * text, so they are case-sensitive.
 */
#include "src/app/core/CacheURL.h"

#include "platform/foundation/Format.h"
#include "src/common/utils/Base64Codec.h"

namespace app::core::cacheurl {

using platform::net::Url;

namespace {

constexpr const char* kImageScheme = "image";
constexpr const char* kVideoScheme = "video";

bool hasSchemePrefix(const Url& url, std::string_view scheme) {
    return url.absoluteString().rfind(platform::fmt("%@://", scheme), 0) == 0;
}

// Every "&amp;" becomes "&" (one pass: "&amp;amp;" gives "&amp;").
void unescapeAmpersands(std::string& text) {
    for (size_t at = text.find("&amp;"); at != std::string::npos; at = text.find("&amp;", at + 1))
        text.replace(at, 5, "&");
}

}  // namespace

std::string URLStringWithScheme(std::string_view scheme, std::string_view urlString) {
    return platform::fmt("%@://%@", scheme,
                         common::utils::Base64Codec::stringByWebSafeEncodeString(urlString).value_or(""));
}

std::string cacheImageURLString(std::string_view urlString) {
    return URLStringWithScheme(kCacheImageScheme, urlString);
}

std::optional<Url> cacheImageURLWithString(std::string_view urlString) {
    return Url::parse(cacheImageURLString(urlString));
}

std::optional<Url> imageURLWithString(std::string_view urlString) {
    return Url::parse(URLStringWithScheme(kImageScheme, urlString));
}

std::optional<Url> videoURLWithString(std::string_view urlString) {
    return Url::parse(URLStringWithScheme(kVideoScheme, urlString));
}

std::string imageScheme() { return kImageScheme; }
std::string videoScheme() { return kVideoScheme; }

bool isCacheImageURL(const std::optional<Url>& url) { return url && hasSchemePrefix(*url, kCacheImageScheme); }
bool isImageURL(const Url& url) { return hasSchemePrefix(url, kImageScheme); }
bool isVideoURL(const Url& url) { return hasSchemePrefix(url, kVideoScheme); }

std::optional<std::string> httpURLString(const Url& url) {
    // Reads the host in its encoded form, where the Base64 text sits; no host, or text that does
    // not decode, gives none.
    const std::optional<std::string>& host = url.encodedHost();
    if (!host) return std::nullopt;
    auto text = common::utils::Base64Codec::stringByWebSafeDecodeString(*host);
    if (!text) return std::nullopt;
    unescapeAmpersands(*text);
    return text;
}

}  // namespace app::core::cacheurl
