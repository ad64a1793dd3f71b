/*
 * Builds picture requests on the shared download cache and records each one weakly in a
 * process-wide list guarded by its own mutex. picturesStillLoading can then report the requests
 * still pending without keeping any of them alive.
 */
#include "src/common/ext/CachedPictureRequest.h"

#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/network/Url.h"
#include "src/common/ext/ThumbnailCache.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/http/HttpRequest.h"

namespace common::ext {

using common::http::HttpRequest;

namespace {

// Every picture request made, held weakly.
struct PictureRequests {
    platform::Mutex mutex;
    std::vector<std::weak_ptr<HttpRequest>> made GUARDED_BY(mutex);
};

PictureRequests& pictureRequests() {
    // The list is built on first use and never destroyed.
    static platform::NoDestructor<PictureRequests> requests;
    return *requests;
}

}  // namespace

std::string escapePictureAddress(std::string_view address) { return platform::net::addPercentEscapes(address); }

std::shared_ptr<HttpRequest> makeCachedPictureRequest(const std::optional<platform::net::Url>& url) {
    if (!url) return nullptr;
    const auto cache = common::http::HttpDownloadCache::sharedCache();
    auto request = HttpRequest::requestWithURL(url, cache, common::http::PreferCachedCopyCachePolicy);
    request->setCacheStoragePolicy(common::http::PermanentCacheStoragePolicy);
    // The download is written straight to the path the cache gives for storing this request's
    // response.
    request->setDownloadDestinationPath(cache->pathToStoreCachedResponseDataForRequest(*request));
    PictureRequests& requests = pictureRequests();
    platform::MutexLock lock(requests.mutex);
    // Expired entries are dropped on each new request, so the list holds little beyond requests
    // that are still alive.
    std::erase_if(requests.made, [](const std::weak_ptr<HttpRequest>& made) { return made.expired(); });
    requests.made.push_back(request);
    return request;
}

std::vector<std::string> picturesStillLoading() {
    std::vector<std::shared_ptr<HttpRequest>> alive;
    {
        PictureRequests& requests = pictureRequests();
        platform::MutexLock lock(requests.mutex);
        for (const auto& made : requests.made)
            if (auto request = made.lock()) alive.push_back(std::move(request));
    }
    // Asked outside the lock: a request answers under its own.
    std::vector<std::string> loading;
    for (const auto& request : alive)
        if (!request->isFinished() && !request->isCancelled())
            loading.push_back(request->url() ? request->url()->absoluteString() : std::string("(no address)"));
    // Pictures that came and are still being decoded for their rows.
    for (std::string& file : ThumbnailCache::shared()->loading()) loading.push_back(std::move(file));
    return loading;
}

}  // namespace common::ext
