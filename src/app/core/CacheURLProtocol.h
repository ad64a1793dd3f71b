#pragma once
// CacheURLProtocol: serves "cache-image" addresses to web views. The http address inside the
// URL is answered from the shared download cache when it holds a body for it (no freshness
// check); otherwise it is fetched once into the cache (load only when not cached, permanent
// store) and its bytes are passed to the loading client as they arrive.
//
// Registered at start-up with platform::net::UrlLoading (protocolClass()). Main thread.
#include <memory>

#include "platform/network/UrlProtocol.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestDelegate.h"

namespace app::core {

class CacheURLProtocol : public platform::net::UrlProtocol,
                         public common::http::HttpRequestDelegate,
                         public common::http::HttpDataDelegate {
public:
    // The class-level side, as registered with the URL loading stand-in.
    static std::shared_ptr<platform::net::UrlProtocolClass> protocolClass();
    // Exactly the "cache-image" scheme.
    static bool canInitWithRequest(const platform::net::Url& request);
    static platform::net::Url canonicalRequestForRequest(const platform::net::Url& request);

    static std::shared_ptr<CacheURLProtocol> create(const platform::net::Url& request,
                                                    std::shared_ptr<platform::net::UrlProtocolClient> client);
    ~CacheURLProtocol() override;
    std::string className() const override { return "CacheURLProtocol"; }

    void startLoading() override;
    // Cancels the network load, if any, and forgets it.
    void stopLoading() override;
    // The network load while there is one.
    common::http::HttpRequestRef cacheRequest() const { return cacheRequest_; }

    void requestDidReceiveData(common::http::HttpRequest& request, const std::string& data) override;
    void requestFinished(common::http::HttpRequest& request) override;
    void requestFailed(common::http::HttpRequest& request) override;

private:
    using UrlProtocol::UrlProtocol;
    void cancelRequest();

    common::http::HttpRequestRef cacheRequest_;
};

}  // namespace app::core
