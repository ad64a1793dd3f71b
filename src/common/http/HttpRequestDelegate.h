#pragma once
// What a request's delegate and owning queue can answer. Each capability is a small role with
// default bodies; an object "answers" a callback when it takes the role (a dynamic_cast), and
// where the answer is decided at run time (a queue forwarding to its own delegate) through the
// role's answers...() query.
#include <string>

#include "platform/foundation/Value.h"
#include "platform/network/Url.h"

namespace common::http {

class HttpRequest;

// Start, headers, redirect notice, finish and failure.
class HttpRequestDelegate {
public:
    virtual ~HttpRequestDelegate() = default;
    virtual void requestStarted(HttpRequest&) {}
    virtual void requestDidReceiveResponseHeaders(HttpRequest&, const platform::DictRef& /*headers*/) {}
    // A redirect was decided, before it is followed.
    virtual void requestRedirected(HttpRequest&) {}
    virtual void requestFinished(HttpRequest&) {}
    virtual void requestFailed(HttpRequest&) {}
};

// Takes redirects over: the request waits until redirectToURL() or a cancel.
class HttpRedirectDelegate {
public:
    virtual ~HttpRedirectDelegate() = default;
    virtual void requestWillRedirectToURL(HttpRequest&, const platform::net::Url& /*newURL*/) {}
    virtual bool answersWillRedirect() const { return true; }
};

// Body chunks as they arrive (the body is stored as usual as well).
class HttpDataDelegate {
public:
    virtual ~HttpDataDelegate() = default;
    virtual void requestDidReceiveData(HttpRequest&, const std::string& /*data*/) {}
};

// Supplies credentials: set them on the request, then retryUsingSuppliedCredentials() or
// cancelAuthentication().
class HttpAuthenticationDelegate {
public:
    virtual ~HttpAuthenticationDelegate() = default;
    virtual void authenticationNeededForRequest(HttpRequest&) {}
    virtual void proxyAuthenticationNeededForRequest(HttpRequest&) {}
    virtual bool answersAuthenticationNeeded() const { return true; }
    virtual bool answersProxyAuthenticationNeeded() const { return true; }
};

}  // namespace common::http
