// Reading responses: redirects, gzip bodies in memory and in files, encodings and keep-alive.
#include <gtest/gtest.h>

#include <ostream>

#include <fstream>
#include <sstream>

#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestDelegate.h"
#include "src/common/http/HttpRequestError.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using common::http::HttpRequest;
using common::http::HttpRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// Builds a "moved" text response with the given status and a Location header.
TestResponse redirectTo(int status, const std::string& location) {
    TestResponse r = TestResponse::text("moved", status);
    r.header("Location", location);
    return r;
}

// bodyKept covers more than the body: when true, the redirected request also keeps POST and the
// X-Dropped header.
struct RedirectCase {
    const char* name;
    int status;
    bool rfc2616;
    const char* finalMethod;
    bool bodyKept;
};
void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }

class HttpRequestRedirectTest : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(HttpRequestRedirectTest, MethodAndBodyFollowTheStatus) {
    const RedirectCase& c = GetParam();
    HttpTestServer server;
    // "../to/end?x=1" resolved against /from/start gives /to/end?x=1, which the URL check below
    // confirms.
    server.route("/from/start", redirectTo(c.status, "../to/end?x=1"));  // relative to the URL
    // Echoes "METHOD:body". For example, "GET:" shows the method changed and the body was dropped.
    server.route("/to/end", [](const TestRequest& r) { return TestResponse::text(r.method + ":" + r.body); });

    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/from/start")));
    r->setShouldUseRFC2616RedirectBehaviour(c.rfc2616);
    r->appendPostData("form=1");
    r->addRequestHeader("Accept", "text/plain");
    r->addRequestHeader("X-Dropped", "1");
    r->startSynchronous();
    ASSERT_EQ(r->error(), nullptr);
    EXPECT_EQ(r->responseString(), std::string(c.finalMethod) + ":" + (c.bodyKept ? "form=1" : ""));
    EXPECT_EQ(r->url()->absoluteString(), server.url("/to/end?x=1"));
    EXPECT_EQ(r->originalURL()->absoluteString(), server.url("/from/start"));
    EXPECT_EQ(r->redirectCount(), 1);
    // The last logged request is the redirected one. Accept survives in every case, while
    // X-Dropped survives only when the body does.
    TestRequest second = server.requests().back();
    EXPECT_EQ(second.header("Accept"), "text/plain");
    EXPECT_EQ(second.header("X-Dropped").has_value(), c.bodyKept);
}

// A 302 becomes GET unless RFC 2616 behaviour is on, in which case POST and its body are kept. A
// 303 becomes GET even with that flag. A 307 keeps POST without it.
INSTANTIATE_TEST_SUITE_P(Statuses, HttpRequestRedirectTest,
                         ::testing::Values(RedirectCase{"Found", 302, false, "GET", false},
                                           RedirectCase{"FoundRfc2616", 302, true, "POST", true},
                                           RedirectCase{"SeeOther", 303, true, "GET", false},
                                           RedirectCase{"Temporary", 307, false, "POST", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Routes /r0 to /r6 each redirect to the next, and /r5 is then replaced with "five". From /r0,
// that is r0→r1→r2→r3→r4→r5, five redirects, which succeeds.
TEST(HttpRequestResponse, FiveRedirectsAreFollowedAndTheSixthFails) {
    HttpTestServer server;
    for (int i = 0; i < 7; i++) server.route("/r" + std::to_string(i), redirectTo(302, "/r" + std::to_string(i + 1)));
    server.route("/r5", TestResponse::text("five"));

    HttpRequestRef ok = HttpRequest::requestWithURL(tvapp::test::url(server.url("/r0")));
    ok->startSynchronous();
    EXPECT_EQ(ok->error(), nullptr);
    EXPECT_EQ(ok->responseString(), "five");

    HttpRequestRef tooMany = HttpRequest::requestWithURL(tvapp::test::url(server.url("/r1")));
    // The route is changed after the request is built but before it starts. From /r1 the chain
    // r1→r2→r3→r4→r5→r6→r7 is six redirects, and it fails before /r7, which has no route, is
    // requested.
    server.route("/r5", redirectTo(302, "/r6"));
    tooMany->startSynchronous();
    ASSERT_NE(tooMany->error(), nullptr);
    EXPECT_EQ(tooMany->error()->code(), common::http::TooMuchRedirectionErrorType);
    EXPECT_EQ(tooMany->error()->localizedDescription(), "The request failed because it redirected too many times");
}

// Takes redirects over; confirms them only when told to.
class RedirectKeeper : public platform::Object, public common::http::HttpRedirectDelegate {
public:
    // Records each offered URL and does nothing else, leaving the request paused at the redirect.
    void requestWillRedirectToURL(HttpRequest&, const platform::net::Url& u) override { offered.push_back(u); }
    std::vector<platform::net::Url> offered;
};

TEST(HttpRequestResponse, DelegateConfirmsOrAbandonsARedirect) {
    HttpTestServer server;
    server.route("/old", redirectTo(301, "/new"));
    server.route("/new", TestResponse::text("new"));
    server.route("/other", TestResponse::text("other"));

    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed elsewhere" : "cancelled");
        auto keeper = std::make_shared<RedirectKeeper>();
        HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/old")));
        r->setDelegate(keeper);
        bool ended = false;
        r->setCompletionBlock([&] { ended = true; });
        r->setFailedBlock([&] { ended = true; });
        r->startAsynchronous();
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !keeper->offered.empty(); }));
        EXPECT_EQ(keeper->offered[0].absoluteString(), server.url("/new"));
        // The request is paused, not finished, while the delegate holds the redirect.
        EXPECT_FALSE(r->isFinished());
        if (confirm) {
            // Redirecting to a URL other than the one offered; the body "other" shows the given
            // URL wins.
            r->redirectToURL(tvapp::test::url(server.url("/other")));
        } else {
            r->cancel();
        }
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return ended && r->isFinished(); }));
        if (confirm) {
            EXPECT_EQ(r->error(), nullptr);
            EXPECT_EQ(r->responseString(), "other");
        } else {
            ASSERT_NE(r->error(), nullptr);
            EXPECT_EQ(r->error()->code(), common::http::RequestCancelledErrorType);
        }
    }
}

// Twenty thousand rows give a body large enough to span many reads. It is checked both inflated
// while arriving and inflated afterwards, in memory and in a file.
TEST(HttpRequestResponse, GzipBodiesInflateInMemoryAndInFiles) {
    std::string text;
    for (int i = 0; i < 20000; i++) text += "row " + std::to_string(i) + "\n";
    HttpTestServer server;
    TestResponse zipped = TestResponse::text(text, 200, "text/plain; charset=utf-8");
    zipped.gzip = true;
    server.route("/z", zipped);
    std::string dir = tvapp::test::makeTempDir();

    for (bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "inflate when read" : "inflate while reading");
        HttpRequestRef mem = HttpRequest::requestWithURL(tvapp::test::url(server.url("/z")));
        mem->setShouldWaitToInflateCompressedResponses(wait);
        mem->startSynchronous();
        ASSERT_EQ(mem->error(), nullptr);
        EXPECT_TRUE(mem->isResponseCompressed());
        EXPECT_EQ(mem->responseData(), text);
        EXPECT_EQ(mem->responseEncoding(), "UTF-8");

        std::string path = dir + (wait ? "/a.txt" : "/b.txt");
        HttpRequestRef file = HttpRequest::requestWithURL(tvapp::test::url(server.url("/z")));
        file->setShouldWaitToInflateCompressedResponses(wait);
        file->setDownloadDestinationPath(path);
        file->startSynchronous();
        ASSERT_EQ(file->error(), nullptr);
        std::ifstream in(path, std::ios::binary);
        std::stringstream got;
        got << in.rdbuf();
        EXPECT_EQ(got.str(), text);
        // After the download ends, no temporary download path remains.
        EXPECT_FALSE(file->temporaryFileDownloadPath().has_value());
    }
}

// A known charset is reported as given. An unknown charset or none falls back to ISO-8859-1.
TEST(HttpRequestResponse, EncodingFromContentTypeElseLatin1) {
    struct Case {
        const char* contentType;
        const char* encoding;
    };
    for (const Case& c : {Case{"text/html; charset=utf-8", "UTF-8"},
                          Case{"text/html; charset=no-such-set", "ISO-8859-1"}, Case{"text/html", "ISO-8859-1"}}) {
        HttpTestServer server;
        server.route("/t", TestResponse::text("\xE9t\xE9", 200, c.contentType));
        HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/t")));
        r->startSynchronous();
        EXPECT_EQ(r->responseEncoding(), c.encoding) << c.contentType;
    }
    HttpTestServer server;
    server.route("/t", TestResponse::text("\xE9t\xE9", 200, "text/plain"));
    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/t")));
    r->startSynchronous();
    EXPECT_EQ(r->responseString(), "\xC3\xA9t\xC3\xA9");  // Latin-1 read into UTF-8
}

// A default HTTP/1.1 response is reusable with a 60-second timeout. A Keep-Alive max of 5 makes
// the connection not reusable, while max=100 makes it reusable with the header's 15-second
// timeout. Connection: close is never reusable, and HTTP/1.0 needs Connection: keep-alive. Only
// reusable responses take the header's timeout.
TEST(HttpRequestResponse, KeepAliveRules) {
    struct Case {
        const char* name;
        std::string version;
        std::vector<std::pair<std::string, std::string>> headers;
        bool reusable;
        double timeout;
    };
    std::vector<Case> cases = {
        {"plain 1.1", "HTTP/1.1", {}, true, 60},
        {"max 5 is too few", "HTTP/1.1", {{"Keep-Alive", "timeout=15, max=5"}}, false, 60},
        {"max 100", "HTTP/1.1", {{"Keep-Alive", "timeout=15, max=100"}}, true, 15},
        {"close", "HTTP/1.1", {{"Connection", "close"}}, false, 60},
        {"1.0 without keep-alive", "HTTP/1.0", {}, false, 60},
        {"1.0 with keep-alive", "HTTP/1.0", {{"Connection", "keep-alive"}}, true, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server;
        TestResponse resp = TestResponse::text("k");
        resp.version = c.version;
        for (const auto& h : c.headers) resp.header(h.first, h.second);
        server.route("/k", resp);
        HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/k")));
        r->startSynchronous();
        ASSERT_EQ(r->error(), nullptr);
        EXPECT_EQ(r->connectionCanBeReused(), c.reusable);
        EXPECT_EQ(r->persistentConnectionTimeoutSeconds(), c.timeout);
    }
}

// Each of the five requests finishes before the next starts. All report the first connection's ID,
// and the server accepts a single connection.
TEST(HttpRequestResponse, ConnectionsAreSharedByHostAndReused) {
    HttpTestServer server;
    server.route("/a", TestResponse::text("a"));
    uint64_t firstConnection = 0;
    for (int i = 0; i < 5; i++) {
        HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/a")));
        bool done = false;
        r->setCompletionBlock([&] { done = true; });
        r->startAsynchronous();
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return done && r->isFinished(); }));
        if (i == 0) firstConnection = r->connectionID();
        EXPECT_EQ(r->connectionID(), firstConnection);
    }
    EXPECT_EQ(server.acceptCount(), 1);
}

}  // namespace
