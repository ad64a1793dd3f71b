// The connectors' exchange against a loopback server: both ways of sending, the time-out of a
// synchronous send, credentials from the address as a Basic header only, replies bounded at
// what a service sends, and cookies deleted for one host while the others stay.
#include "src/sns/connectorkit/ServiceConnection.h"

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/network/HttpCookieStorage.h"
#include "platform/network/TlsIdentity.h"
#include "src/common/http/HttpRequestError.h"
#include "src/common/utils/Base64Codec.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/SecretCanaries.h"
#include "tests/support/TlsTestCerts.h"

namespace {

using sns::services::ServiceCall;
using sns::services::ServiceConnection;
using sns::services::ServiceExchange;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// /echo answers with "method target auth body", writing "-" when no Authorization header was sent.
// /stall accepts the request but never replies.
class ServiceConnectionTest : public testing::Test {
protected:
    ServiceConnectionTest() {
        server_.route("/echo", [](const TestRequest& r) {
            return TestResponse::text(r.method + " " + r.target + " " + r.header("Authorization").value_or("-") + " " +
                                      r.body);
        });
        TestResponse stall = TestResponse::text("never");
        stall.fault = TestResponse::Fault::NoReply;
        server_.route("/stall", stall);
    }

    HttpTestServer server_;
};

// The completion must run on the main thread and exactly once. The pump after the first answer
// gives a second answer a chance to show up.
TEST_F(ServiceConnectionTest, StartedExchangeAnswersOnceOnTheMainLoop) {
    int answers = 0;
    ServiceExchange seen;
    const ServiceCall call{"POST", server_.url("/echo?x=1"), {{"Content-Type", "text/plain"}}, "hello", 10};
    auto request = ServiceConnection::start(call, [&](const ServiceExchange& exchange) {
        EXPECT_TRUE(platform::RunLoop::isMainThread());
        ++answers;
        seen = exchange;
    });
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return answers > 0; }));
    tvapp::test::pumpPending();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(seen.status, 200);
    // "-" shows that no Authorization header was sent, and the query stays in the target.
    EXPECT_EQ(seen.body, "POST /echo?x=1 - hello");
    EXPECT_FALSE(seen.error);
}

// With a 0.3 second time-out against a server that never replies, the result is status 0 and a
// timed-out error.
TEST_F(ServiceConnectionTest, SynchronousSendEndsAtItsTimeOut) {
    const ServiceExchange exchange = ServiceConnection::sendSynchronously({"GET", server_.url("/stall"), {}, "", 0.3});
    EXPECT_EQ(exchange.status, 0);
    ASSERT_TRUE(exchange.error);
    EXPECT_EQ(exchange.error->code(), common::http::RequestTimedOutErrorType);
}

// The user and password are percent-escaped in the address. They must arrive decoded, only inside
// a Basic Authorization header, with the target free of them, and they must never appear in the
// log.
TEST_F(ServiceConnectionTest, AddressCredentialsTravelOnlyAsABasicHeader) {
    tvapp::test::SecretCanaries canaries;
    const std::string password = canaries.make("password") + "/x";
    platform::LogCapture log;
    const std::string base = server_.baseUrl();
    const std::string address =
        "http://pin%40user:" + password.substr(0, password.size() - 2) + "%2Fx@" + base.substr(base.find("//") + 2);
    const ServiceExchange exchange = ServiceConnection::sendSynchronously({"GET", address + "/echo", {}, "", 10});
    const std::string prefix = "GET /echo Basic ";
    ASSERT_EQ(exchange.body.substr(0, prefix.size()), prefix);
    // The echo ends with " " followed by the empty body, so the trailing space is dropped before
    // decoding.
    const std::string credentials = exchange.body.substr(prefix.size(), exchange.body.size() - prefix.size() - 1);
    EXPECT_EQ(common::utils::Base64Codec::decodeString(credentials), std::optional("pin@user:" + password));
    tvapp::test::expectNoCanaryLeaks(canaries, log);
}

// A service's answer past kServiceReplyMaxBytes fails the call; a secret-free fetch (a
// picture) keeps the client's own bound.
TEST_F(ServiceConnectionTest, RepliesAreBoundedAtWhatAServiceSends) {
    // An answer exactly at kServiceReplyMaxBytes arrives. One byte more fails the call only when
    // carriesSecrets is true, and a fetch without secrets still arrives.
    const std::string fits(sns::services::kServiceReplyMaxBytes, 'x');
    server_.route("/fits", TestResponse::text(fits));
    server_.route("/past", TestResponse::text(fits + "x"));
    const struct {
        const char* name;
        const char* path;
        bool carriesSecrets;
        bool arrives;
    } cases[] = {
        {"an answer at the bound", "/fits", true, true},
        {"an answer a byte past it", "/past", true, false},
        {"a picture past it", "/past", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ServiceExchange exchange = ServiceConnection::sendSynchronously(
            {.url = server_.url(c.path), .timeOutSeconds = 30, .carriesSecrets = c.carriesSecrets});
        if (c.arrives) {
            EXPECT_FALSE(exchange.error);
            // GE rather than EQ, because the picture row gets one byte past the bound.
            EXPECT_GE(exchange.body.size(), fits.size());
            continue;
        }
        ASSERT_TRUE(exchange.error);
        EXPECT_EQ(exchange.error->code(), common::http::ConnectionFailureErrorType);
        EXPECT_EQ(exchange.error->localizedDescription(),
                  "The response is larger than the 4194304 bytes a response kept in memory may hold");
        // A failed call keeps no more than the bound's worth of body.
        EXPECT_LE(exchange.body.size(), fits.size());
    }
}

// With the test CA trusted, a CA-signed server passes for the first two names, but not for
// unlisted.localhost. A self-signed server fails even for a listed name. A failure gives status 0
// and an error.
TEST(ServiceConnectionTlsTest, VerifiesPeerNamesAgainstTheTestCa) {
    ASSERT_TRUE(platform::net::TlsTrust::addTrustedCertificatePem(tvapp::test::TlsTestCerts::shared().ca.certPem));
    const struct {
        HttpTestServer::Tls certificate;
        const char* host;
        bool verified;
    } cases[] = {
        {HttpTestServer::Tls::CaSigned, "bucket.localhost", true},
        {HttpTestServer::Tls::CaSigned, "renren.localhost", true},
        {HttpTestServer::Tls::CaSigned, "unlisted.localhost", false},
        {HttpTestServer::Tls::SelfSigned, "bucket.localhost", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        HttpTestServer server(HttpTestServer::Options{.tls = c.certificate});
        server.route("/ok", TestResponse::text("fine"));
        const std::string url = "https://" + std::string(c.host) + ":" + std::to_string(server.port()) + "/ok";
        const ServiceExchange exchange = ServiceConnection::sendSynchronously({"GET", url, {}, "", 10});
        EXPECT_EQ(exchange.status, c.verified ? 200 : 0);
        EXPECT_EQ(exchange.error == nullptr, c.verified);
    }
    platform::net::TlsTrust::removeAllAddedCertificates();
}

// Deleting for "A.localhost" matches without regard to case. It removes the host-only cookie for
// a.localhost and the domain cookies for a.localhost and for the parent localhost. It keeps
// b.localhost, aa.localhost (not a suffix at a label boundary) and the host-only cookie for
// sub.a.localhost.
TEST(ServiceConnectionCookiesTest, DeletingOneHostsCookiesKeepsTheOthers) {
    platform::net::HttpCookieStorage& jar = platform::net::HttpCookieStorage::shared();
    const struct {
        const char* domain;
        bool hostOnly;
        bool deleted;
    } cases[] = {
        {"a.localhost", true, true},   {"a.localhost", false, true},     {"b.localhost", true, false},
        {"aa.localhost", true, false}, {"sub.a.localhost", true, false}, {"localhost", false, true},
    };
    for (const auto& c : cases)
        jar.setCookie(platform::net::HttpCookie::make({.name = std::string("c-") + c.domain + (c.hostOnly ? "" : "-d"),
                                                       .value = "v",
                                                       .domain = c.domain,
                                                       .hostOnly = c.hostOnly}));
    ServiceConnection::deleteCookiesForHost("A.localhost");
    for (const auto& c : cases) {
        const std::string name = std::string("c-") + c.domain + (c.hostOnly ? "" : "-d");
        bool kept = false;
        for (const auto& cookie : jar.cookies()) {
            if (cookie->name() != name) continue;
            kept = true;
            // Each remaining test cookie is deleted as it is checked, so the shared jar does not
            // carry these cookies into other tests.
            jar.deleteCookie(*cookie);
        }
        EXPECT_EQ(kept, !c.deleted) << name;
    }
}

}  // namespace
