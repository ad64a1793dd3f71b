/*
 * Serves cache-image requests: the registered class object forwards the static checks and
 * construction to CacheURLProtocol, and each instance decodes its wrapped address, answers from
 * the shared download cache when it can, and otherwise starts one network load with itself as
 * delegate. Data, finish and failure from that load go straight to the loading client; stopping or
 * destroying the instance cancels it.
 */
#include "src/app/core/CacheURLProtocol.h"

#include "src/app/core/AsyncLoader.h"
#include "src/app/core/CacheURL.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/http/HttpRequestError.h"

namespace app::core {

using common::http::HttpDownloadCache;
using common::http::HttpRequest;
using platform::net::Url;

namespace {

class CacheURLProtocolClass : public platform::net::UrlProtocolClass {
public:
    std::string name() const override { return "CacheURLProtocol"; }
    bool canInitWithRequest(const Url& request) const override { return CacheURLProtocol::canInitWithRequest(request); }
    Url canonicalRequestForRequest(const Url& request) const override {
        return CacheURLProtocol::canonicalRequestForRequest(request);
    }
    std::shared_ptr<platform::net::UrlProtocol> create(
        const Url& request, std::shared_ptr<platform::net::UrlProtocolClient> client) const override {
        return CacheURLProtocol::create(request, std::move(client));
    }
};

}  // namespace

std::shared_ptr<platform::net::UrlProtocolClass> CacheURLProtocol::protocolClass() {
    // One class object for the process, built on first use and handed to every caller.
    static const auto cls = std::make_shared<CacheURLProtocolClass>();
    return cls;
}

bool CacheURLProtocol::canInitWithRequest(const Url& request) {
    return request.scheme() == std::optional<std::string>(cacheurl::kCacheImageScheme);
}

Url CacheURLProtocol::canonicalRequestForRequest(const Url& request) { return request; }

std::shared_ptr<CacheURLProtocol> CacheURLProtocol::create(const Url& request,
                                                           std::shared_ptr<platform::net::UrlProtocolClient> client) {
    // Uses new rather than make_shared because the constructor is private.
    return std::shared_ptr<CacheURLProtocol>(new CacheURLProtocol(request, std::move(client)));
}

// Cancels any load still running when the instance goes away.
CacheURLProtocol::~CacheURLProtocol() { cancelRequest(); }

void CacheURLProtocol::startLoading() {
    auto address = cacheurl::httpURLString(request());
    auto url = address ? Url::parse(*address) : std::nullopt;
    // An address that does not decode or parse fails at once with the unable-to-create-request
    // error; no load is attempted.
    if (!url) {
        using common::http::HttpRequestError;
        reportFailure(HttpRequestError::make(common::http::UnableToCreateRequestErrorType,
                                             HttpRequestError::kUnableToCreateRequest));
        return;
    }
    auto cache = HttpDownloadCache::sharedCache();
    if (auto body = cache->cachedResponseDataForURL(*url)) {
        // A cached body is handed over in one piece and finished immediately.
        reportData(*body);
        reportFinished();
        return;
    }
    cacheRequest_ = AsyncLoader::prepareCachedPicture(*url, shared_from_this());
    cacheRequest_->startAsynchronous();
}

void CacheURLProtocol::stopLoading() {
    markStopped();
    cancelRequest();
}

void CacheURLProtocol::cancelRequest() {
    if (!cacheRequest_) return;
    // Delegates are cleared as part of the cancel and the reference dropped, so a second call
    // returns early.
    cacheRequest_->clearDelegatesAndCancel();
    cacheRequest_.reset();
}

void CacheURLProtocol::requestDidReceiveData(HttpRequest&, const std::string& data) { reportData(data); }

void CacheURLProtocol::requestFinished(HttpRequest&) { reportFinished(); }

void CacheURLProtocol::requestFailed(HttpRequest& request) { reportFailure(request.error()); }

}  // namespace app::core
