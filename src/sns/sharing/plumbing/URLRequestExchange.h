#pragma once
// Sending a URL request through the HTTP client, and the response the client read. Every
// request the sharing code sends (signed calls, logins, posts) carries secrets: a redirect to an
// address they may not go to (ServiceTransportPolicy) fails it unsent with that policy's error,
// and its reply, the service's own answer, is bounded at kServiceReplyMaxBytes
// (ServiceTransportPolicy.h).
#include "platform/network/HttpMessage.h"
#include "src/common/http/HttpRequest.h"
#include "src/sns/sharing/plumbing/MutableURLRequest.h"

namespace sns::sharing {

class URLRequestExchange {
public:
    // The client's request: URL, method, header fields and body; the request's time-out; no
    // download cache for a request that reloads; no credentials of the client's own, and a 401
    // handed back like any reply (the request carries its own authorization).
    static common::http::HttpRequestRef httpRequestFor(const MutableURLRequest& request);
    // Status line and header fields of the response read; null when none arrived.
    static platform::net::HttpMessageRef responseOf(const common::http::HttpRequest& request);
};

}  // namespace sns::sharing
