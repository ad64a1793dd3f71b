/*
 * Declares the bucket request's settable inputs, its parsed outputs, and the hooks HttpS3Request
 * calls to build, sign and parse. Inputs are plain fields that are read when the URL is composed,
 * so a change shows up only in a URL built after it. Outputs fill while the reply is parsed, and
 * clearResults resets them.
 */
#pragma once
// HttpS3BucketRequest: lists a bucket's keys (prefix, marker, delimiter, max-keys), or creates
// or deletes the bucket. Query values are escaped as unreserved text, so "a+b&c=d" arrives
// whole; max-keys 0 (or below) sends none.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/cloud/HttpS3BucketObject.h"
#include "src/cloud/HttpS3Request.h"

namespace cloud {

class HttpS3BucketRequest;
using HttpS3BucketRequestRef = std::shared_ptr<HttpS3BucketRequest>;

class HttpS3BucketRequest : public HttpS3Request {
public:
    static HttpS3BucketRequestRef requestWithBucket(const std::string& bucket);
    // The sub-resource is placed after '?' as given, unescaped, and is also part of the signed
    // resource.
    static HttpS3BucketRequestRef requestWithBucket(const std::string& bucket, const std::string& subResource);
    static HttpS3BucketRequestRef PUTRequestWithBucket(const std::string& bucket);
    static HttpS3BucketRequestRef DELETERequestWithBucket(const std::string& bucket);

    const std::string& bucket() const { return bucket_; }
    void setBucket(std::string bucket) { bucket_ = std::move(bucket); }
    const std::optional<std::string>& subResource() const { return subResource_; }
    void setSubResource(std::optional<std::string> s) { subResource_ = std::move(s); }
    const std::optional<std::string>& prefix() const { return prefix_; }
    void setPrefix(std::optional<std::string> s) { prefix_ = std::move(s); }
    const std::optional<std::string>& marker() const { return marker_; }
    void setMarker(std::optional<std::string> s) { marker_ = std::move(s); }
    const std::optional<std::string>& delimiter() const { return delimiter_; }
    void setDelimiter(std::optional<std::string> s) { delimiter_ = std::move(s); }
    int32_t maxResultCount() const { return maxResultCount_; }
    void setMaxResultCount(int32_t n) { maxResultCount_ = n; }

    // Filled in reply order, one entry per Contents element.
    const std::vector<HttpS3BucketObjectRef>& objects() const { return objects_; }
    const std::vector<std::string>& commonPrefixes() const { return commonPrefixes_; }
    // True only when the reply's IsTruncated text was exactly "true".
    bool isTruncated() const { return isTruncated_; }

    std::string className() const override { return "HttpS3BucketRequest"; }

protected:
    HttpS3BucketRequest() = default;
    common::http::HttpRequestRef newRequestOfSameClass(std::optional<common::http::Url> url) const override;
    std::string buildURLString() const override;
    std::string canonicalizedResource() const override;
    void startS3Element(const std::string& name, const std::vector<std::string>& stack) override;
    void endS3Element(const std::string& name, const std::string& text, const std::vector<std::string>& stack) override;
    void clearResults() override;

private:
    // Lets the base class's create<T> reach the protected constructor.
    friend class common::http::HttpRequest;
    static HttpS3BucketRequestRef make(const std::string& method, const std::string& bucket);
    std::string queryItems() const;

    std::string bucket_;
    std::optional<std::string> subResource_;
    std::optional<std::string> prefix_;
    std::optional<std::string> marker_;
    std::optional<std::string> delimiter_;
    int32_t maxResultCount_ = 0;

    std::vector<HttpS3BucketObjectRef> objects_;
    std::vector<std::string> commonPrefixes_;
    bool isTruncated_ = false;
    // The object being parsed; null between Contents elements.
    HttpS3BucketObjectRef currentObject_;
};

}  // namespace cloud
