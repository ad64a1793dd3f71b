/*
 * Builds bucket-level requests (list, create, delete) and parses the listing reply into objects,
 * common prefixes and a truncation flag. The factories set only the method and bucket.
 * buildURLString later composes the URL from the fields, and canonicalizedResource composes the
 * signed resource. Parsing is event-driven: startS3Element opens a new object at each Contents,
 * and endS3Element fills it from child elements and appends it on close. clearResults empties all
 * parsed output.
 */
#include "src/cloud/HttpS3BucketRequest.h"

#include "src/cloud/CloudDates.h"
#include "src/cloud/CloudEscapes.h"
#include "src/cloud/CloudNumbers.h"

namespace cloud {

using namespace std::string_view_literals;

HttpS3BucketRequestRef HttpS3BucketRequest::make(const std::string& method, const std::string& bucket) {
    // Created with no URL; buildURLString composes it from the fields set afterwards.
    HttpS3BucketRequestRef request = create<HttpS3BucketRequest>(std::nullopt);
    request->setRequestMethod(method);
    request->bucket_ = bucket;
    return request;
}

HttpS3BucketRequestRef HttpS3BucketRequest::requestWithBucket(const std::string& bucket) { return make("GET", bucket); }

HttpS3BucketRequestRef HttpS3BucketRequest::requestWithBucket(const std::string& bucket,
                                                              const std::string& subResource) {
    HttpS3BucketRequestRef request = make("GET", bucket);
    request->subResource_ = subResource;
    return request;
}

HttpS3BucketRequestRef HttpS3BucketRequest::PUTRequestWithBucket(const std::string& bucket) {
    return make("PUT", bucket);
}

HttpS3BucketRequestRef HttpS3BucketRequest::DELETERequestWithBucket(const std::string& bucket) {
    return make("DELETE", bucket);
}

common::http::HttpRequestRef HttpS3BucketRequest::newRequestOfSameClass(std::optional<common::http::Url> url) const {
    auto request = create<HttpS3BucketRequest>(std::move(url));
    // Copies the bucket and query fields but not the parsed results, so the new request starts
    // with empty lists.
    copyS3FieldsTo(*request);
    request->bucket_ = bucket_;
    request->subResource_ = subResource_;
    request->prefix_ = prefix_;
    request->marker_ = marker_;
    request->delimiter_ = delimiter_;
    request->maxResultCount_ = maxResultCount_;
    return request;
}

std::string HttpS3BucketRequest::queryItems() const {
    std::string items;
    auto add = [&items](const std::string& item) {
        if (!items.empty()) items += '&';
        items += item;
    };
    if (prefix_) add("prefix=" + escapeS3QueryValue(*prefix_));
    if (marker_) add("marker=" + escapeS3QueryValue(*marker_));
    if (delimiter_) add("delimiter=" + escapeS3QueryValue(*delimiter_));
    // Only positive counts are sent; 0 leaves max-keys out.
    if (maxResultCount_ > 0) add("max-keys=" + std::to_string(maxResultCount_));
    return items;
}

std::string HttpS3BucketRequest::buildURLString() const {
    std::string url = schemeAndHost(bucket_) + "/";
    if (subResource_) url += "?" + *subResource_;
    const std::string items = queryItems();
    // Query items follow the sub-resource with '&'. For example, subResource "acl" plus prefix "x"
    // gives ".../?acl&prefix=x".
    if (!items.empty()) url += (subResource_ ? "&" : "?") + items;
    return url;
}

std::string HttpS3BucketRequest::canonicalizedResource() const {
    std::string resource = "/" + bucket_ + "/";
    // Query items are left out of the signed resource, so for that same example it is
    // "/bucket/?acl".
    if (subResource_) resource += "?" + *subResource_;
    return resource;
}

void HttpS3BucketRequest::clearResults() {
    objects_.clear();
    commonPrefixes_.clear();
    isTruncated_ = false;
    currentObject_.reset();
}

void HttpS3BucketRequest::startS3Element(const std::string& name, const std::vector<std::string>&) {
    // Each Contents element opens a fresh object stamped with this request's bucket.
    if (name == "Contents"sv) currentObject_ = HttpS3BucketObject::objectWithBucket(bucket_);
}

void HttpS3BucketRequest::endS3Element(const std::string& name, const std::string& text,
                                       const std::vector<std::string>& stack) {
    // Checked before the object guard because a CommonPrefixes entry is not inside Contents. A
    // Prefix with any other parent is not collected here.
    if (name == "Prefix"sv && !stack.empty() && stack.back() == "CommonPrefixes"sv) {
        commonPrefixes_.push_back(text);
        return;
    }
    if (name == "IsTruncated"sv) {
        // Only the exact text "true" sets the flag; "True" or "1" leave it false.
        isTruncated_ = text == "true";
        return;
    }
    // Outside a Contents element, the remaining fields are ignored.
    if (!currentObject_) return;
    HttpS3BucketObject& o = *currentObject_;
    // Moving leaves currentObject_ null, so later Key or ID elements outside Contents are dropped.
    // o stays valid because the vector now owns the object.
    if (name == "Contents"sv) objects_.push_back(std::move(currentObject_));
    else if (name == "Key"sv) o.key = text;
    else if (name == "LastModified"sv) o.lastModified = parseListingDate(text);
    else if (name == "ETag"sv) o.ETag = text;
    else if (name == "Size"sv) o.size = parseUnsigned64(text);
    else if (name == "ID"sv) o.ownerID = text;
    else if (name == "DisplayName"sv) o.ownerName = text;
}

}  // namespace cloud
