/*
 * Builds account-level requests on the session's storage URL and, once a reply has arrived, reads
 * the account counters from its headers and a container listing from its XML body. Every factory
 * ends in the three-argument storageRequestWithMethod, which builds the URL and passes it with the
 * session to makeRequest. The shorter overloads and the named requests only fix the method, the
 * container and the query. requestFinished parses the listing with
 * HttpCloudFilesContainerXMLParserDelegate and stores it before the base class's finishing step
 * runs.
 */
#include "src/cloud/HttpCloudFilesContainerRequest.h"

#include "src/cloud/CloudEscapes.h"
#include "src/cloud/CloudFilesQuery.h"
#include "src/cloud/CloudNumbers.h"
#include "src/cloud/CloudXml.h"
#include "src/cloud/HttpCloudFilesContainerXMLParserDelegate.h"

namespace cloud {

HttpCloudFilesContainerRequestRef HttpCloudFilesContainerRequest::storageRequestWithMethod(
    const std::string& method, const std::optional<std::string>& containerName,
    const std::optional<std::string>& queryString) {
    // The session is taken once as a value, so the URL and the request are built from the same
    // session.
    const Session s = session();
    std::optional<std::string> url;
    // Without a storage URL, url stays nullopt and makeRequest gets no URL; container and query
    // are then dropped.
    if (s.storageURL) {
        url = *s.storageURL;
        if (containerName) *url += "/" + escapeCloudFilesPath(*containerName);
        // The query is appended verbatim after the container part, so it has to bring its own
        // leading "?", e.g. "<storage>/photos" + "?format=xml".
        if (queryString) *url += *queryString;
    }
    return makeRequest<HttpCloudFilesContainerRequest>(method, url, s);
}

HttpCloudFilesContainerRequestRef HttpCloudFilesContainerRequest::storageRequestWithMethod(
    const std::string& method, const std::optional<std::string>& queryString) {
    return storageRequestWithMethod(method, std::nullopt, queryString);
}

HttpCloudFilesContainerRequestRef HttpCloudFilesContainerRequest::storageRequestWithMethod(const std::string& method) {
    return storageRequestWithMethod(method, std::nullopt, std::nullopt);
}

// No container and no query: the reply's headers are what containerCount and bytesUsed read.
HttpCloudFilesContainerRequestRef HttpCloudFilesContainerRequest::accountInfoRequest() {
    return storageRequestWithMethod("HEAD");
}

HttpCloudFilesContainerRequestRef HttpCloudFilesContainerRequest::listRequest() {
    return listRequestWithLimit(0, std::nullopt);
}

HttpCloudFilesContainerRequestRef HttpCloudFilesContainerRequest::listRequestWithLimit(
    unsigned limit, const std::optional<std::string>& marker) {
    // The text from cloudFilesListingQuery goes into the URL unchanged.
    return storageRequestWithMethod("GET", cloudFilesListingQuery(limit, marker));
}

HttpCloudFilesContainerRequestRef HttpCloudFilesContainerRequest::createContainerRequest(
    const std::string& containerName) {
    return storageRequestWithMethod("PUT", containerName, std::nullopt);
}

HttpCloudFilesContainerRequestRef HttpCloudFilesContainerRequest::deleteContainerRequest(
    const std::string& containerName) {
    return storageRequestWithMethod("DELETE", containerName, std::nullopt);
}

uint64_t HttpCloudFilesContainerRequest::containerCount() const {
    // A missing header reaches parseUnsigned64 as the empty string.
    return parseUnsigned64(headerValue(responseHeaders(), "X-Account-Container-Count").value_or(""));
}

uint64_t HttpCloudFilesContainerRequest::bytesUsed() const {
    return parseUnsigned64(headerValue(responseHeaders(), "X-Account-Bytes-Used").value_or(""));
}

common::http::HttpRequestRef HttpCloudFilesContainerRequest::newRequestOfSameClass(
    std::optional<common::http::Url> url) const {
    // The new request starts with an empty containers_; it is filled only by that request's own
    // requestFinished.
    return create<HttpCloudFilesContainerRequest>(std::move(url));
}

void HttpCloudFilesContainerRequest::requestFinished() {
    // With no XML body, containers_ is left as it was, which is empty for a fresh request.
    if (std::optional<std::string> body = xmlBody()) {
        HttpCloudFilesContainerXMLParserDelegate listing;
        // On a parse error the request fails and returns without calling the base requestFinished,
        // and containers_ is not touched.
        if (platform::ErrorRef error = readXmlDocument(*body, listing)) {
            failWithError(error);
            return;
        }
        containers_ = std::move(listing.containerObjects);
    }
    HttpCloudFilesRequest::requestFinished();
}

}  // namespace cloud
