/*
 * Builds single-object requests. Each factory sets the method, bucket and key, and some also add a
 * body, a copy source or a sub-resource. The same escaped key path feeds both the URL and the
 * signed resource. S3Headers and signedContentType add what a copy or a put must sign.
 * readsReplyDocument decides when the reply body is parsed as a document instead of being left as
 * the object's data.
 */
#include "src/cloud/HttpS3ObjectRequest.h"

#include "src/cloud/CloudEscapes.h"

namespace cloud {

namespace {
constexpr const char* kDefaultMimeType = "application/octet-stream";
}

HttpS3ObjectRequestRef HttpS3ObjectRequest::make(const std::string& method, const std::string& bucket,
                                                 const std::string& key) {
    // Created with no URL; buildURLString composes it later from the bucket, key and sub-resource.
    HttpS3ObjectRequestRef request = create<HttpS3ObjectRequest>(std::nullopt);
    request->setRequestMethod(method);
    request->bucket_ = bucket;
    request->key_ = key;
    return request;
}

HttpS3ObjectRequestRef HttpS3ObjectRequest::requestWithBucket(const std::string& bucket, const std::string& key) {
    return make("GET", bucket, key);
}

HttpS3ObjectRequestRef HttpS3ObjectRequest::requestWithBucket(const std::string& bucket, const std::string& key,
                                                              const std::string& subResource) {
    HttpS3ObjectRequestRef request = make("GET", bucket, key);
    request->subResource_ = subResource;
    return request;
}

HttpS3ObjectRequestRef HttpS3ObjectRequest::PUTRequestForData(std::string_view data, const std::string& bucket,
                                                              const std::string& key) {
    HttpS3ObjectRequestRef request = make("PUT", bucket, key);
    request->appendPostData(data);
    return request;
}

HttpS3ObjectRequestRef HttpS3ObjectRequest::PUTRequestForFile(const std::string& filePath, const std::string& bucket,
                                                              const std::string& key) {
    HttpS3ObjectRequestRef request = make("PUT", bucket, key);
    // The file is streamed instead of being read into memory, and its MIME type is looked up once
    // here.
    request->setShouldStreamPostDataFromDisk(true);
    request->setPostBodyFilePath(filePath);
    request->mimeType_ = mimeTypeForFileAtPath(filePath);
    return request;
}

HttpS3ObjectRequestRef HttpS3ObjectRequest::COPYRequestFromBucket(const std::string& sourceBucket,
                                                                  const std::string& sourceKey,
                                                                  const std::string& bucket, const std::string& key) {
    // A copy is a PUT with no body; the x-amz-copy-source header added in S3Headers is what makes
    // it a copy.
    HttpS3ObjectRequestRef request = make("PUT", bucket, key);
    request->sourceBucket_ = sourceBucket;
    request->sourceKey_ = sourceKey;
    return request;
}

HttpS3ObjectRequestRef HttpS3ObjectRequest::HEADRequestWithBucket(const std::string& bucket, const std::string& key) {
    return make("HEAD", bucket, key);
}

HttpS3ObjectRequestRef HttpS3ObjectRequest::DELETERequestWithBucket(const std::string& bucket, const std::string& key) {
    return make("DELETE", bucket, key);
}

common::http::HttpRequestRef HttpS3ObjectRequest::newRequestOfSameClass(std::optional<common::http::Url> url) const {
    // Copies every object field, so the new request has the same URL, extra headers and signed
    // Content-Type.
    auto request = create<HttpS3ObjectRequest>(std::move(url));
    copyS3FieldsTo(*request);
    request->bucket_ = bucket_;
    request->key_ = key_;
    request->sourceBucket_ = sourceBucket_;
    request->sourceKey_ = sourceKey_;
    request->mimeType_ = mimeType_;
    request->subResource_ = subResource_;
    request->storageClass_ = storageClass_;
    return request;
}

std::string HttpS3ObjectRequest::buildURLString() const {
    std::string url = schemeAndHost(bucket_) + escapeS3KeyPath(key_);
    // The sub-resource is appended unescaped.
    if (subResource_) url += "?" + *subResource_;
    return url;
}

std::string HttpS3ObjectRequest::canonicalizedResource() const {
    std::string resource = "/" + bucket_ + escapeS3KeyPath(key_);
    if (subResource_) resource += "?" + *subResource_;
    return resource;
}

std::vector<std::pair<std::string, std::string>> HttpS3ObjectRequest::S3Headers() const {
    std::vector<std::pair<std::string, std::string>> headers = HttpS3Request::S3Headers();
    // Sent whenever a source key is set; an unset source bucket is treated as empty.
    if (sourceKey_) headers.emplace_back("x-amz-copy-source", sourceBucket_.value_or("") + escapeS3KeyPath(sourceKey_));
    if (storageClass_) headers.emplace_back("x-amz-storage-class", *storageClass_);
    return headers;
}

std::optional<std::string> HttpS3ObjectRequest::signedContentType() const {
    // Only a plain PUT signs a Content-Type; gets, heads, deletes and copies sign none.
    if (requestMethod() != "PUT" || sourceKey_) return std::nullopt;
    // The order is the explicit mimeType_, then the type of the body file, then the default. For
    // example, PUTRequestForData with no MIME type set falls through to application/octet-stream.
    if (mimeType_) return mimeType_;
    if (std::optional<std::string> path = postBodyFilePath()) {
        if (std::optional<std::string> type = mimeTypeForFileAtPath(*path)) return type;
    }
    return std::string(kDefaultMimeType);
}

bool HttpS3ObjectRequest::readsReplyDocument(int status) const {
    // A copy answers with a document (and may report a failure inside a 200); a get answers
    // with the caller's object, which is read only as an error.
    return status >= 400 || sourceKey_.has_value();
}

}  // namespace cloud
