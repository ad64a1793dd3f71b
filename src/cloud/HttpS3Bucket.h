#pragma once
// One bucket of the account, as the service listing gives it.
#include <memory>
#include <optional>
#include <string>

namespace cloud {

class HttpS3Bucket;
using HttpS3BucketRef = std::shared_ptr<HttpS3Bucket>;

class HttpS3Bucket {
public:
    static HttpS3BucketRef bucketWithOwnerID(std::string ownerID, std::string ownerName);

    // "Name: %@ creationDate: %@ ownerID: %@ ownerName: %@"
    std::string description() const;

    std::string name;
    std::optional<double> creationDate;  // seconds since 1970
    std::string ownerID;
    std::string ownerName;
};

}  // namespace cloud
