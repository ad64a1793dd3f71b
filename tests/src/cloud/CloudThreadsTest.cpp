// The class-wide credentials used from several threads: requests built while `authenticate`
// runs wait for it and carry the new token; S3's shared keys change while requests are signed.
// Run under ThreadSanitizer too (bash scripts/tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/foundation/Secret.h"
#include "src/cloud/HttpCloudFilesContainerRequest.h"
#include "src/cloud/HttpS3ObjectRequest.h"
#include "tests/src/cloud/CloudFilesTestPeer.h"
#include "tests/support/BoundedWait.h"

namespace {

using cloud::HttpCloudFilesContainerRequest;
using cloud::HttpCloudFilesRequest;
using cloud::HttpS3ObjectRequest;
using cloud::HttpS3Request;
using cloud_test::CloudFilesTestPeer;

TEST(CloudThreads, RequestsBuiltDuringAuthenticationCarryTheNewToken) {
    auto peer = std::make_shared<CloudFilesTestPeer>();
    HttpCloudFilesRequest::resetForTesting();
    HttpCloudFilesRequest::setAuthenticationURL(peer->authenticationURL());
    HttpCloudFilesRequest::setUsername(std::string(CloudFilesTestPeer::kUser));
    HttpCloudFilesRequest::setApiKey(platform::Secret(CloudFilesTestPeer::kKey));

    peer->holdAuthentications(true);
    auto authError = std::make_shared<platform::ErrorRef>();
    tvapp::test::Worker authenticating([authError] { *authError = HttpCloudFilesRequest::authenticate(); });
    // The authentication request has reached the peer: `authenticate` holds the lock now.
    ASSERT_TRUE(peer->server().waitForRequests(1));

    constexpr int kBuilders = 4;
    auto tokens = std::make_shared<std::vector<std::string>>(kBuilders);
    std::vector<std::unique_ptr<tvapp::test::Worker>> builders;
    for (int i = 0; i < kBuilders; ++i) {
        builders.push_back(std::make_unique<tvapp::test::Worker>([tokens, i] {
            auto r = HttpCloudFilesContainerRequest::listRequest();
            (*tokens)[i] = r->requestHeaders()->get("X-Auth-Token").str();
        }));
    }
    peer->holdAuthentications(false);
    ASSERT_TRUE(authenticating.joinWithin());
    for (auto& b : builders) ASSERT_TRUE(b->joinWithin());

    ASSERT_EQ(*authError, nullptr);
    for (const std::string& token : *tokens) EXPECT_EQ(token, peer->currentToken());
    HttpCloudFilesRequest::resetForTesting();
}

TEST(CloudThreads, SharedS3KeysChangeWhileRequestsAreSigned) {
    HttpS3Request::resetForTesting();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    tvapp::test::Worker setter([stop] {
        for (int i = 0; !*stop; ++i) {
            HttpS3Request::setSharedAccessKey("key-" + std::to_string(i % 3));
            HttpS3Request::setSharedSecretAccessKey(platform::Secret("secret-" + std::to_string(i % 3)));
        }
    });
    std::vector<std::unique_ptr<tvapp::test::Worker>> signers;
    for (int t = 0; t < 3; ++t) {
        signers.push_back(std::make_unique<tvapp::test::Worker>([] {
            for (int i = 0; i < 200; ++i) {
                auto r = HttpS3ObjectRequest::requestWithBucket("b", "k");
                r->buildRequestHeaders();
                EXPECT_EQ(r->requestHeaders()->get("Authorization").str().rfind("AWS ", 0), 0u);
            }
        }));
    }
    for (auto& s : signers) ASSERT_TRUE(s->joinWithin());
    *stop = true;
    ASSERT_TRUE(setter.joinWithin());
    HttpS3Request::resetForTesting();
}

}  // namespace
