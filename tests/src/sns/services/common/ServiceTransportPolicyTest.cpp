// Where secrets may go: https anywhere, plain http only to this machine; a call carrying them
// elsewhere is refused before anything is sent, both ways of sending.
#include "src/sns/services/common/ServiceTransportPolicy.h"

#include <gtest/gtest.h>

#include "src/sns/services/common/ServiceConnection.h"
#include "tests/support/RunLoopPump.h"

namespace {

using sns::services::ServiceConnection;
using sns::services::ServiceExchange;
using sns::services::ServiceTransportPolicy;

TEST(ServiceTransportPolicyTest, SecretsGoOverHttpsOrToThisMachine) {
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://api.example.org/x", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.9.9.9/x", true},
        {"http://[::1]:80/x", true},
        {"http://LOCALHOST/x", true},
        {"http://renren.localhost:1/x", true},
        {"http://api.example.org/x", false},
        {"http://10.0.0.1/x", false},
        {"http://localhost.example.org/x", false},
        {"http://notlocalhost/x", false},
        {"ftp://127.0.0.1/x", false},
        {"not an address", false},
    };
    // Streaming the address names the failing row in the test output.
    for (const auto& c : cases) EXPECT_EQ(ServiceTransportPolicy::maySendSecretsTo(c.address), c.allowed) << c.address;
}

TEST(ServiceTransportPolicyTest, ACallWithSecretsToTheOutsideOverHttpIsRefusedUnsent) {
    const ServiceExchange refused =
        ServiceConnection::sendSynchronously({"GET", "http://api.example.org/x", {}, "", 1});
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code(), sns::services::kServiceInsecureTransportError);
    // Status 0 shows that no response was ever read for the refused call.
    EXPECT_EQ(refused.status, 0);

    std::optional<ServiceExchange> started;
    // start returns false and does not call the callback during the call. The refusal still
    // arrives through the callback, later, from the run loop, so callers see one path for every
    // outcome.
    EXPECT_FALSE(ServiceConnection::start({"POST", "http://u:p@api.example.org/x", {}, "token=t", 1},
                                          [&](const ServiceExchange& exchange) { started = exchange; }));
    EXPECT_FALSE(started);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return started.has_value(); }));
    ASSERT_TRUE(started->error);
    EXPECT_EQ(started->error->code(), sns::services::kServiceInsecureTransportError);
}

TEST(ServiceTransportPolicyTest, LoggedAddressesShowSchemeHostAndPathOnly) {
    // loggableURL drops the user and password, the port, the query and the fragment, but keeps the
    // host's case. A relative address gives "(bad address)" instead.
    EXPECT_EQ(ServiceTransportPolicy::loggableURL("https://u:p@API.localhost:9/a/b?access_token=t#f"),
              "https://API.localhost/a/b");
    EXPECT_EQ(ServiceTransportPolicy::loggableURL("/relative"), "(bad address)");
}

}  // namespace
