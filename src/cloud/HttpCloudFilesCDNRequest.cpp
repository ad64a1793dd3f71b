/*
 * Builds Cloud Files CDN requests on the session's CDN management address and reads the CDN
 * headers of their replies. make joins the address, the escaped container name and a suffix; the
 * factories above it choose the method and add the TTL or enable headers. A request stores its
 * container name, with empty meaning the CDN listing. On finish, that listing's XML body is read
 * into containers_ before the base class's finishing step runs. newRequestOfSameClass carries the
 * container and account names into the new request.
 */
#include "src/cloud/HttpCloudFilesCDNRequest.h"

#include "src/cloud/CloudEscapes.h"
#include "src/cloud/CloudFilesQuery.h"
#include "src/cloud/CloudNumbers.h"
#include "src/cloud/CloudXml.h"
#include "src/cloud/HttpCloudFilesContainerXMLParserDelegate.h"

namespace cloud {

HttpCloudFilesCDNRequestRef HttpCloudFilesCDNRequest::make(const std::string& method,
                                                           const std::optional<std::string>& containerName,
                                                           const std::string& suffix) {
    const Session s = session();
    std::optional<std::string> url;
    // With no CDN management address in the session, the URL stays absent and makeRequest receives
    // none.
    if (s.cdnManagementURL) {
        url = *s.cdnManagementURL;
        // The container name is escaped as a path: base address B and container "photos" give
        // "B/photos", then the suffix.
        if (containerName) *url += "/" + escapeCloudFilesPath(*containerName);
        *url += suffix;
    }
    HttpCloudFilesCDNRequestRef request = makeRequest<HttpCloudFilesCDNRequest>(method, url, s);
    // No container is stored as an empty name, which requestFinished takes to mean the listing.
    request->containerName_ = containerName.value_or(std::string());
    return request;
}

HttpCloudFilesCDNRequestRef HttpCloudFilesCDNRequest::cdnRequestWithMethod(const std::string& method,
                                                                           const std::string& query) {
    return make(method, std::nullopt, query);
}

HttpCloudFilesCDNRequestRef HttpCloudFilesCDNRequest::cdnRequestWithContainer(const std::string& method,
                                                                              const std::string& containerName) {
    return make(method, containerName, "");
}

HttpCloudFilesCDNRequestRef HttpCloudFilesCDNRequest::containerInfoRequest(const std::string& containerName) {
    return cdnRequestWithContainer("HEAD", containerName);
}

HttpCloudFilesCDNRequestRef HttpCloudFilesCDNRequest::listRequest() {
    // Limit 0, no marker, all containers: the query is just "?format=xml".
    return listRequestWithLimit(0, std::nullopt, false);
}

HttpCloudFilesCDNRequestRef HttpCloudFilesCDNRequest::listRequestWithLimit(unsigned limit,
                                                                           const std::optional<std::string>& marker,
                                                                           bool enabledOnly) {
    std::string query = cloudFilesListingQuery(limit, marker);
    // Appended after the shared query: limit 10 gives "?format=xml&limit=10&enabled_only=true".
    if (enabledOnly) query += "&enabled_only=true";
    return cdnRequestWithMethod("GET", query);
}

HttpCloudFilesCDNRequestRef HttpCloudFilesCDNRequest::putRequestWithContainer(const std::string& containerName) {
    return cdnRequestWithContainer("PUT", containerName);
}

HttpCloudFilesCDNRequestRef HttpCloudFilesCDNRequest::putRequestWithContainer(const std::string& containerName,
                                                                              unsigned ttl) {
    HttpCloudFilesCDNRequestRef request = putRequestWithContainer(containerName);
    // The TTL is sent as a decimal header on top of the plain PUT.
    request->addRequestHeader("X-Ttl", std::to_string(ttl));
    return request;
}

HttpCloudFilesCDNRequestRef HttpCloudFilesCDNRequest::postRequestWithContainer(const std::string& containerName) {
    return cdnRequestWithContainer("POST", containerName);
}

HttpCloudFilesCDNRequestRef HttpCloudFilesCDNRequest::postRequestWithContainer(const std::string& containerName,
                                                                               bool cdnEnabled, unsigned ttl) {
    HttpCloudFilesCDNRequestRef request = postRequestWithContainer(containerName);
    // A ttl of 0 sends no X-Ttl header; the enable flag is sent every time, as "True" or "False".
    if (ttl != 0) request->addRequestHeader("X-Ttl", std::to_string(ttl));
    request->addRequestHeader("X-CDN-Enabled", cdnEnabled ? "True" : "False");
    return request;
}

bool HttpCloudFilesCDNRequest::cdnEnabled() const {
    // Only the exact value "True" counts; a missing header or any other spelling gives false. The
    // header name itself is matched without regard to case.
    return headerValue(responseHeaders(), "X-CDN-Enabled") == std::optional<std::string>("True");
}

std::optional<std::string> HttpCloudFilesCDNRequest::cdnURI() const {
    return headerValue(responseHeaders(), "X-CDN-URI");
}

std::optional<std::string> HttpCloudFilesCDNRequest::cdnSSLURI() const {
    return headerValue(responseHeaders(), "X-CDN-SSL-URI");
}

uint32_t HttpCloudFilesCDNRequest::cdnTTL() const {
    // A missing, non-numeric or over-32-bit X-TTL reads as 0.
    return parseUnsigned32(headerValue(responseHeaders(), "X-TTL").value_or(""));
}

common::http::HttpRequestRef HttpCloudFilesCDNRequest::newRequestOfSameClass(
    std::optional<common::http::Url> url) const {
    // Copies both names so the new request behaves as this one does, including the listing check
    // in requestFinished.
    auto request = create<HttpCloudFilesCDNRequest>(std::move(url));
    request->containerName_ = containerName_;
    request->accountName_ = accountName_;
    return request;
}

void HttpCloudFilesCDNRequest::requestFinished() {
    // Only the CDN listing (no container) is XML to read.
    std::optional<std::string> body = containerName_.empty() ? xmlBody() : std::nullopt;
    if (body) {
        HttpCloudFilesContainerXMLParserDelegate listing;
        // A body that does not parse fails the request, and the return skips the base class's
        // finishing step.
        if (platform::ErrorRef error = readXmlDocument(*body, listing)) {
            failWithError(error);
            return;
        }
        // The parsed containers are moved out of the local delegate before it goes away.
        containers_ = std::move(listing.containerObjects);
    }
    // The base class's finishing step runs only after a successful read, or when there was nothing
    // to read.
    HttpCloudFilesRequest::requestFinished();
}

}  // namespace cloud
