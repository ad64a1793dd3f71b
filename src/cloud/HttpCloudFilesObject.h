#pragma once
// One Cloud Files object: from an object listing, or read from the headers (and body) of a GET
// or HEAD of that object.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace cloud {

class HttpCloudFilesObject;
using HttpCloudFilesObjectRef = std::shared_ptr<HttpCloudFilesObject>;

class HttpCloudFilesObject {
public:
    static HttpCloudFilesObjectRef object() { return std::make_shared<HttpCloudFilesObject>(); }

    std::string name;
    std::string hash;  // the ETag text
    uint64_t bytes = 0;
    std::string contentType;
    std::optional<double> lastModified;  // seconds since 1970
    // The body when it was kept in memory; empty for a body sent from or written to a file.
    std::string data;
    // User metadata: the name after "X-Object-Meta-" -> value.
    std::map<std::string, std::string> metadata;
};

}  // namespace cloud
