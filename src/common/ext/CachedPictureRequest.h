#pragma once
// The request both image views load a picture with: through the shared download cache,
// preferring a cached copy, stored permanently, its body written straight into the cache's
// file for the address. Addresses are escaped once: characters that cannot stand in a URL are
// escaped, a valid "%XX" stays as it is.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {
class Url;
}
namespace common::http {
class HttpRequest;
}

namespace common::ext {

// The address with what cannot stand in a URL percent-escaped (UTF-8); escapes already there
// are kept.
std::string escapePictureAddress(std::string_view address);
// A new, unstarted request; null for an absent URL.
std::shared_ptr<common::http::HttpRequest> makeCachedPictureRequest(const std::optional<platform::net::Url>& url);

}  // namespace common::ext
