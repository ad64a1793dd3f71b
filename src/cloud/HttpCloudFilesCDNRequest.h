#pragma once
// HttpCloudFilesCDNRequest: the store's CDN management interface on the CDN management URL
// (container CDN information, CDN listing, enabling, TTL and switching off). None is started;
// results are read once the request has finished.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/cloud/HttpCloudFilesContainer.h"
#include "src/cloud/HttpCloudFilesRequest.h"

namespace cloud {

class HttpCloudFilesCDNRequest;
using HttpCloudFilesCDNRequestRef = std::shared_ptr<HttpCloudFilesCDNRequest>;

class HttpCloudFilesCDNRequest : public HttpCloudFilesRequest {
public:
    // CDN URL + the query text as given (the caller escapes it).
    static HttpCloudFilesCDNRequestRef cdnRequestWithMethod(const std::string& method, const std::string& query);
    // CDN URL + "/" + the escaped container.
    static HttpCloudFilesCDNRequestRef cdnRequestWithContainer(const std::string& method,
                                                               const std::string& containerName);
    static HttpCloudFilesCDNRequestRef containerInfoRequest(const std::string& containerName);
    // GET "?format=xml", then "&limit=N" when not 0, "&marker=" when given, and
    // "&enabled_only=true" when only CDN-enabled containers are wanted.
    static HttpCloudFilesCDNRequestRef listRequest();
    static HttpCloudFilesCDNRequestRef listRequestWithLimit(unsigned limit, const std::optional<std::string>& marker,
                                                            bool enabledOnly);
    // PUT: enables the CDN for the container, with "X-Ttl" when a TTL is given.
    static HttpCloudFilesCDNRequestRef putRequestWithContainer(const std::string& containerName);
    static HttpCloudFilesCDNRequestRef putRequestWithContainer(const std::string& containerName, unsigned ttl);
    // POST: "X-Ttl" when the TTL is not 0 and "X-CDN-Enabled" "True" or "False".
    static HttpCloudFilesCDNRequestRef postRequestWithContainer(const std::string& containerName);
    static HttpCloudFilesCDNRequestRef postRequestWithContainer(const std::string& containerName, bool cdnEnabled,
                                                                unsigned ttl);

    const std::string& containerName() const { return containerName_; }
    const std::string& accountName() const { return accountName_; }
    void setAccountName(std::string name) { accountName_ = std::move(name); }

    // From the reply's headers, "X-CDN-Enabled" and the like in either spelling: enabled when
    // the text is "True"; the URIs; the TTL (0 when absent).
    bool cdnEnabled() const;
    std::optional<std::string> cdnURI() const;
    std::optional<std::string> cdnSSLURI() const;
    uint32_t cdnTTL() const;
    // The listing of a 2xx XML reply; a reply that does not parse fails the request.
    const std::vector<HttpCloudFilesContainerRef>& containers() const { return containers_; }

    std::string className() const override { return "HttpCloudFilesCDNRequest"; }

protected:
    HttpCloudFilesCDNRequest() = default;
    common::http::HttpRequestRef newRequestOfSameClass(std::optional<common::http::Url> url) const override;
    void requestFinished() override;

private:
    friend class common::http::HttpRequest;
    static HttpCloudFilesCDNRequestRef make(const std::string& method, const std::optional<std::string>& containerName,
                                            const std::string& suffix);

    std::string containerName_;
    std::string accountName_;
    std::vector<HttpCloudFilesContainerRef> containers_;
};

}  // namespace cloud
