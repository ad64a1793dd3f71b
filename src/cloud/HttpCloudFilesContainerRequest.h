#pragma once
// HttpCloudFilesContainerRequest: account-level Cloud Files operations on the storage URL
// (account information, container listing, container create and delete). None is started.
// Results are read once the request has finished.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/cloud/HttpCloudFilesContainer.h"
#include "src/cloud/HttpCloudFilesRequest.h"

namespace cloud {

class HttpCloudFilesContainerRequest;
using HttpCloudFilesContainerRequestRef = std::shared_ptr<HttpCloudFilesContainerRequest>;

class HttpCloudFilesContainerRequest : public HttpCloudFilesRequest {
public:
    // Storage URL, then "/" and the escaped container when one is given, then the query text
    // as given (the caller escapes it).
    static HttpCloudFilesContainerRequestRef storageRequestWithMethod(const std::string& method,
                                                                      const std::optional<std::string>& containerName,
                                                                      const std::optional<std::string>& queryString);
    static HttpCloudFilesContainerRequestRef storageRequestWithMethod(const std::string& method,
                                                                      const std::optional<std::string>& queryString);
    static HttpCloudFilesContainerRequestRef storageRequestWithMethod(const std::string& method);
    // HEAD of the account.
    static HttpCloudFilesContainerRequestRef accountInfoRequest();
    // GET "?format=xml", then "&limit=N" when the limit is not 0 and "&marker=" (escaped) when
    // a marker is given.
    static HttpCloudFilesContainerRequestRef listRequest();
    static HttpCloudFilesContainerRequestRef listRequestWithLimit(unsigned limit,
                                                                  const std::optional<std::string>& marker);
    static HttpCloudFilesContainerRequestRef createContainerRequest(const std::string& containerName);
    static HttpCloudFilesContainerRequestRef deleteContainerRequest(const std::string& containerName);

    // "X-Account-Container-Count" and "X-Account-Bytes-Used" (0 when absent).
    uint64_t containerCount() const;
    uint64_t bytesUsed() const;
    // The listing of a 2xx XML reply; a reply that does not parse fails the request.
    const std::vector<HttpCloudFilesContainerRef>& containers() const { return containers_; }

    std::string className() const override { return "HttpCloudFilesContainerRequest"; }

protected:
    HttpCloudFilesContainerRequest() = default;
    common::http::HttpRequestRef newRequestOfSameClass(std::optional<common::http::Url> url) const override;
    void requestFinished() override;

private:
    friend class common::http::HttpRequest;
    std::vector<HttpCloudFilesContainerRef> containers_;
};

}  // namespace cloud
