/*
 * Declares the bucket-listing request: a static factory, a read-only list of buckets filled while
 * the reply is parsed, and the listing hooks that the base reader calls. The constructor is
 * protected, and HttpRequest is a friend so that its create template can reach it. The owner
 * fields and the current bucket are scratch state used during one parse.
 */
#pragma once
// HttpS3ServiceRequest: lists the account's buckets (GET of the service host).
#include <memory>
#include <string>
#include <vector>

#include "src/cloud/HttpS3Bucket.h"
#include "src/cloud/HttpS3Request.h"

namespace cloud {

class HttpS3ServiceRequest;
using HttpS3ServiceRequestRef = std::shared_ptr<HttpS3ServiceRequest>;

class HttpS3ServiceRequest : public HttpS3Request {
public:
    static HttpS3ServiceRequestRef serviceRequest();

    const std::vector<HttpS3BucketRef>& buckets() const { return buckets_; }

    std::string className() const override { return "HttpS3ServiceRequest"; }

protected:
    HttpS3ServiceRequest() = default;
    common::http::HttpRequestRef newRequestOfSameClass(std::optional<common::http::Url> url) const override;
    void startS3Element(const std::string& name, const std::vector<std::string>& stack) override;
    void endS3Element(const std::string& name, const std::string& text, const std::vector<std::string>& stack) override;
    void clearResults() override;

private:
    friend class common::http::HttpRequest;
    std::vector<HttpS3BucketRef> buckets_;
    HttpS3BucketRef currentBucket_;
    std::string ownerID_;
    std::string ownerName_;
};

}  // namespace cloud
