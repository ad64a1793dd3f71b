#pragma once
// One key of a bucket, as a bucket listing gives it, with the requests that act on it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace cloud {

class HttpS3BucketObject;
class HttpS3ObjectRequest;
using HttpS3BucketObjectRef = std::shared_ptr<HttpS3BucketObject>;

class HttpS3BucketObject {
public:
    static HttpS3BucketObjectRef objectWithBucket(std::string bucket);

    // Requests for this key (not started).
    std::shared_ptr<HttpS3ObjectRequest> GETRequest() const;
    std::shared_ptr<HttpS3ObjectRequest> PUTRequestWithFile(const std::string& filePath) const;
    std::shared_ptr<HttpS3ObjectRequest> DELETERequest() const;

    // "Key: %@ lastModified: %@ ETag: %@ size: %llu ownerID: %@ ownerName: %@"
    std::string description() const;

    std::string bucket;
    std::string key;
    std::optional<double> lastModified;  // seconds since 1970
    std::string ETag;
    uint64_t size = 0;
    std::string ownerID;
    std::string ownerName;
};

}  // namespace cloud
