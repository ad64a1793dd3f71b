#include "src/common/ext/CachedPictureRequest.h"

#include "platform/network/Url.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/http/HttpRequest.h"

namespace common::ext {

using common::http::HttpRequest;

std::string escapePictureAddress(std::string_view address) { return platform::net::addPercentEscapes(address); }

std::shared_ptr<HttpRequest> makeCachedPictureRequest(const std::optional<platform::net::Url>& url) {
    if (!url) return nullptr;
    const auto cache = common::http::HttpDownloadCache::sharedCache();
    auto request = HttpRequest::requestWithURL(url, cache, common::http::PreferCachedCopyCachePolicy);
    request->setCacheStoragePolicy(common::http::PermanentCacheStoragePolicy);
    request->setDownloadDestinationPath(cache->pathToStoreCachedResponseDataForRequest(*request));
    return request;
}

}  // namespace common::ext
