// Where a request chooses its proxy before the stream opens: the caller's proxy, else the
// system settings for the URL. A proxy auto-configuration address in the settings leaves the
// request direct: scripts are not run by this client.
#include "platform/network/SystemProxySettings.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestError.h"

namespace common::http {

bool HttpRequest::configureProxies() {
    std::lock_guard lock(cancelledLock_);
    if (isPACFileRequest_ || proxyHost_ || proxyPort_) return true;
    if (PACurl_ || !url_) return true;
    auto proxies = platform::net::SystemProxySettings::proxiesForURL(*url_);
    if (!proxies) {
        destroyReadStream();
        failWithError(HttpRequestError::make(InternalErrorWhileBuildingRequestType, HttpRequestError::kNoProxyInformation));
        return false;
    }
    if (proxies->empty()) return true;
    const platform::net::ProxyEntry& first = proxies->front();
    if (first.kind == platform::net::ProxyEntry::Kind::AutoConfigurationScript) {
        PACurl_ = first.scriptUrl;
        return true;
    }
    proxyHost_ = first.host;
    proxyPort_ = first.port;
    proxyType_ = first.typeName();
    return true;
}

}  // namespace common::http
