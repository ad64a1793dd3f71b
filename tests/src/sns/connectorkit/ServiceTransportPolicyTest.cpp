// Where secrets may go: https anywhere, plain http only to this machine; a call carrying them
// elsewhere is refused before anything is sent, both ways of sending, and so is a redirect that
// leads there.
#include "src/sns/connectorkit/ServiceTransportPolicy.h"

#include <gtest/gtest.h>

#include "platform/network/TlsIdentity.h"
#include "src/sns/connectorkit/ServiceConnection.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/OutsideHost.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/SecretCanaries.h"
#include "tests/support/TlsTestCerts.h"

namespace {

using sns::services::ServiceConnection;
using sns::services::ServiceExchange;
using sns::services::ServiceTransportPolicy;

// The allowed rows show that loopback means any 127.x address, "::1", or "localhost" in any case
// or ending in ".localhost". A host that only contains "localhost", a private network address,
// another scheme or unparsable text is refused.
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
    // Each failure prints its address.
    for (const auto& c : cases) EXPECT_EQ(ServiceTransportPolicy::maySendSecretsTo(c.address), c.allowed) << c.address;
}

TEST(ServiceTransportPolicyTest, ACallWithSecretsToTheOutsideOverHttpIsRefusedUnsent) {
    // The synchronous send returns the refusal itself; status 0 means nothing was answered.
    const ServiceExchange refused =
        ServiceConnection::sendSynchronously({"GET", "http://api.example.org/x", {}, "", 1});
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code(), sns::services::kServiceInsecureTransportError);
    EXPECT_EQ(refused.status, 0);

    // Holds the exchange the callback hands over, if it ever does.
    std::optional<ServiceExchange> started;
    // start returns false when it refuses, and its callback does not run inside the call. The
    // callback arrives later from the run loop, so the first check sees nothing and the pump then
    // waits for it.
    EXPECT_FALSE(ServiceConnection::start({"POST", "http://u:p@api.example.org/x", {}, "token=t", 1},
                                          [&](const ServiceExchange& exchange) { started = exchange; }));
    EXPECT_FALSE(started);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return started.has_value(); }));
    ASSERT_TRUE(started->error);
    EXPECT_EQ(started->error->code(), sns::services::kServiceInsecureTransportError);
}

// Each row: a call answered by a redirect; where the redirect leads and whether the call carries
// secrets decide whether it is followed. The outside host never sees a secret.
TEST(ServiceTransportPolicyTest, ARedirectIsFollowedOnlyWhereTheCallCouldGoDirectly) {
    // To is where the Location header points. Ends is how the call must finish: refused with the
    // policy's error, the redirect returned as the answer, or the target's 200.
    enum class To { Outside, SameOrigin, OtherLoopbackPort };
    enum class Ends { Refused, Followed, NotFollowed };
    const struct {
        const char* name;
        bool tls;
        int status;
        To to;
        bool carriesSecrets;
        Ends ends;
    } cases[] = {
        {"https, 307 to plain http elsewhere", true, 307, To::Outside, true, Ends::Refused},
        {"loopback, 307 to another host", false, 307, To::Outside, true, Ends::Refused},
        {"loopback, 302 to another host", false, 302, To::Outside, true, Ends::Refused},
        // The client follows no 308: the call ends with it, nothing sent on.
        {"https, 308 to plain http elsewhere", true, 308, To::Outside, true, Ends::NotFollowed},
        {"loopback, 308 to another host", false, 308, To::Outside, true, Ends::NotFollowed},
        {"https, 307 on the same origin", true, 307, To::SameOrigin, true, Ends::Followed},
        {"loopback, 307 to another loopback port", false, 307, To::OtherLoopbackPort, true, Ends::Followed},
        {"secret-free, 307 to another host", false, 307, To::Outside, false, Ends::Followed},
    };
    // The test CA is trusted once for every row and removed at the end of the test.
    ASSERT_TRUE(platform::net::TlsTrust::addTrustedCertificatePem(tvapp::test::TlsTestCerts::shared().ca.certPem));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh canaries for each row, so no row's secrets can match another's.
        tvapp::test::SecretCanaries canaries;
        const std::vector<std::string> secrets = {canaries.make("user"), canaries.make("password"),
                                                  canaries.make("token")};
        // With secrets the body carries all three canaries; otherwise "page=2" carries none.
        const std::string body =
            c.carriesSecrets ? "username=" + secrets[0] + "&password=" + secrets[1] + "&access_token=" + secrets[2]
                             : "page=2";
        // Answers "outside page" to anything and records each request it receives.
        tvapp::test::OutsideHost outside(tvapp::test::TestResponse::text("outside page"));
        tvapp::test::HttpTestServer other;
        tvapp::test::HttpTestServer service(tvapp::test::HttpTestServer::Options{
            .tls = c.tls ? tvapp::test::HttpTestServer::Tls::CaSigned : tvapp::test::HttpTestServer::Tls::None});
        // The landing route echoes method and body, so a followed redirect can be checked for
        // keeping both.
        const auto landed = [](const tvapp::test::TestRequest& r) {
            return tvapp::test::TestResponse::text("landed " + r.method + " " + r.body);
        };
        service.route("/landed", landed);
        other.route("/landed", landed);
        // The https origin names the service by the host "bucket.localhost" at the service's port.
        const std::string origin =
            c.tls ? "https://bucket.localhost:" + std::to_string(service.port()) : service.baseUrl();
        const std::string location = c.to == To::Outside      ? outside.url("/landed")
                                     : c.to == To::SameOrigin ? origin + "/landed"
                                                              : other.url("/landed");
        // The call is answered with the row's status and the chosen Location.
        service.route("/call", tvapp::test::TestResponse::text("moved", c.status).header("Location", location));

        const ServiceExchange exchange = ServiceConnection::sendSynchronously({.method = "POST",
                                                                               .url = origin + "/call",
                                                                               .body = body,
                                                                               .timeOutSeconds = 10,
                                                                               .carriesSecrets = c.carriesSecrets});

        // In every row, no request the outside host received may hold a secret in its target, its
        // body or any header.
        for (const auto& request : outside.requests()) {
            std::string seen = request.target + "\n" + request.body;
            for (const auto& [name, value] : request.headers) seen.append("\n").append(name).append(": ").append(value);
            for (const std::string& secret : secrets) EXPECT_EQ(seen.find(secret), std::string::npos) << seen;
        }
        switch (c.ends) {
            // The refusal has the policy's own text, and the outside host got nothing, so the
            // check comes before the redirect is followed.
            case Ends::Refused:
                ASSERT_TRUE(exchange.error);
                EXPECT_EQ(exchange.error->code(), sns::services::kServiceInsecureTransportError);
                EXPECT_EQ(exchange.error->localizedDescription(),
                          ServiceTransportPolicy::insecureTransportError()->localizedDescription());
                EXPECT_TRUE(outside.requests().empty());
                break;
            // A 308 comes back as the answer, with no error.
            case Ends::NotFollowed:
                EXPECT_FALSE(exchange.error);
                EXPECT_EQ(exchange.status, c.status);
                EXPECT_TRUE(outside.requests().empty());
                break;
            case Ends::Followed:
                EXPECT_FALSE(exchange.error);
                EXPECT_EQ(exchange.status, 200);
                // A 307 keeps method and body wherever it may go.
                EXPECT_EQ(exchange.body, c.to == To::Outside ? "outside page" : "landed POST " + body);
                // A call without secrets reaches the outside exactly once, its body unchanged.
                if (c.to == To::Outside) {
                    ASSERT_EQ(outside.requests().size(), 1u);
                    EXPECT_EQ(outside.requests()[0].body, body);
                }
                break;
        }
    }
    platform::net::TlsTrust::removeAllAddedCertificates();
}

// A logged address keeps the scheme, the host in its own case and the path. It drops the user
// info, port, query and fragment, and a relative address becomes "(bad address)".
TEST(ServiceTransportPolicyTest, LoggedAddressesShowSchemeHostAndPathOnly) {
    EXPECT_EQ(ServiceTransportPolicy::loggableURL("https://u:p@API.localhost:9/a/b?access_token=t#f"),
              "https://API.localhost/a/b");
    EXPECT_EQ(ServiceTransportPolicy::loggableURL("/relative"), "(bad address)");
}

}  // namespace
