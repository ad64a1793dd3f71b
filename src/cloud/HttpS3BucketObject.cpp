/*
 * Creates objects tied to a bucket and turns each into an unstarted object request through
 * HttpS3ObjectRequest's factories, passing the bucket and key as they stand.
 */
#include "src/cloud/HttpS3BucketObject.h"

#include "platform/foundation/Format.h"
#include "src/cloud/HttpS3ObjectRequest.h"

namespace cloud {

HttpS3BucketObjectRef HttpS3BucketObject::objectWithBucket(std::string bucket) {
    auto object = std::make_shared<HttpS3BucketObject>();
    object->bucket = std::move(bucket);
    return object;
}

// An object whose key was never set passes an empty key.
std::shared_ptr<HttpS3ObjectRequest> HttpS3BucketObject::GETRequest() const {
    return HttpS3ObjectRequest::requestWithBucket(bucket, key);
}

std::shared_ptr<HttpS3ObjectRequest> HttpS3BucketObject::PUTRequestWithFile(const std::string& filePath) const {
    return HttpS3ObjectRequest::PUTRequestForFile(filePath, bucket, key);
}

std::shared_ptr<HttpS3ObjectRequest> HttpS3BucketObject::DELETERequest() const {
    return HttpS3ObjectRequest::DELETERequestWithBucket(bucket, key);
}

std::string HttpS3BucketObject::description() const {
    const platform::Value date = lastModified ? platform::Value::date(*lastModified) : platform::Value();
    // Widened to unsigned long long so it matches %llu whatever width uint64_t has.
    return platform::fmt("Key: %@ lastModified: %@ ETag: %@ size: %llu ownerID: %@ ownerName: %@", key, date, ETag,
                         static_cast<unsigned long long>(size), ownerID, ownerName);
}

}  // namespace cloud
