// Where a request meets authentication and proxies. No credentials are applied and no proxy
// is chosen yet: requests go direct, and a challenge without anything to answer it fails with
// "Authentication needed".
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestError.h"

namespace common::http {

void HttpRequest::applyAuthorizationHeader() {
    // Nothing is sent before a challenge without stored or supplied credentials.
}

bool HttpRequest::configureProxies() {
    // A proxy set by the caller is put on the stream; otherwise the connection is direct.
    return true;
}

void HttpRequest::attemptToApplyCredentialsAndResume() {
    std::lock_guard lock(cancelledLock_);
    if (error_ || isCancelled()) return;
    cancelLoad();
    failWithError(HttpRequestError::authenticationNeeded());
}

void HttpRequest::retryUsingSuppliedCredentials() {
    HttpRequestRef me = self();
    performOnRequestThread([me] {
        if (me->request_)
            me->attemptToApplyCredentialsAndResume();
        else
            me->main();
    });
}

void HttpRequest::cancelAuthentication() {
    HttpRequestRef me = self();
    performOnRequestThread([me] { me->failWithError(HttpRequestError::authenticationNeeded()); });
}

}  // namespace common::http
