/*
 * Builds buckets with their owner fields filled, and renders a one-line description in which an
 * unset creation date prints as an empty value.
 */
#include "src/cloud/HttpS3Bucket.h"

#include "platform/foundation/Format.h"

namespace cloud {

HttpS3BucketRef HttpS3Bucket::bucketWithOwnerID(std::string ownerID, std::string ownerName) {
    auto bucket = std::make_shared<HttpS3Bucket>();
    bucket->ownerID = std::move(ownerID);
    bucket->ownerName = std::move(ownerName);
    return bucket;
}

std::string HttpS3Bucket::description() const {
    const platform::Value date = creationDate ? platform::Value::date(*creationDate) : platform::Value();
    return platform::fmt("Name: %@ creationDate: %@ ownerID: %@ ownerName: %@", name, date, ownerID, ownerName);
}

}  // namespace cloud
