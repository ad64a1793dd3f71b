#pragma once
// Twitter as its REST sharer uses it, on 127.0.0.1: the service itself (a MicroblogTestProvider:
// the OAuth 1.0 legs, xAuth, and the calls below "/1/", each verified) and an image host on a
// loopback peer of its own, which takes "POST /api/2/upload.xml" only with OAuth Echo: its
// "X-Auth-Service-Provider" must be the service's verify-credentials address, and the
// "X-Verify-Credentials-Authorization" header must verify as the service's signature of a GET
// of that address. An accepted upload answers "<image><url>...</url></image>" unless the test
// sets another reply, and is recorded with its "message" part.
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/providers/LoopbackPeer.h"
#include "tests/support/providers/MicroblogTestProvider.h"

namespace tvapp::test {

class TwitterTestProvider {
public:
    explicit TwitterTestProvider(const std::string& followAccount = "tvapp_demo");
    TwitterTestProvider(const TwitterTestProvider&) = delete;
    TwitterTestProvider& operator=(const TwitterTestProvider&) = delete;

    MicroblogTestProvider& api() { return api_; }
    // "http://127.0.0.1:PORT" of the image host.
    std::string imageHostUrl() const { return imageHost_.server().baseUrl(); }
    // The address the Echo names.
    std::string verifyCredentialsUrl() const { return api_.baseUrl() + "/1/account/verify_credentials.json"; }
    void setUploadReply(int status, std::string body);

    // The "message" of each accepted upload, in order.
    std::vector<std::string> uploads() const;
    // The reason of each refused upload.
    std::vector<std::string> refusals() const;

private:
    TestResponse upload(const TestRequest& request);

    MicroblogTestProvider api_;
    mutable std::mutex mutex_;  // guards the four below
    int uploadStatus_ = 200;
    std::string uploadBody_ = "<?xml version=\"1.0\"?><image><url>http://img.example/p/1</url></image>";
    std::vector<std::string> uploads_;
    std::vector<std::string> refusals_;
    LoopbackPeer imageHost_;
};

}  // namespace tvapp::test
