/*
 * Converts a MutableURLRequest into the HTTP client's request object, and turns a client request
 * that has finished back into a platform HttpMessage response. On the way out, httpRequestFor
 * copies the URL, method, header fields, body and time-out. It then switches off the client's own
 * session and credential handling and attaches ServiceTransportPolicy's redirect guard and reply
 * size cap. On the way back, responseOf rebuilds the status line and header fields from what the
 * client read.
 */
#include "src/sns/sharing/plumbing/URLRequestExchange.h"

#include "src/sns/connectorkit/ServiceTransportPolicy.h"

namespace sns::sharing {

common::http::HttpRequestRef URLRequestExchange::httpRequestFor(const MutableURLRequest& request) {
    common::http::HttpRequestRef r = common::http::HttpRequest::requestWithURL(request.URL());
    r->setRequestMethod(request.HTTPMethod());
    for (const auto& [name, value] : request.allHTTPHeaderFields()) r->addRequestHeader(name, value);
    // Post data is appended only when the request has a body, so a request without one sends none.
    if (request.HTTPBody()) r->appendPostData(*request.HTTPBody());
    r->setTimeOutSeconds(request.timeoutInterval());
    // Only ReloadIgnoringLocalCacheData removes the download cache; every other policy leaves the
    // client's default cache in place.
    if (request.cachePolicy() == MutableURLRequest::CachePolicy::ReloadIgnoringLocalCacheData)
        r->setDownloadCache(nullptr);
    // With persistence, pre-emptive credentials and challenge answering all off, only the copied
    // header fields can authorize the request.
    r->setUseSessionPersistence(false);
    r->setShouldPresentCredentialsBeforeChallenge(false);
    r->setShouldAnswerServerChallenges(false);
    r->setRedirectGuard(services::ServiceTransportPolicy::redirectGuard());
    r->setMaxBodyInMemory(services::kServiceReplyMaxBytes);
    return r;
}

platform::net::HttpMessageRef URLRequestExchange::responseOf(const common::http::HttpRequest& request) {
    const int status = request.responseStatusCode();
    // A status of 0 means no response was read, so callers get null instead of an empty response.
    if (status == 0) return nullptr;
    const std::optional<std::string> statusLine = request.responseStatusMessage();
    // The fallback is used when there is no status line or it does not parse; it builds the
    // response from the numeric status with an empty reason phrase.
    platform::net::HttpMessageRef response = platform::net::HttpMessage::createEmptyResponse();
    // The status line as read (with its reason phrase), the head then closed.
    if (!statusLine || !response->appendHeaderLine(*statusLine) || !response->appendHeaderLine(""))
        response = platform::net::HttpMessage::createResponse(status, "");
    // With no header dictionary, the response keeps only its status line.
    if (const platform::DictRef headers = request.responseHeaders()) {
        for (const auto& entry : *headers) response->setHeaderField(entry.key, entry.value.str());
    }
    return response;
}

}  // namespace sns::sharing
