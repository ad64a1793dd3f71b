// Connections as the server sees them: which responses let the next request reuse the socket,
// the one reconnect for a connection the server dropped, body lengths as announced, and the
// headers a redirect to another origin may carry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>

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
using tvapp::test::Recorder;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// Runs a request on the network thread, where connections are shared; true when it finished.
bool run(const HttpRequestRef& r) {
    Recorder rec;
    rec.attach(*r);
    r->startAsynchronous();
    EXPECT_TRUE(tvapp::test::pumpUntil([&] { return rec.ended() && r->isFinished(); }));
    tvapp::test::pumpPending();
    return rec.log->count("block:finished") == 1;
}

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
    ::testing::Values(
        KeepAliveCase{"Plain11", "HTTP/1.1", {}, false, 1},
        KeepAliveCase{"Timeout15Max5", "HTTP/1.1", {{"Keep-Alive", "timeout=15, max=5"}}, false, 2},
        KeepAliveCase{"Timeout15Max100", "HTTP/1.1", {{"Keep-Alive", "timeout=15, max=100"}}, false, 1},
        KeepAliveCase{"Http10WithoutKeepAlive", "HTTP/1.0", {}, false, 2},
        KeepAliveCase{"Http10WithKeepAlive", "HTTP/1.0", {{"Connection", "keep-alive"}}, false, 1},
        KeepAliveCase{"ConnectionClose", "HTTP/1.1", {{"Connection", "close"}}, false, 2},
        // The redirect allowed reuse; the final response did not, and it decides.
        KeepAliveCase{"Max5AfterAReusableRedirect", "HTTP/1.1", {{"Keep-Alive", "timeout=15, max=5"}}, true, 2}),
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

struct DropCase {
    const char* name;
    bool reusedFirst;       // an earlier request left an idle connection to the server
    TestResponse::Fault fault;
    int retries;            // reconnects the request made
    int maxAttempts;        // times the failing request reached the server
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class DroppedConnectionTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(DroppedConnectionTest, FailsWithCode1AfterAtMostOneReconnect) {
    const DropCase& c = GetParam();
    HttpTestServer server;
    std::atomic<int> seen{0};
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

INSTANTIATE_TEST_SUITE_P(
    Faults, DroppedConnectionTest,
    ::testing::Values(
        // Connection lost: one reconnect, and the reconnect is dropped as well.
        DropCase{"ClosedWithoutReply", false, TestResponse::Fault::CloseWithoutReply, 1, 2},
        // On a reused connection the read stream itself may try a fresh connection once first.
        DropCase{"ClosedWithoutReplyOnAReusedConnection", true, TestResponse::Fault::CloseWithoutReply, 1, 3},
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

}  // namespace
