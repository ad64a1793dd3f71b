#pragma once
// The request both image views load a picture with: through the shared download cache,
// preferring a cached copy, stored permanently, its body written straight into the cache's
// file for the address. Addresses are escaped once: characters that cannot stand in a URL are
// escaped, a valid "%XX" stays as it is.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The addresses of the pictures asked for that have not come yet: requests made above that
// are alive, neither finished nor cancelled, then the files the shared thumbnail cache is still
// decoding. For the programs that picture the screens, which wait for them (a finished request's
// answer reaches its view on the main run loop's next turn). Main thread.
std::vector<std::string> picturesStillLoading();

}  // namespace common::ext
