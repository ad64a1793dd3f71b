#include "src/common/http/HttpCacheDelegate.h"

#include "src/common/http/HttpRequest.h"

namespace common::http {

std::optional<HttpCacheDelegate::CachedResponse> HttpCacheDelegate::usableCachedResponseForRequest(HttpRequest& request,
                                                                                                   bool withData) {
    // Asks canUseCachedDataForRequest first and only then looks the response up by URL.
    if (!canUseCachedDataForRequest(request)) return std::nullopt;
    const std::optional<platform::net::Url> url = request.url();
    // A usable request without a URL gets an empty CachedResponse, not nullopt.
    if (!url) return CachedResponse{};
    return cachedResponseForURL(*url, withData);
}

}  // namespace common::http
