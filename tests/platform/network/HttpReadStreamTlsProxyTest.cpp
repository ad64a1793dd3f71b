// TLS validation, client identities and proxies of the read stream.
#include <gtest/gtest.h>

#include "platform/network/HttpReadStream.h"
#include "platform/network/NetErrors.h"
#include "platform/network/TlsIdentity.h"
#include "tests/platform/network/StreamTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TlsTestCerts.h"

using namespace platform;
using namespace platform::net;
using tvapp::test::HttpTestServer;
using tvapp::test::makeRequest;
using tvapp::test::runStream;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;
using tvapp::test::TlsTestCerts;

namespace {

class TlsStream : public ::testing::Test {
protected:
    // Added CA certificates are process-wide, so each fixture test drops them afterwards and the
    // next test starts with no extra trust.
    void TearDown() override { TlsTrust::removeAllAddedCertificates(); }

    static HttpTestServer::Options tlsOptions(HttpTestServer::Tls tls) {
        HttpTestServer::Options o;
        o.tls = tls;
        return o;
    }
    // Runs one GET with the given TLS and proxy settings, which default to default-constructed
    // values. Both are applied before runStream starts the stream.
    static tvapp::test::StreamRun get(const std::string& url, TlsSettings tls = {}, ProxySettings proxy = {}) {
        auto s = HttpReadStream::create(makeRequest("GET", url));
        s->setTlsSettings(std::move(tls));
        s->setProxy(std::move(proxy));
        return runStream(s);
    }
};

}  // namespace

TEST_F(TlsStream, UntrustedCertificatesFailWithTlsStatusCodes) {
    struct Case {
        HttpTestServer::Tls tls;
        bool trustCa;
        long code;
    };
    // A trusted CA does not rescue the self-signed server because that CA did not sign its
    // certificate, so both self-signed rows expect kSslNoRootCert. The expired row trusts the CA,
    // so only the expiry can cause its failure.
    const Case cases[] = {
        {HttpTestServer::Tls::SelfSigned, false, kSslNoRootCert},
        {HttpTestServer::Tls::SelfSigned, true, kSslNoRootCert},
        {HttpTestServer::Tls::CaSigned, false, kSslUnknownRootCert},
        {HttpTestServer::Tls::Expired, true, kSslCertExpired},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tls));
        // Clears trust left by the previous case, so a row with trustCa false really runs without
        // the CA.
        TlsTrust::removeAllAddedCertificates();
        if (c.trustCa) {
            ASSERT_TRUE(TlsTrust::addTrustedCertificatePem(TlsTestCerts::shared().ca.certPem));
        }
        HttpTestServer server(tlsOptions(c.tls));
        server.route("/s", TestResponse::text("secret"));
        auto r = get(server.url("/s"));
        ASSERT_NE(r.error, nullptr);
        EXPECT_EQ(r.error->domain(), kStreamSocketSSLErrorDomain);
        EXPECT_EQ(r.error->code(), c.code);
        EXPECT_TRUE(isSslStatus(r.error->code()));
        EXPECT_EQ(r.body, "");
        // A request count of zero shows the handshake failed before any HTTP request reached the
        // server.
        EXPECT_EQ(server.requestCount(), 0u);
    }
}

TEST_F(TlsStream, PassesWithValidationOffOrWithTheTestCaTrusted) {
    HttpTestServer selfSigned(tlsOptions(HttpTestServer::Tls::SelfSigned));
    selfSigned.route("/s", TestResponse::text("self"));
    TlsSettings off;
    off.validatesCertificateChain = false;
    // Validation is off and the peer name is cleared, so neither the chain nor the host name can
    // reject the self-signed certificate.
    off.peerName = "";
    auto r = get(selfSigned.url("/s"), off);
    ASSERT_EQ(r.error, nullptr);
    EXPECT_EQ(r.body, "self");

    // Validation stays on for the next stream to the same server: the unvalidated connection
    // is not handed to it.
    auto again = HttpReadStream::create(makeRequest("GET", selfSigned.url("/s")));
    // Asks for a persistent connection, so reuse would be possible. The expected TLS failure then
    // shows the earlier connection, opened without validation, was not handed over.
    again->setAttemptPersistentConnection(true);
    auto checked = runStream(again);
    ASSERT_NE(checked.error, nullptr);
    EXPECT_TRUE(isSslStatus(checked.error->code()));

    HttpTestServer caSigned(tlsOptions(HttpTestServer::Tls::CaSigned));
    caSigned.route("/s", TestResponse::text("trusted"));
    ASSERT_TRUE(TlsTrust::addTrustedCertificatePem(TlsTestCerts::shared().ca.certPem));
    // Malformed PEM yields false. The next request still succeeds, so the CA added just before
    // stays trusted.
    EXPECT_FALSE(TlsTrust::addTrustedCertificatePem("not a certificate"));
    auto t = get(caSigned.url("/s"));
    ASSERT_EQ(t.error, nullptr);
    EXPECT_EQ(t.body, "trusted");
    // The certificate names 127.0.0.1 and localhost only.
    auto wrongName = get("https://127.0.0.2:" + std::to_string(caSigned.port()) + "/s");
    if (wrongName.error && wrongName.error->domain() == kStreamSocketSSLErrorDomain) {
        EXPECT_EQ(wrongName.error->code(), kSslXCertChainInvalid);
    }
}

TEST_F(TlsStream, ClientIdentityFromPkcs12) {
    HttpTestServer::Options o = tlsOptions(HttpTestServer::Tls::CaSigned);
    o.requireClientCertificate = true;
    HttpTestServer server(o);
    server.route("/me", TestResponse::text("known client"));
    ASSERT_TRUE(TlsTrust::addTrustedCertificatePem(TlsTestCerts::shared().ca.certPem));
    const std::string p12 = TlsTestCerts::shared().clientPkcs12("pass phrase");

    ErrorRef err;
    // A wrong pass phrase gives a null identity and sets err in the TLS error domain.
    EXPECT_EQ(TlsIdentity::fromPkcs12(p12, Secret("wrong"), &err), nullptr);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->domain(), kStreamSocketSSLErrorDomain);
    // err is not checked after this call, so it may still hold the error from the previous call.
    EXPECT_EQ(TlsIdentity::fromPkcs12("garbage", Secret("pass phrase"), &err), nullptr);

    auto identity = TlsIdentity::fromPkcs12(p12, Secret("pass phrase"), &err);
    ASSERT_NE(identity, nullptr);
    EXPECT_NE(identity->subject().find("tvapp test client"), std::string::npos);
    // The identity's description must not contain the pass phrase it was opened with.
    EXPECT_EQ(identity->description().find("pass phrase"), std::string::npos);

    // The server requires a client certificate, so a stream without an identity fails during the
    // handshake.
    auto without = get(server.url("/me"));
    ASSERT_NE(without.error, nullptr);
    EXPECT_TRUE(isSslStatus(without.error->code()));

    TlsSettings tls;
    tls.identity = identity;
    // The CA is also passed to this stream in its own settings, alongside the global trust added
    // above.
    tls.certificatesPem = {TlsTestCerts::shared().ca.certPem};
    auto with = get(server.url("/me"), tls);
    ASSERT_EQ(with.error, nullptr);
    EXPECT_EQ(with.body, "known client");
}

TEST(ProxyStream, PlainHttpGoesThroughTheProxyAsAnAbsoluteRequest) {
    HttpTestServer origin;
    origin.route("/x", TestResponse::text("from origin"));
    HttpTestServer proxy;
    // The proxy echoes the request target, so the body shows the exact form the stream sent. Here
    // that form is the full origin URL with its query, not just the path.
    proxy.setHandler([](const TestRequest& r) { return TestResponse::text("via proxy " + r.target); });
    auto s = HttpReadStream::create(makeRequest("GET", origin.url("/x?q=1")));
    ProxySettings p;
    p.kind = ProxySettings::Kind::Http;
    p.host = "127.0.0.1";
    p.port = proxy.port();
    s->setProxy(p);
    auto r = runStream(s);
    ASSERT_EQ(r.error, nullptr);
    EXPECT_EQ(r.body, "via proxy " + origin.url("/x?q=1"));
    // The origin is never contacted, so the proxy alone produced the answer.
    EXPECT_EQ(origin.requestCount(), 0u);
}

TEST(ProxyStream, HttpsTunnelsThroughConnectAndA407IsTheResponse) {
    // Uses global trust without the fixture, so the CA is removed by hand at the end of the test.
    TlsTrust::addTrustedCertificatePem(TlsTestCerts::shared().ca.certPem);
    HttpTestServer::Options oo;
    oo.tls = HttpTestServer::Tls::CaSigned;
    HttpTestServer origin(oo);
    origin.route("/x", TestResponse::text("tunnelled"));
    HttpTestServer::Options po;
    po.connectProxy = true;
    po.proxyAuthorization = "Basic dXNlcjpwdw==";
    HttpTestServer proxy(po);
    ProxySettings p;
    p.kind = ProxySettings::Kind::Http;
    p.host = "127.0.0.1";
    p.port = proxy.port();

    auto s1 = HttpReadStream::create(makeRequest("GET", origin.url("/x")));
    s1->setProxy(p);
    auto denied = runStream(s1);
    // A 407 from the proxy comes back as a normal response with its challenge header, not as a
    // stream error.
    ASSERT_EQ(denied.error, nullptr);
    ASSERT_NE(denied.response, nullptr);
    EXPECT_EQ(denied.response->statusCode(), 407);
    EXPECT_EQ(denied.response->headerField("Proxy-Authenticate"), "Basic realm=\"proxy\"");
    EXPECT_EQ(origin.requestCount(), 0u);

    auto req = makeRequest("GET", origin.url("/x"));
    req->setHeaderField("Proxy-Authorization", "Basic dXNlcjpwdw==");
    auto s2 = HttpReadStream::create(req);
    s2->setProxy(p);
    auto ok = runStream(s2);
    ASSERT_EQ(ok.error, nullptr);
    EXPECT_EQ(ok.response->statusCode(), 200);
    EXPECT_EQ(ok.body, "tunnelled");
    auto plog = proxy.requests();
    // Two entries: the denied first attempt, then the CONNECT that carried credentials. The second
    // entry's target is the origin as host:port.
    ASSERT_EQ(plog.size(), 2u);
    EXPECT_EQ(plog[1].method, "CONNECT");
    EXPECT_EQ(plog[1].target, "127.0.0.1:" + std::to_string(origin.port()));
    // The proxy's credentials stay with the proxy.
    auto olog = origin.requests();
    ASSERT_EQ(olog.size(), 1u);
    // The origin sees the request through the tunnel without the Proxy-Authorization header that
    // was set on it.
    EXPECT_FALSE(olog[0].header("Proxy-Authorization"));
    TlsTrust::removeAllAddedCertificates();
}

TEST(ProxyStream, Socks5WithAndWithoutCredentials) {
    HttpTestServer origin;
    origin.route("/x", TestResponse::text("socks ok"));
    // Each pass builds a new SOCKS server, so request counts start at zero. The origin server is
    // shared by both passes.
    for (bool withAuth : {false, true}) {
        SCOPED_TRACE(withAuth);
        HttpTestServer::Options o;
        o.socks5 = true;
        if (withAuth) o.proxyAuthorization = "alice:s3cret";
        HttpTestServer socks(o);
        ProxySettings p;
        p.kind = ProxySettings::Kind::Socks;
        p.host = "127.0.0.1";
        p.port = socks.port();
        if (withAuth) {
            p.socksUser = "alice";
            p.socksPassword = Secret("s3cret");
        }
        auto s = HttpReadStream::create(makeRequest("GET", origin.url("/x")));
        s->setProxy(p);
        auto r = runStream(s);
        ASSERT_EQ(r.error, nullptr);
        EXPECT_EQ(r.body, "socks ok");
        ASSERT_EQ(socks.requestCount(), 1u);
        // The SOCKS server records the destination it was asked to reach as host:port.
        EXPECT_EQ(socks.requests()[0].target, "127.0.0.1:" + std::to_string(origin.port()));

        if (withAuth) {
            // The same proxy settings with a wrong password must fail, though no particular error
            // code is required.
            p.socksPassword = Secret("wrong");
            auto s2 = HttpReadStream::create(makeRequest("GET", origin.url("/x")));
            s2->setProxy(p);
            auto bad = runStream(s2);
            ASSERT_NE(bad.error, nullptr);
        }
    }
}

TEST(ProxyStream, ARefusingProxyIsAConnectionError) {
    HttpTestServer origin;
    ProxySettings p;
    p.kind = ProxySettings::Kind::Http;
    p.host = "127.0.0.1";
    // Connecting to a closed port is refused, so the error is the POSIX refusal code rather than a
    // TLS or HTTP status.
    p.port = HttpTestServer::closedPort();
    auto s = HttpReadStream::create(makeRequest("GET", origin.url("/x")));
    s->setProxy(p);
    auto r = runStream(s);
    ASSERT_NE(r.error, nullptr);
    EXPECT_EQ(r.error->code(), kPosixConnectionRefused);
    EXPECT_EQ(origin.requestCount(), 0u);
}
