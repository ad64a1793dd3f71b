#pragma once
// The download cache as a request sees it, and the bits of a request's cache policy.
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/network/Url.h"

namespace common::http {

class HttpRequest;

// DownloadCachePolicy: the bit set carried in a request's cachePolicy.
enum DownloadCachePolicy : int {
    UseDefaultCachePolicy = 0,
    SkipCacheReadCachePolicy = 1,
    SkipCacheWriteCachePolicy = 2,
    RevalidateWhenStaleCachePolicy = 4,
    AlwaysRevalidateCachePolicy = 8,
    PreferCachedCopyCachePolicy = 16,
    CacheOnlyNoLoadCachePolicy = 32,
    FallBackToCacheOnFailureCachePolicy = 64,
};

// CacheStoragePolicy: 0 the session store, any other value the permanent store.
enum CacheStoragePolicy : int {
    SessionCacheStoragePolicy = 0,
    PermanentCacheStoragePolicy = 1,
};

// maxAge is in seconds; 0 lets the response decide. Dates are seconds since 1970.
class HttpCacheDelegate : public platform::Object {
public:
    virtual int defaultCachePolicy() = 0;
    virtual std::optional<double> expiryDateForRequest(HttpRequest& request, double maxAge) = 0;
    virtual void updateExpiryForRequest(HttpRequest& request, double maxAge) = 0;
    virtual bool canUseCachedDataForRequest(HttpRequest& request) = 0;
    virtual void removeCachedDataForRequest(HttpRequest& request) = 0;
    virtual bool isCachedDataCurrentForRequest(HttpRequest& request) = 0;
    virtual void storeResponseForRequest(HttpRequest& request, double maxAge) = 0;
    virtual void removeCachedDataForURL(const platform::net::Url& url) = 0;
    // Null when nothing is stored.
    virtual platform::DictRef cachedResponseHeadersForURL(const platform::net::Url& url) = 0;
    virtual std::optional<std::string> cachedResponseDataForURL(const platform::net::Url& url) = 0;
    virtual std::optional<std::string> pathToCachedResponseDataForURL(const platform::net::Url& url) = 0;
    virtual std::optional<std::string> pathToCachedResponseHeadersForURL(const platform::net::Url& url) = 0;
    virtual std::optional<std::string> pathToStoreCachedResponseHeadersForRequest(HttpRequest& request) = 0;
    virtual std::optional<std::string> pathToStoreCachedResponseDataForRequest(HttpRequest& request) = 0;
    virtual void clearCachedResponsesForStoragePolicy(int storagePolicy) = 0;

    // A stored response as a request takes it: the headers, the path of the body and, when
    // withData, the body's bytes (empty members for what is not stored). The default asks the
    // three calls above; a cache may answer all in one look-up.
    struct CachedResponse {
        platform::DictRef headers;
        std::optional<std::string> dataPath;
        std::optional<std::string> data;
    };
    virtual CachedResponse cachedResponseForURL(const platform::net::Url& url, bool withData) {
        CachedResponse r{cachedResponseHeadersForURL(url), pathToCachedResponseDataForURL(url), std::nullopt};
        if (withData && r.headers && r.dataPath) r.data = cachedResponseDataForURL(url);
        return r;
    }
    // Whether the stored response may answer `request` now (canUseCachedDataForRequest) and,
    // when it may, that response as cachedResponseForURL gives it for the request's URL; empty
    // when it may not. The default asks the two calls in turn; a cache may answer both in one
    // look-up, so that a copy that goes in between is never answered as usable.
    virtual std::optional<CachedResponse> usableCachedResponseForRequest(HttpRequest& request, bool withData);

    // Downloads written straight into one of the cache's body files. A new empty file beside
    // the request's downloadDestinationPath for the request to put its body in instead, or
    // empty when that path is no file of this cache.
    virtual std::optional<std::string> temporaryPathForDownloadDestination(HttpRequest&) { return std::nullopt; }
    // Called exactly once for each path handed out: puts the body in place when bodyWritten,
    // the request has no error and its status is one the cache stores; deletes the temporary
    // file otherwise. True when the new body is in place.
    virtual bool commitDownloadForRequest(HttpRequest&, const std::string& temporaryPath, bool bodyWritten = true) {
        (void)temporaryPath;
        (void)bodyWritten;
        return false;
    }
};

}  // namespace common::http
