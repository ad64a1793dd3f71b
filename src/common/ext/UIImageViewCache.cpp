/*
 * Keeps a process-wide map from each image view to its one in-flight download and drives it.
 * setImageURL drops the view's previous load, then starts a request through the shared download
 * cache that writes to the cache's own file path, and records it. The completion and failure
 * callbacks hold only weak references and act only while their request is still the one recorded
 * for the view. An entry leaves the map when its load finishes or fails, when it is replaced, or
 * when a later drop finds its view gone.
 */
#include "src/common/ext/UIImageViewCache.h"

#include <map>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/network/Url.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/http/HttpRequest.h"

namespace common::ext {

using namespace platform::ui;
using common::http::HttpRequest;
using common::http::HttpRequestRef;

namespace {

// The view is held weakly so the map never keeps a view alive; the request is held strongly until
// its entry is erased.
struct ImageViewCacheLoad {
    std::weak_ptr<UIImageView> view;
    HttpRequestRef request;
};

// The load in flight for each view, keyed by the view's address; touched on the main thread
// only, so it takes no lock.
std::map<const UIImageView*, ImageViewCacheLoad>& imageViewCacheLoads() {
    // NoDestructor keeps the map from being destroyed at exit.
    static platform::NoDestructor<std::map<const UIImageView*, ImageViewCacheLoad>> loads;
    return *loads;
}

// Cancels and forgets the view's load, and forgets loads whose view is gone.
void imageViewCacheDrop(const UIImageView* view) {
    auto& loads = imageViewCacheLoads();
    for (auto it = loads.begin(); it != loads.end();) {
        // Entries whose view has been freed are cancelled and erased here too, since no callback
        // can remove them once the view is gone.
        const bool gone = it->second.view.expired();
        if (it->first == view || gone) {
            it->second.request->clearDelegatesAndCancel();
            it = loads.erase(it);
        } else {
            ++it;
        }
    }
}

bool imageViewCacheIsCurrent(const UIImageView* view, const HttpRequest* request) {
    auto& loads = imageViewCacheLoads();
    const auto it = loads.find(view);
    // Comparing the request pointer, not just whether an entry exists, keeps a replaced request's
    // callback away from the view's newer load.
    return it != loads.end() && it->second.request.get() == request;
}

void imageViewCacheFinished(const std::weak_ptr<UIImageView>& weakView, const std::weak_ptr<HttpRequest>& weakRequest) {
    const HttpRequestRef request = weakRequest.lock();
    // With the request gone there is no destination path to read, so nothing happens.
    if (!request) return;
    const std::optional<std::string> path = request->downloadDestinationPath();
    platform::logf("[DEBUG] %@", platform::format("setImageURL:%@", {platform::Value(path ? path->c_str() : nullptr)}));
    const std::shared_ptr<UIImageView> view = weakView.lock();
    if (!view || !imageViewCacheIsCurrent(view.get(), request.get())) return;
    // The entry is erased before the image is set. The picture is read from the file the download
    // was written to.
    imageViewCacheLoads().erase(view.get());
    if (path) view->setImage(UIImage::imageWithContentsOfFile(*path));
}

void imageViewCacheFailed(const std::weak_ptr<UIImageView>& weakView, const std::weak_ptr<HttpRequest>& weakRequest) {
    const std::shared_ptr<UIImageView> view = weakView.lock();
    const HttpRequestRef request = weakRequest.lock();
    // Failure only forgets the entry; the view's current image is left in place.
    if (view && request && imageViewCacheIsCurrent(view.get(), request.get())) imageViewCacheLoads().erase(view.get());
}

}  // namespace

void setImageURL(const std::shared_ptr<UIImageView>& view, std::optional<std::string_view> url) {
    if (!view) return;
    // Dropping first means even a missing or unparsable address cancels the previous load.
    imageViewCacheDrop(view.get());
    std::optional<platform::net::Url> address = url ? platform::net::Url::parse(*url) : std::nullopt;
    if (!address) return;
    const auto cache = common::http::HttpDownloadCache::sharedCache();
    const HttpRequestRef request =
        HttpRequest::requestWithURL(std::move(address), cache, common::http::PreferCachedCopyCachePolicy);
    request->setCacheStoragePolicy(common::http::PermanentCacheStoragePolicy);
    // The download goes to the path the cache gives for this request, which is the same file the
    // completion reads.
    request->setDownloadDestinationPath(cache->pathToStoreCachedResponseDataForRequest(*request));
    const std::weak_ptr<UIImageView> weakView = view;
    const std::weak_ptr<HttpRequest> weakRequest = request;
    // Callbacks capture weak pointers, so the request holds neither the view nor itself.
    request->setCompletionBlock([weakView, weakRequest] { imageViewCacheFinished(weakView, weakRequest); });
    request->setFailedBlock([weakView, weakRequest] { imageViewCacheFailed(weakView, weakRequest); });
    // Recorded before starting, so the entry already exists when any callback checks it.
    imageViewCacheLoads()[view.get()] = ImageViewCacheLoad{weakView, request};
    request->startAsynchronous();
}

}  // namespace common::ext
