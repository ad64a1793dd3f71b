#pragma once
// One Cloud Files container as an account or CDN listing describes it. Counts and sizes are
// 64-bit: a container passes 4 GB long before it passes any object limit.
#include <cstdint>
#include <memory>
#include <string>

namespace cloud {

class HttpCloudFilesContainer;
using HttpCloudFilesContainerRef = std::shared_ptr<HttpCloudFilesContainer>;

class HttpCloudFilesContainer {
public:
    static HttpCloudFilesContainerRef container() { return std::make_shared<HttpCloudFilesContainer>(); }

    std::string name;
    uint64_t count = 0;  // objects
    uint64_t bytes = 0;
    bool cdnEnabled = false;
    uint32_t ttl = 0;  // seconds
    std::string cdnURL;
    bool logRetention = false;
    std::string referrerACL;
    std::string useragentACL;
};

}  // namespace cloud
