#pragma once
// A loopback Cloud Files peer for the Cloud Files request tests, on HttpTestServer:
// authentication at "/v1.0" (user and key checked, a fresh token each time), the storage
// interface under "/v1/AUTH_test" and the CDN interface under "/cdn/AUTH_test", both refusing
// any call without the current token (401). It keeps containers and objects in memory and
// serves XML listings with limit, marker, prefix and path; the CDN headers go out in the
// spelling a test chooses.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tests/support/HttpTestServer.h"

namespace cloud_test {

class CloudFilesTestPeer {
public:
    static constexpr const char* kUser = "account:user";
    static constexpr const char* kKey = "peer-api-key";

    CloudFilesTestPeer();

    std::string authenticationURL() const { return server_.url("/v1.0"); }
    std::string storageURL() const { return server_.url("/v1/AUTH_test"); }
    std::string cdnURL() const { return server_.url("/cdn/AUTH_test"); }
    tvapp::test::HttpTestServer& server() { return server_; }

    std::string currentToken() const;
    // The token stops working (the next calls get 401) until the next authentication.
    void expireToken();
    // The next authentication answers this reply instead.
    void answerNextAuthenticationWith(tvapp::test::TestResponse response);
    // Holds every authentication until released (for tests of concurrent callers).
    void holdAuthentications(bool hold);

    void addContainer(const std::string& name);
    // A size a listing and a HEAD report for the container, whatever it holds.
    void setReportedBytes(const std::string& container, uint64_t bytes);
    void setCdn(const std::string& container, std::string cdnEnabledText, unsigned ttl);
    // "X-CDN-Enabled", "X-CDN-URI", ... (false) or "X-Cdn-Enabled", "X-Cdn-Uri", ... (true).
    void useFallbackCdnSpellings(bool fallback);
    std::optional<std::string> object(const std::string& container, const std::string& path) const;
    std::map<std::string, std::string> metadata(const std::string& container, const std::string& path) const;

private:
    struct Object {
        std::string body;
        std::string contentType;
        std::map<std::string, std::string> metadata;
    };
    struct Container {
        std::map<std::string, Object> objects;
        std::optional<uint64_t> reportedBytes;
        std::string cdnEnabled = "False";
        unsigned ttl = 0;
    };

    tvapp::test::TestResponse handle(const tvapp::test::TestRequest& request);
    tvapp::test::TestResponse authenticate(const tvapp::test::TestRequest& request);
    tvapp::test::TestResponse storage(const tvapp::test::TestRequest& request, const std::string& rest);
    tvapp::test::TestResponse cdn(const tvapp::test::TestRequest& request, const std::string& rest);
    tvapp::test::TestResponse account(const tvapp::test::TestRequest& request) const;
    tvapp::test::TestResponse container(const tvapp::test::TestRequest& request, const std::string& name);
    tvapp::test::TestResponse objectCall(const tvapp::test::TestRequest& request, const std::string& containerName,
                                         const std::string& path);
    uint64_t bytesOf(const Container& c) const;

    tvapp::test::HttpTestServer server_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    int tokens_ = 0;
    std::string token_;
    std::optional<tvapp::test::TestResponse> nextAuthentication_;
    bool fallbackSpellings_ = false;
    std::map<std::string, Container> containers_;
};

}  // namespace cloud_test
