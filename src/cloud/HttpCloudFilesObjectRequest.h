#pragma once
// HttpCloudFilesObjectRequest: container- and object-level Cloud Files operations on the
// storage URL (container information and listing, object read, write, metadata update and
// delete). Container names and object paths are escaped as path segments ("/" kept), so any
// name reaches its object. None is started; results are read once the request has finished.
// Bodies go to the store from memory or streamed from a file; a GET is written to a file when
// the caller sets a download destination.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/cloud/HttpCloudFilesObject.h"
#include "src/cloud/HttpCloudFilesRequest.h"

namespace cloud {

class HttpCloudFilesObjectRequest;
using HttpCloudFilesObjectRequestRef = std::shared_ptr<HttpCloudFilesObjectRequest>;

class HttpCloudFilesObjectRequest : public HttpCloudFilesRequest {
public:
    using Metadata = std::map<std::string, std::string>;

    // storage URL + "/" + container
    static HttpCloudFilesObjectRequestRef storageRequestWithMethod(const std::string& method,
                                                                   const std::string& containerName);
    // ... + the query text as given (the caller escapes it)
    static HttpCloudFilesObjectRequestRef storageRequestWithMethodAndQuery(const std::string& method,
                                                                           const std::string& containerName,
                                                                           const std::string& queryString);
    // ... + "/" + the object path
    static HttpCloudFilesObjectRequestRef storageRequestWithMethodAndObjectPath(const std::string& method,
                                                                                const std::string& containerName,
                                                                                const std::string& objectPath);
    static HttpCloudFilesObjectRequestRef containerInfoRequest(const std::string& containerName);
    static HttpCloudFilesObjectRequestRef objectInfoRequest(const std::string& containerName,
                                                            const std::string& objectPath);
    static HttpCloudFilesObjectRequestRef listRequestWithContainer(const std::string& containerName);
    // Limit 0 and absent texts leave their items out.
    static HttpCloudFilesObjectRequestRef listRequestWithContainer(const std::string& containerName, unsigned limit,
                                                                   const std::optional<std::string>& marker,
                                                                   const std::optional<std::string>& prefix,
                                                                   const std::optional<std::string>& path);
    // "?format=xml", then "&limit=", "&marker=", "&prefix=" and "&path=" as given; the
    // container does not enter it.
    static std::string queryStringWithContainer(const std::string& containerName, unsigned limit,
                                                const std::optional<std::string>& marker,
                                                const std::optional<std::string>& prefix,
                                                const std::optional<std::string>& path);
    static HttpCloudFilesObjectRequestRef getObjectRequestWithContainer(const std::string& containerName,
                                                                        const std::string& objectPath);
    // PUT of the object's name, content type, data and metadata.
    static HttpCloudFilesObjectRequestRef putObjectRequestWithContainer(const std::string& containerName,
                                                                        const HttpCloudFilesObject& object);
    // PUT with "Content-Type" (when not empty), one "X-Object-Meta-<key>" per metadata entry
    // and the data as body.
    static HttpCloudFilesObjectRequestRef putObjectRequestWithContainer(const std::string& containerName,
                                                                        const std::string& objectPath,
                                                                        const std::string& contentType,
                                                                        const std::string& objectData,
                                                                        const Metadata& metadata);
    // The same with the body streamed from the file at `filePath`.
    static HttpCloudFilesObjectRequestRef putObjectRequestWithContainerAndFile(const std::string& containerName,
                                                                               const std::string& objectPath,
                                                                               const std::string& contentType,
                                                                               const std::string& filePath,
                                                                               const Metadata& metadata);
    // POST of the metadata (replaces the object's user metadata).
    static HttpCloudFilesObjectRequestRef postObjectRequestWithContainer(const std::string& containerName,
                                                                         const HttpCloudFilesObject& object);
    static HttpCloudFilesObjectRequestRef postObjectRequestWithContainer(const std::string& containerName,
                                                                         const std::string& objectPath,
                                                                         const Metadata& metadata);
    static HttpCloudFilesObjectRequestRef deleteObjectRequestWithContainer(const std::string& containerName,
                                                                           const std::string& objectPath);

    const std::string& containerName() const { return containerName_; }
    const std::string& accountName() const { return accountName_; }
    void setAccountName(std::string name) { accountName_ = std::move(name); }

    // "X-Container-Object-Count" and "X-Container-Bytes-Used" (0 when absent).
    uint64_t containerObjectCount() const;
    uint64_t containerBytesUsed() const;
    // The listing of a 2xx XML reply; a reply that does not parse fails the request.
    const std::vector<HttpCloudFilesObjectRef>& objects() const { return objects_; }
    // After a GET or HEAD of one object: a new object from the reply's headers ("ETag",
    // "Content-Length", "Content-Type", "Last-Modified", every "X-Object-Meta-" header) and
    // the body kept in memory.
    HttpCloudFilesObjectRef object() const;

    std::string className() const override { return "HttpCloudFilesObjectRequest"; }

protected:
    HttpCloudFilesObjectRequest() = default;
    common::http::HttpRequestRef newRequestOfSameClass(std::optional<common::http::Url> url) const override;
    void requestFinished() override;

private:
    friend class common::http::HttpRequest;
    static HttpCloudFilesObjectRequestRef make(const std::string& method, const std::string& containerName,
                                               const std::optional<std::string>& objectPath, const std::string& suffix);
    void addMetadataHeaders(const Metadata& metadata);

    std::string containerName_;
    std::string accountName_;
    std::optional<std::string> objectPath_;
    std::vector<HttpCloudFilesObjectRef> objects_;
};

}  // namespace cloud
