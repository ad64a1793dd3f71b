// Which way a request goes: direct, through the caller's proxy, or through the proxy the system
// settings name (HTTP or SOCKS, with "no_proxy" exemptions); settings that cannot be read fail
// with code 6; proxies that ask for credentials (plain HTTP and an https CONNECT tunnel).
#include <gtest/gtest.h>

#include <map>

#include "platform/network/SystemProxySettings.h"
#include "src/common/http/HttpCredentials.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestError.h"
#include "src/common/utils/Base64Codec.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/AuthTestHandlers.h"
#include "tests/support/HttpTestServer.h"

namespace {

using common::http::HttpRequest;
using common::http::HttpRequestRef;
using platform::Secret;
using platform::net::SystemProxySettings;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// Installs a fake settings source. Its lookup returns a value only for names present in values,
// and nothing for any other name. The map is captured by value, so the lambda keeps its own copy
// after this function returns. With unreadable set, the source reports that settings cannot be
// read, which the UnreadableSettings case expects to end in the code-6 failure.
void useSettings(std::map<std::string, std::string> values, bool unreadable = false) {
    SystemProxySettings::Source source;
    source.unreadable = unreadable;
    source.lookup = [values](const std::string& name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
    SystemProxySettings::setSourceForTesting(source);
}

class ProxyTest : public ::testing::Test {
protected:
    // Clears stored proxy credentials and installs an empty settings map. Each test therefore
    // starts with no credentials learned by an earlier test and no proxy named by settings. The
    // record count checked in PlainHttpProxyAsksAndGetsTheProxyCredentials relies on this.
    void SetUp() override {
        HttpRequest::sessionProxyCredentialsStore().clear();
        useSettings({});
    }
    // Puts back a default-constructed source and clears the store again, so later suites see
    // neither this test's fake settings nor the credentials it stored.
    void TearDown() override {
        SystemProxySettings::setSourceForTesting({});
        HttpRequest::sessionProxyCredentialsStore().clear();
    }
};

// Expected outcome of a case. Direct means the origin answers and the HTTP proxy sees no request.
// HttpProxy means the body comes from the HTTP proxy and the origin sees nothing. SocksProxy means
// the origin answers after one accept on the SOCKS server. Fails6 means the request ends with
// InternalErrorWhileBuildingRequestType and never reaches the origin.
enum class Way { Direct, HttpProxy, SocksProxy, Fails6 };

struct ChoiceCase {
    const char* name;
    // Settings, with "{http}" and "{socks}" replaced by the proxies' addresses.
    std::map<std::string, std::string> settings;
    // unreadable makes the settings source unreadable; callerSetsProxy points the request's own
    // proxy host and port at the HTTP proxy.
    bool unreadable;
    bool callerSetsProxy;
    Way way;
};
// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ProxyChoiceTest : public ProxyTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ProxyChoiceTest, RequestGoesTheChosenWay) {
    const ChoiceCase& c = GetParam();
    tvapp::test::ProxyServers servers;
    HttpTestServer& origin = servers.origin;
    HttpTestServer& httpProxy = servers.httpProxy;
    HttpTestServer& socks = servers.socks;

    std::map<std::string, std::string> settings;
    for (auto [k, v] : c.settings) {
        if (v == "{http}") v = "http://127.0.0.1:" + std::to_string(httpProxy.port());
        if (v == "{socks}") v = "socks5://127.0.0.1:" + std::to_string(socks.port());
        settings[k] = v;
    }
    useSettings(settings, c.unreadable);

    auto r = HttpRequest::requestWithURL(tvapp::test::url(origin.url("/x")));
    // In CallersProxyWithoutReadingSettings the settings are unreadable, yet the case expects
    // HttpProxy. An explicit proxy on the request therefore skips consulting the settings;
    // otherwise the request would fail with code 6.
    if (c.callerSetsProxy) {
        r->setProxyHost("127.0.0.1");
        r->setProxyPort(httpProxy.port());
    }
    const bool ok = tvapp::test::run(r);
    switch (c.way) {
        case Way::Direct:
            ASSERT_TRUE(ok);
            EXPECT_EQ(r->responseString(), "origin");
            EXPECT_EQ(httpProxy.requestCount(), 0u);
            break;
        case Way::HttpProxy:
            ASSERT_TRUE(ok);
            EXPECT_EQ(r->responseString(), "via proxy " + origin.url("/x"));
            EXPECT_EQ(origin.requestCount(), 0u);
            break;
        case Way::SocksProxy:
            ASSERT_TRUE(ok);
            EXPECT_EQ(r->responseString(), "origin");
            // The SOCKS route shows as the origin's own body plus exactly one connection accepted
            // by the SOCKS server.
            EXPECT_EQ(socks.acceptCount(), 1);
            break;
        case Way::Fails6:
            ASSERT_FALSE(ok);
            ASSERT_TRUE(r->error());
            EXPECT_EQ(r->error()->code(), common::http::InternalErrorWhileBuildingRequestType);
            EXPECT_EQ(r->error()->localizedDescription(),
                      "Unable to obtain information on proxy servers needed for request");
            EXPECT_EQ(origin.requestCount(), 0u);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyChoiceTest,
    ::testing::Values(ChoiceCase{"NoSettings", {}, false, false, Way::Direct},
                      ChoiceCase{"CallersProxyWithoutReadingSettings", {}, true, true, Way::HttpProxy},
                      ChoiceCase{"EnvironmentHttpProxy", {{"http_proxy", "{http}"}}, false, false, Way::HttpProxy},
                      ChoiceCase{"HttpsProxyIsNotForHttp", {{"https_proxy", "{http}"}}, false, false, Way::Direct},
                      ChoiceCase{"AllProxySocks", {{"all_proxy", "{socks}"}}, false, false, Way::SocksProxy},
                      ChoiceCase{"NoProxyExemptsTheHost",
                                 {{"http_proxy", "{http}"}, {"no_proxy", "localhost, 127.0.0.1"}},
                                 false,
                                 false,
                                 Way::Direct},
                      ChoiceCase{
                          "NoProxyStar", {{"http_proxy", "{http}"}, {"no_proxy", "*"}}, false, false, Way::Direct},
                      ChoiceCase{"UnreadableSettings", {}, true, false, Way::Fails6}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing scheme defaults to HTTP, and a trailing "/" is ignored. User info before "@" is left
// out of the host. A bracketed IPv6 host comes back without brackets. SOCKS without a port gets
// 1080 and HTTP without a port gets 80. Port 99999, a non-numeric port and the empty string are
// all rejected.
TEST(ProxySettingsParse, ValuesTable) {
    struct Case {
        const char* value;
        bool valid;
        std::string host;
        int port;
        const char* type;
    } cases[] = {
        {"http://proxy.example:3128", true, "proxy.example", 3128, "HTTP"},
        {"proxy.example:8080/", true, "proxy.example", 8080, "HTTP"},
        {"http://user:pw@proxy.example:3128", true, "proxy.example", 3128, "HTTP"},
        {"socks5h://[::1]:1080", true, "::1", 1080, "SOCKS"},
        {"socks5://s.example", true, "s.example", 1080, "SOCKS"},
        {"http://proxy.example", true, "proxy.example", 80, "HTTP"},
        {"http://proxy.example:99999", false, "", 0, ""},
        {"http://proxy.example:x", false, "", 0, ""},
        {"", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        auto e = SystemProxySettings::parseProxy(c.value);
        // ASSERT stops at the first input whose validity is wrong, so the field checks below never
        // run on an absent value. The streamed value names the failing input.
        ASSERT_EQ(e.has_value(), c.valid) << c.value;
        if (!e) continue;
        EXPECT_EQ(e->host, c.host) << c.value;
        EXPECT_EQ(e->port, c.port) << c.value;
        EXPECT_EQ(e->typeName(), c.type) << c.value;
    }
    // Entries are separated by comma and space. A leading-dot entry covers subdomains, and a bare
    // entry matches its exact name. "badexample.com" is not exempted by "example.com", so matching
    // is not a plain string suffix.
    EXPECT_TRUE(SystemProxySettings::isExempt("api.example.com", "foo, .example.com"));
    EXPECT_TRUE(SystemProxySettings::isExempt("example.com", "example.com"));
    EXPECT_FALSE(SystemProxySettings::isExempt("badexample.com", "example.com"));
}

// Builds the expected header as "Basic " plus the Base64 of "user:password". For example,
// basic("user", "pw") encodes "user:pw". If encoding yields no value, the result is just "Basic ".
std::string basic(const std::string& user, const std::string& password) {
    return "Basic " + common::utils::Base64Codec::stringByEncodingData(user + ":" + password).value_or("");
}

// The proxy answers every request itself, so the origin URL is never contacted. Server credentials
// are also set, but only the proxy pair "pat"/"proxypw" gets past the 407 challenge with realm
// "gate".
TEST_F(ProxyTest, PlainHttpProxyAsksAndGetsTheProxyCredentials) {
    HttpTestServer proxy;
    proxy.setHandler([](const TestRequest& r) {
        if (r.header("Proxy-Authorization") == basic("pat", "proxypw")) return TestResponse::text("through");
        return TestResponse::text("who?", 407).header("Proxy-Authenticate", "Basic realm=\"gate\"");
    });
    auto r = HttpRequest::requestWithURL(tvapp::test::url("http://127.0.0.1:9/x"));
    r->setProxyHost("127.0.0.1");
    r->setProxyPort(proxy.port());
    r->setProxyUsername("pat");
    r->setProxyPassword(Secret("proxypw"));
    r->setUsername("server-user");
    r->setPassword(Secret("server-pw"));
    ASSERT_TRUE(tvapp::test::run(r));
    EXPECT_EQ(r->responseString(), "through");
    EXPECT_EQ(r->proxyAuthenticationScheme(), "Basic");
    EXPECT_EQ(r->proxyAuthenticationRealm(), "gate");
    // A successful proxy challenge leaves exactly one record in the session store.
    ASSERT_EQ(HttpRequest::sessionProxyCredentialsStore().records().size(), 1u);

    // The next request through that proxy sends them before being asked.
    auto again = HttpRequest::requestWithURL(tvapp::test::url("http://127.0.0.1:9/y"));
    again->setProxyHost("127.0.0.1");
    again->setProxyPort(proxy.port());
    // The log is cleared so the count covers only the second request. That request sets no proxy
    // username or password. A count of 1 means the stored credentials were sent up front, with no
    // 407 round trip.
    proxy.clearLog();
    ASSERT_TRUE(tvapp::test::run(again));
    EXPECT_EQ(proxy.requestCount(), 1u);
}

// The origin uses a self-signed certificate, hence validation is switched off below. The proxy
// only tunnels via CONNECT and demands Basic user/pw.
TEST_F(ProxyTest, HttpsThroughConnectWithA407AndProxyCredentials) {
    HttpTestServer::Options oo;
    oo.tls = HttpTestServer::Tls::SelfSigned;
    HttpTestServer origin(oo);
    origin.route("/s", TestResponse::text("tunnelled"));
    HttpTestServer::Options po;
    po.connectProxy = true;
    po.proxyAuthorization = basic("user", "pw");
    HttpTestServer proxy(po);

    auto r = HttpRequest::requestWithURL(tvapp::test::url(origin.url("/s")));
    r->setValidatesSecureCertificate(false);
    r->setProxyHost("127.0.0.1");
    r->setProxyPort(proxy.port());
    r->setProxyUsername("user");
    r->setProxyPassword(Secret("pw"));
    ASSERT_TRUE(tvapp::test::run(r)) << (r->error() ? r->error()->localizedDescription() : "");
    EXPECT_EQ(r->responseString(), "tunnelled");
    auto log = proxy.requests();
    // Guards the indexing below. log[0] is the CONNECT refused for lack of credentials and log[1]
    // is the retry that carries them.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].method, "CONNECT");
    EXPECT_FALSE(log[0].header("Proxy-Authorization"));
    EXPECT_EQ(log[1].header("Proxy-Authorization"), basic("user", "pw"));
    // The proxy's credentials never reach the origin.
    for (const auto& q : origin.requests()) EXPECT_FALSE(q.header("Proxy-Authorization"));
}

// A proxy asking for Basic or Digest, in front of an https origin (the credentials ride on the
// tunnel's CONNECT) or a plain-http one (they ride on the request itself); the proxy checks a
// digest against the method and request-target it received. The right password gets the body,
// a wrong one is refused with the authentication error, whether the request runs on the network
// thread or synchronously.
struct ProxyAuthCase {
    // tunnel selects an https origin reached through CONNECT rather than a plain-http one.
    // synchronous selects startSynchronous over the helper run.
    const char* scheme;  // "Basic" or "Digest"
    bool tunnel;
    bool rightPassword;
    bool synchronous;
};
// Prints cases such as "Digest https right async" in failure messages.
void PrintTo(const ProxyAuthCase& c, std::ostream* os) {
    *os << c.scheme << (c.tunnel ? " https" : " http") << (c.rightPassword ? " right" : " wrong")
        << (c.synchronous ? " sync" : " async");
}

class ProxyAuthenticationTest : public ProxyTest, public ::testing::WithParamInterface<ProxyAuthCase> {
protected:
    // Picks the Digest or the Basic handler, both accepting alice/s3cret; the Basic one uses realm
    // "gate".
    static HttpTestServer::Handler gate(const ProxyAuthCase& c) {
        return std::string(c.scheme) == "Digest" ? tvapp::test::digestAuthHandler("alice", "s3cret", true)
                                                 : tvapp::test::basicAuthHandler("alice", "s3cret", "gate", true);
    }
    // The same gate checks CONNECT, so a tunnel is refused or admitted on the same credentials as
    // a plain request.
    static HttpTestServer::Options proxyOptions(const ProxyAuthCase& c) {
        HttpTestServer::Options o;
        o.connectProxy = true;
        o.connectGate = gate(c);
        return o;
    }
    // TLS is enabled only for tunnel cases, since only those address the origin over https.
    static HttpTestServer::Options originOptions(const ProxyAuthCase& c) {
        HttpTestServer::Options o;
        if (c.tunnel) o.tls = HttpTestServer::Tls::SelfSigned;
        return o;
    }
    // A plain-http request is answered by the proxy itself, once it lets it through.
    static HttpTestServer::Handler throughGate(const ProxyAuthCase& c) {
        // Runs the gate first. A 200 verdict is replaced by "via proxy " plus the received target,
        // and any other verdict, such as a 407 challenge, is returned unchanged.
        return [check = gate(c)](const TestRequest& r) {
            TestResponse verdict = check(r);
            return verdict.status == 200 ? TestResponse::text("via proxy " + r.target) : verdict;
        };
    }
};

TEST_P(ProxyAuthenticationTest, RightPasswordGetsTheBodyAndAWrongOneIsRefused) {
    const ProxyAuthCase& c = GetParam();
    HttpTestServer origin(originOptions(c));
    origin.route("/s", TestResponse::text("origin"));
    HttpTestServer proxy(proxyOptions(c));
    proxy.setHandler(throughGate(c));

    auto r = HttpRequest::requestWithURL(tvapp::test::url(origin.url("/s")));
    r->setValidatesSecureCertificate(false);
    r->setProxyHost("127.0.0.1");
    r->setProxyPort(proxy.port());
    r->setProxyUsername("alice");
    r->setProxyPassword(Secret(c.rightPassword ? "s3cret" : "wrong"));
    bool finished = false;
    // startSynchronous gives no result, so success is read as the absence of an error.
    if (c.synchronous) {
        r->startSynchronous();
        finished = !r->error();
    } else {
        finished = tvapp::test::run(r);
    }

    // Asked, then answered with the proxy's credentials on what goes to the proxy.
    auto log = proxy.requests();
    // log[0] is the unauthenticated attempt and log[1] the retry, so at least two entries are
    // needed before indexing.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1].method, c.tunnel ? "CONNECT" : "GET");
    ASSERT_TRUE(log[1].header("Proxy-Authorization"));
    // rfind with position 0 acts as a prefix test: the header must begin with the scheme and a
    // space, e.g. "Digest ".
    EXPECT_EQ(log[1].header("Proxy-Authorization")->rfind(std::string(c.scheme) + " ", 0), 0u);
    for (const auto& q : origin.requests()) EXPECT_FALSE(q.header("Proxy-Authorization"));
    // In tunnel cases the body comes from the origin. In plain cases the proxy answers itself with
    // "via proxy " and the origin URL.
    if (c.rightPassword) {
        ASSERT_TRUE(finished) << (r->error() ? r->error()->localizedDescription() : "");
        EXPECT_EQ(r->responseString(), c.tunnel ? "origin" : "via proxy " + origin.url("/s"));
        EXPECT_EQ(r->proxyAuthenticationScheme(), c.scheme);
    } else {
        ASSERT_FALSE(finished);
        ASSERT_TRUE(r->error());
        EXPECT_EQ(r->error()->code(), common::http::AuthenticationErrorType);
        EXPECT_EQ(r->responseStatusCode(), 407);
        EXPECT_TRUE(origin.requests().empty());
    }
}

// Builds 2 schemes × 2 tunnel × 2 password × 2 mode = 16 cases, named like
// "DigestHttpsRightPasswordAsync".
INSTANTIATE_TEST_SUITE_P(Cases, ProxyAuthenticationTest, ::testing::ValuesIn([] {
                             std::vector<ProxyAuthCase> cases;
                             for (const char* scheme : {"Digest", "Basic"})
                                 for (bool tunnel : {true, false})
                                     for (bool right : {true, false})
                                         for (bool sync : {false, true}) cases.push_back({scheme, tunnel, right, sync});
                             return cases;
                         }()),
                         [](const auto& info) {
                             const ProxyAuthCase& c = info.param;
                             return std::string(c.scheme) + (c.tunnel ? "Https" : "Http") +
                                    (c.rightPassword ? "RightPassword" : "WrongPassword") +
                                    (c.synchronous ? "Sync" : "Async");
                         });

// No dialog is installed without the screens' layer: the proxy challenge fails at once.
TEST_F(ProxyTest, ProxyChallengeWithNoDialogFailsAtOnce) { tvapp::test::expectProxyChallengeFailsAtOnce(); }

// The proxy demands NTLM, the request has no proxy credentials and the dialog is off, but
// domain-style server credentials are set. The request must fail with AuthenticationErrorType
// without any request to the proxy carrying Proxy-Authorization, showing server credentials are
// not reused for the proxy.
TEST_F(ProxyTest, ProxyNtlmChallengeIsNeverOfferedTheServerCredentials) {
    HttpTestServer proxy;
    proxy.setHandler(
        [](const TestRequest&) { return TestResponse::text("who?", 407).header("Proxy-Authenticate", "NTLM"); });
    auto r = HttpRequest::requestWithURL(tvapp::test::url("http://127.0.0.1:9/x"));
    r->setProxyHost("127.0.0.1");
    r->setProxyPort(proxy.port());
    r->setShouldPresentProxyAuthenticationDialog(false);
    r->setUsername("DOM\\server-user");
    r->setPassword(Secret("server-pw"));
    EXPECT_FALSE(tvapp::test::run(r));
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code(), common::http::AuthenticationErrorType);
    for (const auto& q : proxy.requests()) EXPECT_FALSE(q.header("Proxy-Authorization")) << q.target;
}

// The proxy credentials carry their domain as "PDOM\\puser", and the handler's body echoes domain
// and user. No request to the proxy carries an Authorization header, so the server credentials
// stay out of the proxy exchange.
TEST_F(ProxyTest, ProxyNtlmGetsTheProxyCredentialsWithTheirDomain) {
    HttpTestServer proxy;
    proxy.setHandler(tvapp::test::ntlmAuthHandler("PDOM", "puser", true));
    auto r = HttpRequest::requestWithURL(tvapp::test::url("http://127.0.0.1:9/x"));
    r->setProxyHost("127.0.0.1");
    r->setProxyPort(proxy.port());
    r->setProxyUsername("PDOM\\puser");
    r->setProxyPassword(Secret("pw"));
    r->setUsername("server-user");
    r->setPassword(Secret("server-pw"));
    ASSERT_TRUE(tvapp::test::run(r)) << (r->error() ? r->error()->localizedDescription() : "");
    EXPECT_EQ(r->responseString(), "ntlm PDOM\\puser");
    EXPECT_EQ(r->proxyAuthenticationScheme(), "NTLM");
    for (const auto& q : proxy.requests()) EXPECT_FALSE(q.header("Authorization"));
}

}  // namespace
