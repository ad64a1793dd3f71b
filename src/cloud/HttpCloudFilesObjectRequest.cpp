/*
 * Builds container- and object-level requests on the storage URL and reads their results. Those
 * results are the container counters from headers, an object listing parsed from XML, and a single
 * object put together from headers and body. Every factory goes through make, which builds
 * "<storage>/<container>[/<object>]<suffix>" from escaped path parts and records containerName_
 * and objectPath_ on the request. requestFinished uses objectPath_ to decide whether a body is a
 * listing. newRequestOfSameClass carries those fields and accountName_ over to the new request.
 */
#include "src/cloud/HttpCloudFilesObjectRequest.h"

#include <strings.h>

#include "platform/foundation/XmlReader.h"
#include "src/cloud/CloudEscapes.h"
#include "src/cloud/CloudFilesQuery.h"
#include "src/cloud/CloudNumbers.h"
#include "src/cloud/CloudXml.h"
#include "src/common/http/HttpDownloadCache.h"

namespace cloud {

namespace {

// Used both to write metadata headers (addMetadataHeaders) and to recognise them in a reply
// (object()).
constexpr std::string_view kMetadataPrefix = "X-Object-Meta-";

// Reads an object listing (<container><object><name>...).
class ObjectListingReader : public platform::XmlReaderDelegate {
public:
    // Filled in document order, one entry per closed object element.
    std::vector<HttpCloudFilesObjectRef> objects;

    // A new object is created only at an object start tag; other start tags only reset the text.
    void didStartElement(const std::string& name, const platform::DictRef&) override {
        content_.clear();
        if (name == "object") current_ = HttpCloudFilesObject::object();
    }
    void foundCharacters(std::string_view text) override { content_ += text; }
    // After an object is pushed, current_ is a moved-from shared_ptr and therefore empty, so
    // elements up to the next object start tag are skipped by this check.
    void didEndElement(const std::string& name) override {
        if (!current_) return;
        HttpCloudFilesObject& o = *current_;
        if (name == "object") objects.push_back(std::move(current_));
        else if (name == "name") o.name = content_;
        else if (name == "hash") o.hash = content_;
        else if (name == "bytes") o.bytes = parseUnsigned64(content_);
        else if (name == "content_type") o.contentType = content_;
        else if (name == "last_modified") o.lastModified = HttpCloudFilesRequest::dateFromString(content_);
    }

private:
    // Text of the element being read, reset at each start tag.
    std::string content_;
    HttpCloudFilesObjectRef current_;
};

// The match ignores case and needs at least one character after the prefix: "x-object-meta-Color"
// matches, while "X-Object-Meta-" on its own does not.
bool hasMetadataPrefix(const std::string& headerName) {
    return headerName.size() > kMetadataPrefix.size() &&
           strncasecmp(headerName.data(), kMetadataPrefix.data(), kMetadataPrefix.size()) == 0;
}

}  // namespace

HttpCloudFilesObjectRequestRef HttpCloudFilesObjectRequest::make(const std::string& method,
                                                                 const std::string& containerName,
                                                                 const std::optional<std::string>& objectPath,
                                                                 const std::string& suffix) {
    // One session value feeds both the URL and the request.
    const Session s = session();
    std::optional<std::string> url;
    // The suffix (a query or "") is appended only when there is a storage URL; without one, url
    // stays nullopt.
    if (s.storageURL) {
        url = *s.storageURL + "/" + escapeCloudFilesPath(containerName);
        if (objectPath) *url += "/" + escapeCloudFilesPath(*objectPath);
        *url += suffix;
    }
    HttpCloudFilesObjectRequestRef request = makeRequest<HttpCloudFilesObjectRequest>(method, url, s);
    // Stored even when there is no URL; object() takes its name from objectPath_, and
    // requestFinished checks it.
    request->containerName_ = containerName;
    request->objectPath_ = objectPath;
    return request;
}

HttpCloudFilesObjectRequestRef HttpCloudFilesObjectRequest::storageRequestWithMethod(const std::string& method,
                                                                                     const std::string& containerName) {
    return make(method, containerName, std::nullopt, "");
}

HttpCloudFilesObjectRequestRef HttpCloudFilesObjectRequest::storageRequestWithMethodAndQuery(
    const std::string& method, const std::string& containerName, const std::string& queryString) {
    return make(method, containerName, std::nullopt, queryString);
}

HttpCloudFilesObjectRequestRef HttpCloudFilesObjectRequest::storageRequestWithMethodAndObjectPath(
    const std::string& method, const std::string& containerName, const std::string& objectPath) {
    return make(method, containerName, objectPath, "");
}

HttpCloudFilesObjectRequestRef HttpCloudFilesObjectRequest::containerInfoRequest(const std::string& containerName) {
    return storageRequestWithMethod("HEAD", containerName);
}

HttpCloudFilesObjectRequestRef HttpCloudFilesObjectRequest::objectInfoRequest(const std::string& containerName,
                                                                              const std::string& objectPath) {
    return storageRequestWithMethodAndObjectPath("HEAD", containerName, objectPath);
}

HttpCloudFilesObjectRequestRef HttpCloudFilesObjectRequest::listRequestWithContainer(const std::string& containerName) {
    return listRequestWithContainer(containerName, 0, std::nullopt, std::nullopt, std::nullopt);
}

HttpCloudFilesObjectRequestRef HttpCloudFilesObjectRequest::listRequestWithContainer(
    const std::string& containerName, unsigned limit, const std::optional<std::string>& marker,
    const std::optional<std::string>& prefix, const std::optional<std::string>& path) {
    return storageRequestWithMethodAndQuery("GET", containerName,
                                            queryStringWithContainer(containerName, limit, marker, prefix, path));
}

// The container argument is ignored; only the listing options shape the query.
std::string HttpCloudFilesObjectRequest::queryStringWithContainer(const std::string&, unsigned limit,
                                                                  const std::optional<std::string>& marker,
                                                                  const std::optional<std::string>& prefix,
                                                                  const std::optional<std::string>& path) {
    return cloudFilesListingQuery(limit, marker, prefix, path);
}

HttpCloudFilesObjectRequestRef HttpCloudFilesObjectRequest::getObjectRequestWithContainer(
    const std::string& containerName, const std::string& objectPath) {
    return storageRequestWithMethodAndObjectPath("GET", containerName, objectPath);
}

HttpCloudFilesObjectRequestRef HttpCloudFilesObjectRequest::putObjectRequestWithContainer(
    const std::string& containerName, const HttpCloudFilesObject& object) {
    // Only name, contentType, data and metadata are sent; hash, bytes and lastModified play no
    // part in the request.
    return putObjectRequestWithContainer(containerName, object.name, object.contentType, object.data, object.metadata);
}

HttpCloudFilesObjectRequestRef HttpCloudFilesObjectRequest::putObjectRequestWithContainer(
    const std::string& containerName, const std::string& objectPath, const std::string& contentType,
    const std::string& objectData, const Metadata& metadata) {
    HttpCloudFilesObjectRequestRef request = storageRequestWithMethodAndObjectPath("PUT", containerName, objectPath);
    // An empty content type sends no Content-Type header at all.
    if (!contentType.empty()) request->addRequestHeader("Content-Type", contentType);
    request->addMetadataHeaders(metadata);
    // The body is the in-memory data; an empty string gives an empty object.
    request->appendPostData(objectData);
    return request;
}

HttpCloudFilesObjectRequestRef HttpCloudFilesObjectRequest::putObjectRequestWithContainerAndFile(
    const std::string& containerName, const std::string& objectPath, const std::string& contentType,
    const std::string& filePath, const Metadata& metadata) {
    HttpCloudFilesObjectRequestRef request = storageRequestWithMethodAndObjectPath("PUT", containerName, objectPath);
    if (!contentType.empty()) request->addRequestHeader("Content-Type", contentType);
    request->addMetadataHeaders(metadata);
    // No data is appended here: the body is the file named by filePath, with streaming from disk
    // switched on.
    request->setShouldStreamPostDataFromDisk(true);
    request->setPostBodyFilePath(filePath);
    return request;
}

HttpCloudFilesObjectRequestRef HttpCloudFilesObjectRequest::postObjectRequestWithContainer(
    const std::string& containerName, const HttpCloudFilesObject& object) {
    // Only the name and the metadata are used; contentType and data are not sent.
    return postObjectRequestWithContainer(containerName, object.name, object.metadata);
}

HttpCloudFilesObjectRequestRef HttpCloudFilesObjectRequest::postObjectRequestWithContainer(
    const std::string& containerName, const std::string& objectPath, const Metadata& metadata) {
    HttpCloudFilesObjectRequestRef request = storageRequestWithMethodAndObjectPath("POST", containerName, objectPath);
    request->addMetadataHeaders(metadata);
    return request;
}

HttpCloudFilesObjectRequestRef HttpCloudFilesObjectRequest::deleteObjectRequestWithContainer(
    const std::string& containerName, const std::string& objectPath) {
    return storageRequestWithMethodAndObjectPath("DELETE", containerName, objectPath);
}

void HttpCloudFilesObjectRequest::addMetadataHeaders(const Metadata& metadata) {
    // Keys are sent in map order with the prefix added: {"color":"red"} becomes
    // "X-Object-Meta-color: red".
    for (const auto& [key, value] : metadata) addRequestHeader(std::string(kMetadataPrefix) + key, value);
}

uint64_t HttpCloudFilesObjectRequest::containerObjectCount() const {
    return parseUnsigned64(headerValue(responseHeaders(), "X-Container-Object-Count").value_or(""));
}

uint64_t HttpCloudFilesObjectRequest::containerBytesUsed() const {
    return parseUnsigned64(headerValue(responseHeaders(), "X-Container-Bytes-Used").value_or(""));
}

HttpCloudFilesObjectRef HttpCloudFilesObjectRequest::object() const {
    const platform::DictRef headers = responseHeaders();
    HttpCloudFilesObjectRef o = HttpCloudFilesObject::object();
    // The name comes from the request's own object path, not from the reply, and is empty for a
    // container request.
    o->name = objectPath_.value_or(std::string());
    o->hash = headerValue(headers, "ETag").value_or("");
    o->bytes = parseUnsigned64(headerValue(headers, "Content-Length").value_or(""));
    o->contentType = headerValue(headers, "Content-Type").value_or("");
    // The header date is read by the RFC 1123 parser, while listings use dateFromString.
    if (std::optional<std::string> modified = headerValue(headers, "Last-Modified"))
        o->lastModified = common::http::HttpDownloadCache::dateFromRFC1123String(*modified);
    // responseHeaders() can be null, so metadata is only collected when it is not.
    if (headers) {
        for (const auto& e : headers->entries())
            if (hasMetadataPrefix(e.key)) o->metadata[e.key.substr(kMetadataPrefix.size())] = e.value.description();
    }
    // With no response data, for example after a HEAD, data stays empty.
    o->data = responseData().value_or(std::string());
    return o;
}

common::http::HttpRequestRef HttpCloudFilesObjectRequest::newRequestOfSameClass(
    std::optional<common::http::Url> url) const {
    // Copying the names and the path lets the new request for another URL still build object() and
    // tell a listing from an object body; objects_ is not copied.
    auto request = create<HttpCloudFilesObjectRequest>(std::move(url));
    request->containerName_ = containerName_;
    request->accountName_ = accountName_;
    request->objectPath_ = objectPath_;
    return request;
}

void HttpCloudFilesObjectRequest::requestFinished() {
    // Only a container's reply is a listing: an object's body is the caller's, XML or not.
    std::optional<std::string> body = objectPath_ ? std::nullopt : xmlBody();
    // With no body to parse, objects_ keeps its current contents.
    if (body) {
        ObjectListingReader listing;
        // A listing that fails to parse fails the request, and the function returns before the
        // base requestFinished runs.
        if (platform::ErrorRef error = readXmlDocument(*body, listing)) {
            failWithError(error);
            return;
        }
        objects_ = std::move(listing.objects);
    }
    HttpCloudFilesRequest::requestFinished();
}

}  // namespace cloud
