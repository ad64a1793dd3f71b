/*
 * Lists buckets by collecting Bucket elements from the service's XML reply into HttpS3Bucket
 * records. The base reader calls the hooks in document order, and each bucket receives the owner
 * ID and name read so far when it starts. clearResults empties everything before each read,
 * including a retried one.
 */
#include "src/cloud/HttpS3ServiceRequest.h"

#include "src/cloud/CloudDates.h"

namespace cloud {

using namespace std::string_view_literals;

HttpS3ServiceRequestRef HttpS3ServiceRequest::serviceRequest() {
    // Only the method is set; the URL comes from the base's buildURLString when the request
    // starts.
    auto request = create<HttpS3ServiceRequest>(std::nullopt);
    request->setRequestMethod("GET");
    return request;
}

common::http::HttpRequestRef HttpS3ServiceRequest::newRequestOfSameClass(std::optional<common::http::Url> url) const {
    auto request = create<HttpS3ServiceRequest>(std::move(url));
    // The copy keeps the given URL and takes the keys, scheme, date and policy, so it signs as the
    // original did.
    copyS3FieldsTo(*request);
    return request;
}

void HttpS3ServiceRequest::clearResults() {
    buckets_.clear();
    currentBucket_.reset();
    ownerID_.clear();
    ownerName_.clear();
}

void HttpS3ServiceRequest::startS3Element(const std::string& name, const std::vector<std::string>&) {
    // The owner values are copied when the bucket starts, so only an owner read before that point
    // is attached to it.
    if (name == "Bucket"sv) currentBucket_ = HttpS3Bucket::bucketWithOwnerID(ownerID_, ownerName_);
}

void HttpS3ServiceRequest::endS3Element(const std::string& name, const std::string& text,
                                        const std::vector<std::string>&) {
    if (name == "ID"sv) ownerID_ = text;
    else if (name == "DisplayName"sv) ownerName_ = text;
    // Name and CreationDate elements outside a Bucket are ignored.
    if (!currentBucket_) return;
    // Moving the bucket out leaves currentBucket_ empty, so elements after the closing Bucket tag
    // do not touch it.
    if (name == "Bucket"sv) buckets_.push_back(std::move(currentBucket_));
    else if (name == "Name"sv) currentBucket_->name = text;
    else if (name == "CreationDate"sv) currentBucket_->creationDate = parseListingDate(text);
}

}  // namespace cloud
