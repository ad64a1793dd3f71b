#pragma once
// HttpS3ObjectRequest: gets, puts, copies, probes and deletes one object. The key travels as an
// escaped path ("my photo/a b.jpg" -> "/my%20photo/a%20b.jpg"), in the URL and in the signed
// resource alike. A put sends its MIME type as "Content-Type" (the file's type for a file
// body, else "application/octet-stream"); a file body is streamed from disk, and a get is
// written to a file when the caller sets a download destination. An object's own body is never
// read as an S3 document; an error reply is.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "src/cloud/HttpS3Request.h"

namespace cloud {

class HttpS3ObjectRequest;
using HttpS3ObjectRequestRef = std::shared_ptr<HttpS3ObjectRequest>;

class HttpS3ObjectRequest : public HttpS3Request {
public:
    static HttpS3ObjectRequestRef requestWithBucket(const std::string& bucket, const std::string& key);
    static HttpS3ObjectRequestRef requestWithBucket(const std::string& bucket, const std::string& key,
                                                    const std::string& subResource);
    static HttpS3ObjectRequestRef PUTRequestForData(std::string_view data, const std::string& bucket,
                                                    const std::string& key);
    static HttpS3ObjectRequestRef PUTRequestForFile(const std::string& filePath, const std::string& bucket,
                                                    const std::string& key);
    static HttpS3ObjectRequestRef COPYRequestFromBucket(const std::string& sourceBucket, const std::string& sourceKey,
                                                        const std::string& bucket, const std::string& key);
    static HttpS3ObjectRequestRef HEADRequestWithBucket(const std::string& bucket, const std::string& key);
    static HttpS3ObjectRequestRef DELETERequestWithBucket(const std::string& bucket, const std::string& key);

    const std::string& bucket() const { return bucket_; }
    void setBucket(std::string bucket) { bucket_ = std::move(bucket); }
    const std::optional<std::string>& key() const { return key_; }
    void setKey(std::optional<std::string> key) { key_ = std::move(key); }
    const std::optional<std::string>& sourceBucket() const { return sourceBucket_; }
    void setSourceBucket(std::optional<std::string> s) { sourceBucket_ = std::move(s); }
    const std::optional<std::string>& sourceKey() const { return sourceKey_; }
    void setSourceKey(std::optional<std::string> s) { sourceKey_ = std::move(s); }
    const std::optional<std::string>& mimeType() const { return mimeType_; }
    void setMimeType(std::optional<std::string> s) { mimeType_ = std::move(s); }
    const std::optional<std::string>& subResource() const { return subResource_; }
    void setSubResource(std::optional<std::string> s) { subResource_ = std::move(s); }
    const std::optional<std::string>& storageClass() const { return storageClass_; }
    void setStorageClass(std::optional<std::string> s) { storageClass_ = std::move(s); }

    std::string className() const override { return "HttpS3ObjectRequest"; }

protected:
    HttpS3ObjectRequest() = default;
    common::http::HttpRequestRef newRequestOfSameClass(std::optional<common::http::Url> url) const override;
    std::string buildURLString() const override;
    std::string canonicalizedResource() const override;
    std::vector<std::pair<std::string, std::string>> S3Headers() const override;
    std::optional<std::string> signedContentType() const override;
    bool readsReplyDocument(int status) const override;

private:
    friend class common::http::HttpRequest;
    static HttpS3ObjectRequestRef make(const std::string& method, const std::string& bucket, const std::string& key);

    std::string bucket_;
    std::optional<std::string> key_;
    std::optional<std::string> sourceBucket_;
    std::optional<std::string> sourceKey_;
    std::optional<std::string> mimeType_;
    std::optional<std::string> subResource_;
    std::optional<std::string> storageClass_;
};

}  // namespace cloud
