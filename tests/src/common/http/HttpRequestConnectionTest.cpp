// Connections as the server sees them: which responses let the next request reuse the socket,
// the one reconnect for a connection the server dropped, body lengths as announced, and the
// headers a redirect to another origin may carry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>

#include "platform/foundation/Clock.h"
#include "platform/network/HttpCookie.h"
#include "platform/network/HttpCookieStorage.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestError.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"

namespace {

using common::http::HttpRequest;
using common::http::HttpRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::run;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

HttpRequestRef get(const HttpTestServer& server, const std::string& path) {
    return HttpRequest::requestWithURL(tvapp::test::url(server.url(path)));
}

// ---------------------------------------------------------------------------------------------
// Keep-alive, by the server's accept count

struct KeepAliveCase {
    const char* name;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    bool afterRedirect;  // the first request reaches "/k" through a reusable redirect
    int accepts;         // for two requests in a row
};
void PrintTo(const KeepAliveCase& c, std::ostream* os) { *os << c.name; }

class KeepAliveTest : public ::testing::TestWithParam<KeepAliveCase> {};

TEST_P(KeepAliveTest, SecondRequestReusesTheSocketOnlyWhenAllowed) {
    const KeepAliveCase& c = GetParam();
    HttpTestServer server;
    TestResponse resp = TestResponse::text("k");
    resp.version = c.version;
    for (const auto& h : c.headers) resp.header(h.first, h.second);
    server.route("/k", resp);
    server.route("/start", TestResponse::text("moved", 302).header("Location", "/k"));

    HttpRequestRef first = get(server, c.afterRedirect ? "/start" : "/k");
    ASSERT_TRUE(run(first));
    ASSERT_EQ(first->responseString(), "k");
    ASSERT_TRUE(run(get(server, "/k")));
    EXPECT_EQ(server.acceptCount(), c.accepts);
    EXPECT_EQ(server.requestCount(), c.afterRedirect ? 3u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, KeepAliveTest,
    ::testing::Values(KeepAliveCase{"Plain11", "HTTP/1.1", {}, false, 1},
                      KeepAliveCase{"Timeout15Max5", "HTTP/1.1", {{"Keep-Alive", "timeout=15, max=5"}}, false, 2},
                      KeepAliveCase{"Timeout15Max100", "HTTP/1.1", {{"Keep-Alive", "timeout=15, max=100"}}, false, 1},
                      KeepAliveCase{"Http10WithoutKeepAlive", "HTTP/1.0", {}, false, 2},
                      KeepAliveCase{"Http10WithKeepAlive", "HTTP/1.0", {{"Connection", "keep-alive"}}, false, 1},
                      KeepAliveCase{"ConnectionClose", "HTTP/1.1", {{"Connection", "close"}}, false, 2},
                      // The redirect allowed reuse; the final response did not, and it decides.
                      KeepAliveCase{
                          "Max5AfterAReusableRedirect", "HTTP/1.1", {{"Keep-Alive", "timeout=15, max=5"}}, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A dropped connection

TEST(HttpRequestConnection, IdleConnectionClosedByTheServerCostsOneReconnect) {
    // The server closes every connection once it has answered one request.
    HttpTestServer::Options options;
    options.closeAfterRequests = 1;
    HttpTestServer server(options);
    server.route("/echo", [](const TestRequest& r) { return TestResponse::text(r.method + ":" + r.body); });

    ASSERT_TRUE(run(get(server, "/echo")));
    ASSERT_EQ(server.acceptCount(), 1);

    // A method with a body that still keeps persistent connections: the body is sent again whole.
    HttpRequestRef second = get(server, "/echo");
    second->setRequestMethod("PATCH");
    second->appendPostData("payload=1");
    ASSERT_TRUE(run(second));
    EXPECT_EQ(second->responseString(), "PATCH:payload=1");
    EXPECT_EQ(server.acceptCount(), 2);
    EXPECT_LE(second->retryCount(), 1);
}

TEST(HttpRequestConnection, ReconnectSendsTheWholeBodyAgain) {
    for (bool fromDisk : {false, true}) {
        SCOPED_TRACE(fromDisk ? "body file" : "body in memory");
        std::atomic<int> seen{0};
        HttpTestServer server;
        // The first attempt is dropped unanswered: the connection counts as lost.
        server.route("/echo", [&](const TestRequest& r) {
            if (seen++ == 0) return TestResponse::withFault(TestResponse::Fault::CloseWithoutReply);
            return TestResponse::text(r.method + ":" + r.body);
        });
        HttpRequestRef r = get(server, "/echo");
        r->setRequestMethod("PATCH");
        r->setShouldStreamPostDataFromDisk(fromDisk);
        const std::string body(70000, 'b');
        r->appendPostData(body);
        ASSERT_TRUE(run(r));
        EXPECT_EQ(r->retryCount(), 1);
        EXPECT_EQ(r->responseString(), "PATCH:" + body);
        EXPECT_EQ(server.acceptCount(), 2);
    }
}

struct DropCase {
    const char* name;
    bool reusedFirst;  // an earlier request left an idle connection to the server
    TestResponse::Fault fault;
    int retries;      // reconnects the request made
    int maxAttempts;  // times the failing request reached the server
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class DroppedConnectionTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(DroppedConnectionTest, FailsWithCode1AfterAtMostOneReconnect) {
    const DropCase& c = GetParam();
    std::atomic<int> seen{0};
    HttpTestServer server;
    server.route("/drop", [&](const TestRequest&) {
        if (seen++ == 0 && c.reusedFirst) return TestResponse::text("first");
        return TestResponse::withFault(c.fault);
    });
    if (c.reusedFirst) {
        ASSERT_TRUE(run(get(server, "/drop")));
    }
    const int before = seen.load();

    HttpRequestRef r = get(server, "/drop");
    EXPECT_FALSE(run(r));
    ASSERT_NE(r->error(), nullptr);
    EXPECT_EQ(r->error()->code(), common::http::ConnectionFailureErrorType);
    EXPECT_EQ(r->retryCount(), c.retries);
    EXPECT_GE(seen.load() - before, c.retries + 1);
    EXPECT_LE(seen.load() - before, c.maxAttempts);
}

INSTANTIATE_TEST_SUITE_P(Faults, DroppedConnectionTest,
                         ::testing::Values(
                             // Connection lost: one reconnect, and the reconnect is dropped as well.
                             DropCase{"ClosedWithoutReply", false, TestResponse::Fault::CloseWithoutReply, 1, 2},
                             // On a reused connection the read stream itself may try a fresh connection once first.
                             DropCase{"ClosedWithoutReplyOnAReusedConnection", true,
                                      TestResponse::Fault::CloseWithoutReply, 1, 3},
                             // A reset after the server answered is no dead connection: no reconnect.
                             DropCase{"ResetAfterHeaders", false, TestResponse::Fault::ResetAfterHeaders, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Body lengths

TEST(HttpRequestConnection, ContentLengthIsDecimal) {
    struct Case {
        const char* value;
        const char* body;
    };
    for (const Case& c : {Case{"10", "0123456789"}, Case{"010", "0123456789"}, Case{"0012", "0123456789ab"}}) {
        SCOPED_TRACE(c.value);
        HttpTestServer server;
        TestResponse resp = TestResponse::text(c.body);
        resp.noContentLength = true;
        resp.header("Content-Length", c.value);
        server.route("/n", resp);
        HttpRequestRef r = get(server, "/n");
        ASSERT_TRUE(run(r));
        EXPECT_EQ(r->contentLength(), std::strlen(c.body));
        EXPECT_EQ(r->responseData(), c.body);
    }
}

TEST(HttpRequestConnection, BodyShorterThanItsLengthFails) {
    HttpTestServer server;
    TestResponse cut = TestResponse::text(std::string(5000, 'x'));
    cut.fault = TestResponse::Fault::TruncateBody;
    cut.truncateAt = 1000;
    server.route("/cut", cut);
    TestResponse wrong = TestResponse::text(std::string(100, 'y'));
    wrong.contentLength = 300;
    server.route("/wrong", wrong);

    for (const char* path : {"/cut", "/wrong"}) {
        SCOPED_TRACE(path);
        HttpRequestRef r = get(server, path);
        EXPECT_FALSE(run(r));
        ASSERT_NE(r->error(), nullptr);
        EXPECT_EQ(r->error()->code(), common::http::ConnectionFailureErrorType);
        EXPECT_FALSE(r->responseData().has_value());
    }
}

// ---------------------------------------------------------------------------------------------
// Headers across a redirect

struct OriginCase {
    const char* name;
    int status;
    bool rfc2616;
    enum class To { SameOrigin, OtherPort, OtherPortSchemeRelative } to;
    bool authorizationKept;
    bool ownCookiesKept;  // the caller's cookie and the one scoped to the first path
    // Cookies kept for the host; without them only the caller's own cookie is sent, and nothing
    // rebuilds the header for the new origin.
    bool storedCookies = true;
};
void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }

class RedirectOriginTest : public ::testing::TestWithParam<OriginCase> {
protected:
    void TearDown() override {
        for (const auto& c : stored) platform::net::HttpCookieStorage::shared().deleteCookie(*c);
    }
    std::vector<platform::net::HttpCookieRef> stored;
};

TEST_P(RedirectOriginTest, CredentialsAndCookiesStayWithTheirOrigin) {
    const OriginCase& c = GetParam();
    HttpTestServer first, other;
    auto echo = [](const TestRequest& r) { return TestResponse::text(r.method + " " + r.path()); };
    first.route("/b/end", echo);
    other.route("/b/end", echo);
    std::string location = "/b/end";
    if (c.to == OriginCase::To::OtherPort) location = other.url("/b/end");
    if (c.to == OriginCase::To::OtherPortSchemeRelative)
        location = "//127.0.0.1:" + std::to_string(other.port()) + "/b/end";
    first.route("/a/start", TestResponse::text("moved", c.status).header("Location", location));

    // Cookies kept for the host (any port): one for every path, one for "/a" only.
    const platform::net::Url start = tvapp::test::url(first.url("/a/start"));
    for (const char* line : {"redirEverywhere=1; Path=/", "redirDeep=2; Path=/a"}) {
        if (!c.storedCookies) break;
        stored.push_back(platform::net::HttpCookie::parseSetCookie(line, start, platform::Clock::now()));
        platform::net::HttpCookieStorage::shared().setCookie(stored.back());
    }
    platform::net::HttpCookie::Properties own;
    own.name = "redirSession";
    own.value = "s";
    own.domain = "127.0.0.1";

    HttpRequestRef r = HttpRequest::requestWithURL(start);
    r->setShouldUseRFC2616RedirectBehaviour(c.rfc2616);
    r->addRequestHeader("Authorization", "Bearer secret");
    // A credential header a redirect guard names goes as "Authorization" does.
    r->addRequestHeader("x-api-key", "secret key");
    r->setRedirectGuard({.credentialHeaders = {"X-Api-Key"}, .refusal = nullptr});
    r->setRequestCookies({platform::net::HttpCookie::make(own)});
    ASSERT_TRUE(run(r));
    EXPECT_EQ(r->responseString(), "GET /b/end");

    const HttpTestServer& landed = c.to == OriginCase::To::SameOrigin ? first : other;
    ASSERT_EQ(landed.requests().empty(), false);
    const TestRequest last = landed.requests().back();
    EXPECT_EQ(last.path(), "/b/end");
    EXPECT_EQ(last.header("Authorization").has_value(), c.authorizationKept);
    EXPECT_EQ(last.header("X-Api-Key").has_value(), c.authorizationKept);
    const std::string cookie = last.header("Cookie").value_or("");
    EXPECT_EQ(cookie.find("redirEverywhere=1") != std::string::npos, c.storedCookies) << cookie;
    EXPECT_EQ(cookie.find("redirDeep=2") != std::string::npos, c.ownCookiesKept && c.storedCookies) << cookie;
    EXPECT_EQ(cookie.find("redirSession=s") != std::string::npos, c.ownCookiesKept) << cookie;
    // Each cookie once: peers reject or misread a name sent twice.
    for (const char* name : {"redirEverywhere=", "redirDeep=", "redirSession="}) {
        const size_t at = cookie.find(name);
        EXPECT_TRUE(at == std::string::npos || cookie.find(name, at + 1) == std::string::npos) << cookie;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Redirects, RedirectOriginTest,
    ::testing::Values(
        // Same origin: the rules as they always were (method kept: headers kept, "Cookie" made
        // again for the current URL; method changed: headers cleared, built for the new URL).
        OriginCase{"TemporarySameOrigin", 307, false, OriginCase::To::SameOrigin, true, true},
        OriginCase{"FoundSameOrigin", 302, false, OriginCase::To::SameOrigin, false, false},
        // Another port is another origin whatever the status.
        OriginCase{"TemporaryOtherPort", 307, false, OriginCase::To::OtherPort, false, false},
        OriginCase{"TemporaryOtherPortSchemeRelative", 307, false, OriginCase::To::OtherPortSchemeRelative, false,
                   false},
        OriginCase{"FoundRfc2616OtherPort", 302, true, OriginCase::To::OtherPort, false, false},
        OriginCase{"MovedOtherPort", 301, false, OriginCase::To::OtherPort, false, false},
        OriginCase{"SeeOtherOtherPort", 303, false, OriginCase::To::OtherPort, false, false},
        // Only the caller's cookie: kept on the same origin, never handed to another.
        OriginCase{"TemporarySameOriginCallersCookieOnly", 307, false, OriginCase::To::SameOrigin, true, true, false},
        OriginCase{"TemporaryOtherPortCallersCookieOnly", 307, false, OriginCase::To::OtherPort, false, false, false},
        OriginCase{"FoundRfc2616OtherPortCallersCookieOnly", 302, true, OriginCase::To::OtherPort, false, false,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// A redirect guard's refusal: nothing is sent to the address and the request fails with the
// guard's error; an address it allows is followed with method and body.
TEST(HttpRequestConnection, ARedirectGuardRefusesAddressesBeforeAnythingIsSent) {
    HttpTestServer first, refused, allowed;
    const auto echo = [](const TestRequest& r) { return TestResponse::text(r.method + " " + r.body); };
    refused.route("/end", echo);
    allowed.route("/end", echo);
    const platform::ErrorRef refusal = platform::Error::make("GuardTestDomain", 7, "not there");
    const int refusedPort = refused.port();
    const auto guard = [&] {
        return common::http::HttpRedirectGuard{.credentialHeaders = {},
                                               .refusal = [refusal, refusedPort](const platform::net::Url& target) {
                                                   return target.port() == refusedPort ? refusal : nullptr;
                                               }};
    };
    struct Case {
        const char* name;
        const HttpTestServer* to;
        bool followed;
    };
    for (const Case& c : {Case{"refused", &refused, false}, Case{"allowed", &allowed, true}}) {
        SCOPED_TRACE(c.name);
        first.route("/start", TestResponse::text("moved", 307).header("Location", c.to->url("/end")));
        HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(first.url("/start")));
        r->setRequestMethod("POST");
        r->appendPostData("secret=1");
        r->setRedirectGuard(guard());
        EXPECT_EQ(run(r), c.followed);
        if (c.followed) {
            EXPECT_EQ(r->responseString(), "POST secret=1");
            continue;
        }
        ASSERT_TRUE(r->error());
        EXPECT_EQ(r->error()->domain(), "GuardTestDomain");
        EXPECT_EQ(r->error()->code(), 7);
        EXPECT_EQ(refused.requestCount(), 0u);
    }
    // A copy carries the guard with the secrets it copies.
    first.route("/start", TestResponse::text("moved", 307).header("Location", refused.url("/end")));
    HttpRequestRef original = HttpRequest::requestWithURL(tvapp::test::url(first.url("/start")));
    original->setRedirectGuard(guard());
    HttpRequestRef copy = original->copy();
    EXPECT_FALSE(run(copy));
    ASSERT_TRUE(copy->error());
    EXPECT_EQ(copy->error()->code(), 7);
    EXPECT_EQ(refused.requestCount(), 0u);
}

TEST(HttpRequestConnection, RelativeLocationsResolveAgainstTheCurrentUrl) {
    struct Case {
        const char* location;
        const char* landed;
    };
    for (const Case& c : {Case{"/abs/x", "/abs/x?"}, Case{"sibling", "/dir/sibling?"}, Case{"../up", "/up?"},
                          Case{"?q=2", "/dir/page?q=2"}, Case{"./", "/dir/?"}}) {
        SCOPED_TRACE(c.location);
        HttpTestServer server;
        server.route("/dir/page", [&](const TestRequest& r) {
            if (r.query().empty()) return TestResponse::text("moved", 302).header("Location", c.location);
            return TestResponse::text(r.path() + "?" + r.query());
        });
        server.setHandler([](const TestRequest& r) { return TestResponse::text(r.path() + "?" + r.query()); });
        HttpRequestRef r = get(server, "/dir/page");
        ASSERT_TRUE(run(r));
        EXPECT_EQ(r->responseString(), c.landed);
        EXPECT_EQ(r->redirectCount(), 1);
    }
}

}  // namespace
