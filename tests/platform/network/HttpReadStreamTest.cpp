/*
 * Exercises HttpReadStream against the in-process HttpTestServer: event order, sending the message
 * unchanged, bodies of many shapes read in many sizes, holding back when the reader is slow,
 * thread affinity, mapping of failures to error numbers, malformed replies, connection reuse by
 * connection record, retry of a dead reused connection, chunked uploads, and what happens when the
 * client closes, replaces or removes itself, or the stream is dropped during delivery. Most tests
 * hand a stream to runStream, which runs it to the end and returns its events, response, body,
 * bytes written and whether a connection was reused. The others drive the run loop by hand to
 * control when reads happen or which thread delivers. Persistent-connection tests take fresh
 * record numbers from unusedConnectionId.
 */
#include "platform/network/HttpReadStream.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Thread.h"
#include "platform/network/CurlMultiDriver.h"
#include "platform/network/NetErrors.h"
#include "tests/platform/network/StreamTestSupport.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnvironment.h"

using namespace platform;
using namespace platform::net;
using tvapp::test::HttpTestServer;
using tvapp::test::makeRequest;
using tvapp::test::runStream;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

namespace {

// Deterministic pseudo-random bytes, one linear congruential step per byte, taking the top byte; a
// large body can then be compared byte for byte, and lost or misordered bytes show up.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 7;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// A connection record number this process has not used: the driver remembers the numbers it
// has seen on a thread for the life of the process, so a number from an earlier test (or an
// earlier repetition of this one) would count as known.
uint64_t unusedConnectionId() {
    // A static counter keeps growing across tests and repetitions in one process, so no number is
    // handed out twice.
    static std::atomic<uint64_t> next{1000};
    return next++;
}

// A stream that asks to keep its connection and files it under the given record; streams with the
// same record may share one socket.
HttpReadStreamRef persistentStream(const std::string& method, const std::string& url, uint64_t connectionId,
                                   RequestBodyRef body = nullptr) {
    auto req = makeRequest(method, url);
    auto s = HttpReadStream::create(req, std::move(body));
    s->setAttemptPersistentConnection(true);
    s->setConnectionId(connectionId);
    return s;
}

}  // namespace

TEST(HttpReadStream, DeliversHeadersBeforeBodyAndEndsCleanly) {
    HttpTestServer server;
    server.route("/hello",
                 TestResponse::text("hello world").header("ETag", "\"abc\"").header("X-CDN-Management-URL", "x"));
    auto r = runStream(HttpReadStream::create(makeRequest("GET", server.url("/hello?x=1"))));
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.error, nullptr);
    ASSERT_NE(r.response, nullptr);
    EXPECT_EQ(r.response->statusCode(), 200);
    EXPECT_EQ(r.response->statusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(r.response->headerField("etag"), "\"abc\"");
    // The dictionary holds canonical names, so "ETag" is found under "Etag".
    EXPECT_EQ(r.response->headerFieldsDictionary()->get("Etag").str(), "\"abc\"");
    EXPECT_TRUE(r.response->headerFieldsDictionary()->has("X-Cdn-Management-Url"));
    EXPECT_EQ(r.body, "hello world");
    // No body bytes were seen before the response head.
    EXPECT_FALSE(r.bodyBeforeHeaders);
    ASSERT_GE(r.events.size(), 3u);
    EXPECT_EQ(r.events.front(), StreamEvent::OpenCompleted);
    EXPECT_EQ(r.events.back(), StreamEvent::EndEncountered);
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    // The target the server saw keeps the query.
    EXPECT_EQ(log[0].target, "/hello?x=1");
}

TEST(HttpReadStream, SendsTheMessageAsItIsAndNothingOfItsOwn) {
    struct Case {
        const char* method;
        std::string body;
        const char* expectMethod;
    };
    const Case cases[] = {
        {"GET", "", "GET"},       {"POST", "a=1&b=2", "POST"}, {"PUT", "payload", "PUT"},
        {"DELETE", "", "DELETE"}, {"POST", "", "POST"},        {"PATCH", "x", "PATCH"},
    };
    HttpTestServer server;
    // The server echoes method and body, so the reply shows what arrived.
    server.setHandler([](const TestRequest& r) { return TestResponse::text(r.method + ":" + r.body); });
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort())).c_str(), 1);
    ::setenv("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort())).c_str(), 1);
    // Both proxy variables name a port with nothing listening: a request sent through them would
    // fail, so each request must go to the server directly.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.body);
        auto req = makeRequest(c.method, server.url("/m"));
        req->setHeaderField("X-Custom", "v1");
        req->setHeaderField("user-agent", "tester/1.0");
        req->setBody(c.body);
        auto r = runStream(HttpReadStream::create(req));
        ASSERT_EQ(r.error, nullptr);
        EXPECT_EQ(r.body, std::string(c.expectMethod) + ":" + c.body);
        auto got = server.requests().back();
        EXPECT_EQ(got.method, c.expectMethod);
        EXPECT_EQ(got.header("X-Custom"), "v1");
        EXPECT_EQ(got.header("User-Agent"), "tester/1.0");
        // None of these fields are added by the stream; the request carries only what the message
        // set.
        EXPECT_FALSE(got.header("Expect"));
        EXPECT_FALSE(got.header("Accept-Encoding"));
        EXPECT_FALSE(got.header("Cookie"));
        EXPECT_FALSE(got.header("Content-Type"));
        EXPECT_FALSE(got.header("Transfer-Encoding"));
        // Content-Length is only checked when there is a body.
        if (!c.body.empty()) {
            EXPECT_EQ(got.header("Content-Length"), std::to_string(c.body.size()));
        }
        // bytesWritten counts body bytes, so an empty body gives 0.
        EXPECT_EQ(r.bytesWritten, c.body.size());
    }
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
}

TEST(HttpReadStream, SpeaksHttp10WhenTheMessageSaysSo) {
    HttpTestServer server;
    server.route("/v", TestResponse::text("old"));
    auto r = runStream(HttpReadStream::create(makeRequest("GET", server.url("/v"), kHttpVersion1_0)));
    ASSERT_EQ(r.error, nullptr);
    EXPECT_EQ(r.body, "old");
    // The request line sent says HTTP/1.0, as the message does.
    EXPECT_EQ(server.requests().at(0).version, "HTTP/1.0");
}

TEST(HttpReadStream, DoesNotFollowRedirectsOrDecodeBodies) {
    HttpTestServer server;
    TestResponse redirect = TestResponse::text("moved", 302);
    redirect.header("Location", "/elsewhere");
    server.route("/r", redirect);
    TestResponse zipped = TestResponse::text("compressed text compressed text compressed text");
    zipped.gzip = true;
    server.route("/z", zipped);

    auto r = runStream(HttpReadStream::create(makeRequest("GET", server.url("/r"))));
    EXPECT_EQ(r.response->statusCode(), 302);
    EXPECT_EQ(r.response->headerField("location"), "/elsewhere");
    // A single request reached the server: the 302 was not followed.
    EXPECT_EQ(server.requestCount(), 1u);

    auto z = runStream(HttpReadStream::create(makeRequest("GET", server.url("/z"))));
    EXPECT_EQ(z.response->headerField("Content-Encoding"), "gzip");
    ASSERT_GE(z.body.size(), 2u);
    // The body still starts with the two gzip magic bytes, so it was passed on undecoded.
    EXPECT_EQ(static_cast<unsigned char>(z.body[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(z.body[1]), 0x8b);
}

TEST(HttpReadStream, ResponsesWithoutBodyEndCleanly) {
    struct Case {
        const char* method;
        int status;
    };
    const Case cases[] = {{"GET", 204}, {"GET", 304}, {"HEAD", 200}, {"HEAD", 404}};
    HttpTestServer server;
    server.setHandler([](const TestRequest& r) {
        // The handler takes the status from the path, so "/204" answers 204, always with a body
        // the client must not read.
        return TestResponse::text("a body the client must not see", std::atoi(r.path().substr(1).c_str()));
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status));
        auto r = runStream(HttpReadStream::create(makeRequest(c.method, server.url("/" + std::to_string(c.status)))));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.error, nullptr);
        ASSERT_NE(r.response, nullptr);
        EXPECT_EQ(r.response->statusCode(), c.status);
        EXPECT_EQ(r.body, "");
        EXPECT_EQ(r.events.back(), StreamEvent::EndEncountered);
    }
}

TEST(HttpReadStream, ChunkedAndLargeBodiesArriveWholeWithReadsOfAnySize) {
    HttpTestServer server;
    // 10 MiB.
    const std::string big = pattern(10 * 1024 * 1024);
    const std::string small = pattern(50 * 1000);
    TestResponse chunked = TestResponse::text(small);
    chunked.chunked = true;
    // 777-byte chunks line up with none of the read sizes used below.
    chunked.chunkSize = 777;
    server.route("/chunked", chunked);
    server.route("/big", TestResponse::text(big, 200, "application/octet-stream"));
    server.route("/close", [&](const TestRequest&) {
        TestResponse r = TestResponse::text(small);
        // With no Content-Length, the body ends when the server closes the connection.
        r.noContentLength = true;
        return r;
    });

    for (size_t readSize : {size_t(1), size_t(13), size_t(65536)}) {
        auto r = runStream(HttpReadStream::create(makeRequest("GET", server.url("/chunked"))), readSize);
        ASSERT_EQ(r.error, nullptr);
        EXPECT_EQ(r.body.size(), small.size());
        EXPECT_TRUE(r.body == small);
        EXPECT_EQ(r.response->headerField("Transfer-Encoding"), "chunked");
    }
    for (size_t readSize : {size_t(0), size_t(4096), size_t(4 * 1024 * 1024)}) {
        auto r = runStream(HttpReadStream::create(makeRequest("GET", server.url("/big"))), readSize);
        ASSERT_EQ(r.error, nullptr);
        EXPECT_EQ(r.body.size(), big.size());
        EXPECT_TRUE(r.body == big);
    }
    auto r = runStream(HttpReadStream::create(makeRequest("GET", server.url("/close"))), 1000);
    ASSERT_EQ(r.error, nullptr);
    EXPECT_TRUE(r.body == small);
}

TEST(HttpReadStream, AReaderThatFallsBehindLosesNothing) {
    // The stream stops pulling from the connection while its buffer is full and resumes when
    // the reader catches up.
    HttpTestServer server;
    const std::string big = pattern(6 * 1024 * 1024);
    server.route("/big", TestResponse::text(big));
    auto s = HttpReadStream::create(makeRequest("GET", server.url("/big")));
    bool reading = false, done = false;
    std::string body;
    std::vector<char> buf(100000);
    s->setClient([&](HttpReadStream& st, StreamEvent ev) {
        if (ev == StreamEvent::HasBytesAvailable && reading) {
            long n = st.read(buf.data(), buf.size());
            if (n > 0) body.append(buf.data(), static_cast<size_t>(n));
        }
        if (ev == StreamEvent::EndEncountered || ev == StreamEvent::ErrorOccurred) done = true;
    });
    s->schedule(RunLoop::current());
    s->open();
    // Let the buffer fill up without reading (no time is asserted).
    ASSERT_TRUE(RunLoop::current().runUntil([&] { return s->hasBytesAvailable(); }, 10));
    RunLoop::current().runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(done);
    reading = true;
    // The client skipped the earlier HasBytesAvailable events, so one direct read restarts the
    // flow; later events read through the client.
    long n = s->read(buf.data(), buf.size());
    ASSERT_GT(n, 0);
    body.append(buf.data(), static_cast<size_t>(n));
    ASSERT_TRUE(RunLoop::current().runUntil([&] { return done; }, 30));
    EXPECT_EQ(s->error(), nullptr);
    EXPECT_EQ(body.size(), big.size());
    EXPECT_TRUE(body == big);
}

TEST(HttpReadStream, EventsArriveOnlyOnTheSchedulingThread) {
    HttpTestServer server;
    server.route("/t", TestResponse::text(pattern(300000)));
    std::atomic<bool> done{false}, wrongThread{false};
    std::atomic<int> events{0};
    std::thread::id streamThread;
    HttpReadStreamRef stream;
    size_t got = 0;
    tvapp::test::TestThread thread("stream-test");  // stopped before what its tasks touch goes
    // The setup runs on the stream thread; run returns false if that thread does not answer.
    ASSERT_TRUE(thread.run([&] {
        streamThread = std::this_thread::get_id();
        stream = HttpReadStream::create(makeRequest("GET", server.url("/t")));
        stream->setClient([&](HttpReadStream& st, StreamEvent ev) {
            // Any event delivered off the stream thread is recorded here.
            if (std::this_thread::get_id() != streamThread) wrongThread = true;
            ++events;
            char buf[8192];
            if (ev == StreamEvent::HasBytesAvailable) {
                long n = st.read(buf, sizeof buf);
                if (n > 0) got += static_cast<size_t>(n);
            }
            if (ev == StreamEvent::EndEncountered || ev == StreamEvent::ErrorOccurred) done = true;
        });
        stream->schedule(thread.runLoop());
        stream->open();
    })) << "the stream thread did not answer";
    // The test thread's own loop runs meanwhile: nothing may arrive here.
    RunLoop::current().runUntil([&] { return done.load(); }, 30);
    ASSERT_TRUE(done);
    EXPECT_FALSE(wrongThread);
    // More than two events: open, at least one bytes event, then the end.
    EXPECT_GT(events.load(), 2);
    // got is read on the thread that wrote it, and the stream is closed and released there too.
    EXPECT_TRUE(thread.run([&] {
        EXPECT_EQ(got, 300000u);
        stream->close();
        stream.reset();
    })) << "the stream thread did not answer";
}

TEST(HttpReadStream, FailuresMapToThePlatformsErrorNumbers) {
    struct Case {
        const char* name;
        TestResponse::Fault fault;
        std::string domain;
        long code;
    };
    const Case cases[] = {
        {"reset after headers", TestResponse::Fault::ResetAfterHeaders, kPosixErrorDomain, kPosixConnectionReset},
        {"truncated body", TestResponse::Fault::TruncateBody, kNetworkErrorDomain, kNetErrorNetworkConnectionLost},
        {"closed without reply", TestResponse::Fault::CloseWithoutReply, kNetworkErrorDomain,
         kNetErrorNetworkConnectionLost},
        {"silent", TestResponse::Fault::NoReply, kNetworkErrorDomain, kNetErrorTimedOut},
    };
    HttpTestServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/f", TestResponse::withFault(c.fault));
        auto s = HttpReadStream::create(makeRequest("GET", server.url("/f")));
        // Only the silent server needs the short limit; the others fail on their own.
        s->setIdleTimeout(c.fault == TestResponse::Fault::NoReply ? 0.3 : 60);
        auto r = runStream(s);
        ASSERT_TRUE(r.finished);
        ASSERT_NE(r.error, nullptr);
        EXPECT_EQ(r.error->domain(), c.domain);
        EXPECT_EQ(r.error->code(), c.code);
        EXPECT_EQ(r.events.back(), StreamEvent::ErrorOccurred);
    }

    auto refused = runStream(HttpReadStream::create(
        makeRequest("GET", "http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/")));
    ASSERT_NE(refused.error, nullptr);
    EXPECT_EQ(refused.error->domain(), kPosixErrorDomain);
    EXPECT_EQ(refused.error->code(), kPosixConnectionRefused);
    // Refused while the stream is still opening: the open event still comes first.
    EXPECT_EQ(refused.events, (std::vector<StreamEvent>{StreamEvent::OpenCompleted, StreamEvent::ErrorOccurred}));

    // An ftp URL is not supported and fails with its own code.
    auto unsupported = runStream(HttpReadStream::create(makeRequest("GET", "ftp://127.0.0.1/file")));
    ASSERT_NE(unsupported.error, nullptr);
    EXPECT_EQ(unsupported.error->code(), kNetErrorUnsupportedUrl);
}

// Poll can show a reset as an error alone, before the hang-up and with nothing left to read:
// the stream still reports the reset (the server answered; the connection was not found dead).
TEST(HttpReadStream, AResetPollShowsAsAnErrorAloneIsStillAReset) {
    struct ErrorAloneScope {
        ErrorAloneScope() {
            // Any poll result with POLLERR set is reduced to POLLERR alone, hiding readable and
            // hang-up bits.
            CurlMultiDriver::setPollEventsFilterForTesting(
                [](short revents) -> short { return (revents & POLLERR) ? static_cast<short>(POLLERR) : revents; });
        }
        // Clearing the filter on leaving keeps later tests on real poll events.
        ~ErrorAloneScope() { CurlMultiDriver::setPollEventsFilterForTesting(nullptr); }
    } errorAlone;
    HttpTestServer server;
    server.route("/f", TestResponse::withFault(TestResponse::Fault::ResetAfterHeaders));
    // Several exchanges: the reset comes as an event of its own only when it arrives after
    // the head was read.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        auto r = runStream(HttpReadStream::create(makeRequest("GET", server.url("/f"))));
        ASSERT_TRUE(r.finished);
        ASSERT_NE(r.error, nullptr);
        EXPECT_EQ(r.error->domain(), kPosixErrorDomain);
        EXPECT_EQ(r.error->code(), kPosixConnectionReset);
        // The head arrived with status 200 before the reset.
        ASSERT_NE(r.response, nullptr);
        EXPECT_EQ(r.response->statusCode(), 200);
    }
}

TEST(HttpReadStream, ABodyShorterThanItsLengthIsAnErrorNeverAnEnd) {
    HttpTestServer server;
    TestResponse wrong = TestResponse::text("only twenty bytes...");
    // The head declares 50 bytes but only 20 are sent before the connection closes.
    wrong.contentLength = 50;
    server.route("/w", wrong);
    TestResponse chunkCut = TestResponse::text(pattern(20000));
    chunkCut.chunked = true;
    chunkCut.fault = TestResponse::Fault::TruncateBody;
    // The chunked body is cut at 5000 of its 20000 bytes.
    chunkCut.truncateAt = 5000;
    server.route("/c", chunkCut);
    for (const char* path : {"/w", "/c"}) {
        SCOPED_TRACE(path);
        auto r = runStream(HttpReadStream::create(makeRequest("GET", server.url(path))));
        ASSERT_NE(r.error, nullptr);
        EXPECT_EQ(r.error->code(), kNetErrorNetworkConnectionLost);
        // A short body must end in an error, never a normal end.
        EXPECT_NE(r.events.back(), StreamEvent::EndEncountered);
    }
}

TEST(HttpReadStream, MalformedHeadsAreRefusedAsBadServerResponses) {
    struct Case {
        const char* name;
        std::string head;
        std::string body;
        long code;  // 0: a well-formed reply that must arrive whole
    };
    // The common start of the heads below.
    const std::string big = "HTTP/1.1 200 OK\r\nContent-Length: ";
    // 2^63 and above do not fit a signed 64-bit length and are refused; 2^63 - 1 is accepted, so
    // its short body becomes a lost connection; two Content-Length fields with the same value are
    // accepted, while different values are refused.
    const Case cases[] = {
        {"length 2^63", big + "9223372036854775808\r\n\r\n", "short", kNetErrorBadServerResponse},
        {"length 2^64", big + "18446744073709551616\r\n\r\n", "short", kNetErrorBadServerResponse},
        {"length of 30 digits", big + "999999999999999999999999999999\r\n\r\n", "x", kNetErrorBadServerResponse},
        {"negative length", big + "-5\r\n\r\n", "x", kNetErrorBadServerResponse},
        {"lengths that disagree", big + "5\r\nContent-Length: 6\r\n\r\n", "hello", kNetErrorBadServerResponse},
        {"largest length, short body", big + "9223372036854775807\r\n\r\n", "short", kNetErrorNetworkConnectionLost},
        {"bare CR in a value", "HTTP/1.1 200 OK\r\nX-A: a\rInjected: yes\r\nContent-Length: 2\r\n\r\n", "ok",
         kNetErrorBadServerResponse},
        {"unknown HTTP version", "HTTP/9.9 200 OK\r\nContent-Length: 2\r\n\r\n", "ok", kNetErrorBadServerResponse},
        {"no status line", "hello there\r\n\r\n", "ok", kNetErrorBadServerResponse},
        {"status not a number", "HTTP/1.1 2x0 OK\r\nContent-Length: 2\r\n\r\n", "ok", kNetErrorBadServerResponse},
        {"repeated equal lengths", big + "2\r\nContent-Length: 2\r\n\r\n", "ok", 0},
    };
    HttpTestServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestResponse raw;
        raw.rawHead = c.head;
        raw.body = c.body;
        // Each case replaces the route, so every request gets that case's raw head.
        server.route("/h", raw);
        auto r = runStream(HttpReadStream::create(makeRequest("GET", server.url("/h"))));
        ASSERT_TRUE(r.finished);
        if (c.code == 0) {
            EXPECT_EQ(r.error, nullptr);
            EXPECT_EQ(r.body, c.body);
            continue;
        }
        ASSERT_NE(r.error, nullptr);
        EXPECT_EQ(r.error->domain(), kNetworkErrorDomain);
        EXPECT_EQ(r.error->code(), c.code);
        EXPECT_NE(r.events.back(), StreamEvent::EndEncountered);
    }
}

TEST(HttpReadStream, AFoldedFirstFieldAfterAnEarlierExchangeFailsCleanly) {
    // The earlier exchange ends with header fields, folded or not; the next reply starts its
    // fields with a continuation line, which has nothing to continue.
    HttpTestServer server;
    TestResponse earlier;
    earlier.rawHead = "HTTP/1.1 200 OK\r\nA: b\r\n  more of b\r\nContent-Length: 2\r\n\r\n";
    earlier.body = "ok";
    server.route("/earlier", earlier);
    TestResponse folded;
    folded.rawHead = "HTTP/1.1 200 OK\r\n C: x\r\nContent-Length: 2\r\n\r\n";
    folded.body = "ok";
    server.route("/folded", folded);
    // Three rounds, so the failure is shown each time after a good exchange.
    for (int round = 0; round < 3; ++round) {
        auto first = runStream(HttpReadStream::create(makeRequest("GET", server.url("/earlier"))));
        ASSERT_EQ(first.error, nullptr);
        // The continuation line is joined to A's value with one space.
        EXPECT_EQ(first.response->headerField("A"), "b more of b");
        auto next = runStream(HttpReadStream::create(makeRequest("GET", server.url("/folded"))));
        ASSERT_TRUE(next.finished);
        ASSERT_NE(next.error, nullptr);
        EXPECT_NE(next.events.back(), StreamEvent::EndEncountered);
    }
}

TEST(HttpReadStream, SlowServersAreReadToTheEnd) {
    HttpTestServer server;
    TestResponse slow = TestResponse::text("drip drip drip");
    slow.fault = TestResponse::Fault::SlowDrip;
    // Three bytes every 20 ms, read two at a time; the 5 s idle limit is far above the gaps.
    slow.dripBytes = 3;
    slow.dripDelayMs = 20;
    server.route("/slow", slow);
    auto s = HttpReadStream::create(makeRequest("GET", server.url("/slow")));
    s->setIdleTimeout(5);
    auto r = runStream(s, 2);
    ASSERT_EQ(r.error, nullptr);
    EXPECT_EQ(r.body, "drip drip drip");
}

TEST(HttpReadStream, ConsecutiveRequestsShareOneConnection) {
    HttpTestServer server;
    server.route("/a", TestResponse::text("a"));
    const uint64_t record = unusedConnectionId(), otherRecord = unusedConnectionId();
    for (int i = 0; i < 3; ++i) {
        auto r = runStream(persistentStream("GET", server.url("/a"), record));
        ASSERT_EQ(r.error, nullptr);
        EXPECT_EQ(r.body, "a");
        // Only the first request opens a connection; the second and third reuse it.
        EXPECT_EQ(r.reused, i > 0);
    }
    EXPECT_EQ(server.acceptCount(), 1);
    // A request from another connection record never takes this one's socket.
    auto other = runStream(persistentStream("GET", server.url("/a"), otherRecord));
    EXPECT_FALSE(other.reused);
    EXPECT_EQ(server.acceptCount(), 2);
}

TEST(HttpReadStream, ClosingAndForbiddingRulesForceNewConnections) {
    HttpTestServer server;
    TestResponse closing = TestResponse::text("bye");
    // This route's reply closes the connection.
    closing.close = true;
    server.route("/close", closing);
    server.route("/a", TestResponse::text("a"));

    const uint64_t closingRecord = unusedConnectionId();
    runStream(persistentStream("GET", server.url("/close"), closingRecord));
    runStream(persistentStream("GET", server.url("/close"), closingRecord));
    // Both requests on the closing record needed their own connection.
    EXPECT_EQ(server.acceptCount(), 2);

    for (int i = 0; i < 2; ++i) {
        auto s = HttpReadStream::create(makeRequest("GET", server.url("/a")));
        s->setAttemptPersistentConnection(false);
        EXPECT_EQ(runStream(s).body, "a");
    }
    // Without persistence each request opens a connection: 2 before plus 2 is 4.
    EXPECT_EQ(server.acceptCount(), 4);

    // A connection that was not kept alive is not taken by a persistent request either.
    auto r = runStream(persistentStream("GET", server.url("/a"), unusedConnectionId()));
    EXPECT_FALSE(r.reused);
    EXPECT_EQ(server.acceptCount(), 5);

    // HTTP/1.0 without keep-alive closes after each exchange: the next request on that
    // record needs another connection.
    const uint64_t oldRecord = unusedConnectionId();
    for (int i = 0; i < 2; ++i) {
        auto old = HttpReadStream::create(makeRequest("GET", server.url("/a"), kHttpVersion1_0));
        old->setAttemptPersistentConnection(true);
        old->setConnectionId(oldRecord);
        ASSERT_EQ(runStream(old).error, nullptr);
    }
    auto log = server.requests();
    ASSERT_GE(log.size(), 2u);
    // The last two requests arrived on different connections.
    EXPECT_NE(log[log.size() - 1].connection, log[log.size() - 2].connection);
}

TEST(HttpReadStream, AServerThatClosesAfterSomeRequestsCostsOnlyANewConnection) {
    HttpTestServer::Options o;
    // The server closes each connection after two requests, so five requests on one record need
    // three connections: 1 and 2, 3 and 4, then 5.
    o.closeAfterRequests = 2;
    HttpTestServer server(o);
    server.route("/a", TestResponse::text("a"));
    const uint64_t record = unusedConnectionId();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto r = runStream(persistentStream("GET", server.url("/a"), record));
        ASSERT_EQ(r.error, nullptr);
        EXPECT_EQ(r.body, "a");
    }
    EXPECT_EQ(server.acceptCount(), 3);
}

TEST(HttpReadStream, OpensOnlyOnItsOwnThread) {
    HttpTestServer server;
    tvapp::test::TestThread thread("other");
    auto s = HttpReadStream::create(makeRequest("GET", server.url("/")));
    // Scheduled on another thread's loop, so open from the test thread is refused and the stream
    // stays NotOpen.
    s->schedule(thread.runLoop());
    EXPECT_FALSE(s->open());
    EXPECT_EQ(s->status(), StreamStatus::NotOpen);
    // The stream is released on the thread it was scheduled on.
    EXPECT_TRUE(thread.run([&] { s.reset(); })) << "the stream thread did not answer";
}

TEST(HttpReadStream, ADeadReusedConnectionIsRetriedWithTheBodyRewound) {
    HttpTestServer server;
    server.route("/echo", [](const TestRequest& r) {
        // The second request on a connection finds it dead: closed without a word.
        if (r.indexOnConnection == 2) return TestResponse::withFault(TestResponse::Fault::CloseWithoutReply);
        return TestResponse::text("echo:" + r.body);
    });
    const uint64_t record = unusedConnectionId();
    auto first = runStream(persistentStream("POST", server.url("/echo"), record, RequestBody::fromData("first")));
    ASSERT_EQ(first.error, nullptr);

    std::string path = tvapp::test::makeTempDir("upload") + "/body.bin";
    const std::string payload = pattern(200000);
    ASSERT_TRUE(FileUtil::writeFileAtomically(path, payload));
    auto second = runStream(persistentStream("POST", server.url("/echo"), record, RequestBody::fromFile(path)));
    ASSERT_EQ(second.error, nullptr);
    // The retried body came from a file, so it had to be rewound and sent again in full.
    EXPECT_TRUE(second.body == "echo:" + payload);
    // Bytes written count the body once, not once per attempt.
    EXPECT_EQ(second.bytesWritten, payload.size());

    auto log = server.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].connection, 1);
    EXPECT_EQ(log[2].connection, 2);
    // The failed attempt still delivered the whole body to the server before the connection was
    // dropped.
    EXPECT_TRUE(log[1].body == payload);
    EXPECT_TRUE(log[2].body == payload);
    EXPECT_EQ(server.acceptCount(), 2);
}

TEST(HttpReadStream, StreamedBodiesOfUnknownLengthAreSentChunked) {
    class Pieces : public RequestBody {
    public:
        // No known length, so the stream sends the body chunked.
        std::optional<uint64_t> length() const override { return std::nullopt; }
        long read(char* buffer, size_t max) override {
            // Every other call has nothing ready yet.
            if (++calls_ % 2 == 1) return kWouldBlock;
            // Five pieces in all; 0 then ends the body.
            if (sent_ >= 5) return 0;
            std::string piece = "part" + std::to_string(sent_++) + ";";
            size_t n = std::min(max, piece.size());
            std::memcpy(buffer, piece.data(), n);
            return static_cast<long>(n);
        }
        // Rewinding starts the pieces again from part0.
        bool rewind() override {
            sent_ = 0;
            return true;
        }

    private:
        int calls_ = 0, sent_ = 0;
    };
    HttpTestServer server;
    server.route("/up", [](const TestRequest& r) { return TestResponse::text(r.body); });
    auto r = runStream(HttpReadStream::create(makeRequest("PUT", server.url("/up")), std::make_shared<Pieces>()));
    ASSERT_EQ(r.error, nullptr);
    EXPECT_EQ(r.body, "part0;part1;part2;part3;part4;");
    EXPECT_EQ(server.requests().at(0).header("Transfer-Encoding"), "chunked");
}

TEST(HttpReadStream, ClosingEarlyStopsTheExchangeWithoutFurtherEvents) {
    HttpTestServer server;
    TestResponse slow = TestResponse::text(pattern(5000));
    slow.fault = TestResponse::Fault::SlowDrip;
    // 100-byte drips keep the exchange open long enough to close it midway.
    slow.dripBytes = 100;
    server.route("/slow", slow);
    auto s = HttpReadStream::create(makeRequest("GET", server.url("/slow")));
    int after = 0;
    bool closed = false;
    s->setClient([&](HttpReadStream& st, StreamEvent ev) {
        // Counts any event that arrives after the client closed the stream.
        if (closed) ++after;
        if (ev == StreamEvent::HasBytesAvailable) {
            st.close();
            closed = true;
        }
    });
    s->schedule(RunLoop::current());
    s->open();
    RunLoop::current().runUntil([&] { return closed; }, 10);
    // A further 0.1 s catches any event delivered late.
    RunLoop::current().runUntil([] { return false; }, 0.1);
    EXPECT_TRUE(closed);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(s->status(), StreamStatus::Closed);
}

TEST(HttpReadStream, DroppedOnAnotherThreadWhileDeliveringCallsNoFurtherClient) {
    // The last reference goes away on the test thread while the stream's own thread is busy
    // delivering events: no event may reach the client through the stream being destroyed.
    HttpTestServer server;
    server.route("/big", TestResponse::text(pattern(4 * 1024 * 1024)));
    auto thread = Thread::start("stream-drop");
    // Relaxed on purpose: the test thread must not synchronise with the deliveries it races.
    std::atomic<int> events{0};
    HttpReadStreamRef stream;
    // performAndWait runs the setup on the stream thread and waits for it.
    thread->runLoop().performAndWait([&] {
        stream = HttpReadStream::create(makeRequest("GET", server.url("/big")));
        stream->setClient([&events](HttpReadStream& st, StreamEvent ev) {
            char buf[512];
            // Small reads keep events coming for the 4 MiB body.
            if (ev == StreamEvent::HasBytesAvailable) static_cast<void>(st.read(buf, sizeof buf));
            events.fetch_add(1, std::memory_order_relaxed);
        });
        stream->schedule(thread->runLoop());
        ASSERT_TRUE(stream->open());
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waiting for 50 events makes sure deliveries are under way before the drop.
    while (events.load(std::memory_order_relaxed) < 50 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GE(events.load(std::memory_order_relaxed), 50) << "the stream delivered too few events within 30 s";

    // The test thread's reference goes away while the stream thread may still be delivering.
    stream.reset();
    // Whatever the stream's thread ran before it saw the drop, nothing runs after it.
    thread->runLoop().performAndWait([] {});
    // Counted after the stream thread has run a task queued after the drop.
    const int afterDrop = events.load();
    // Twenty more loop turns on the stream thread must add no event.
    for (int i = 0; i < 20; ++i) thread->runLoop().performAndWait([] {});
    EXPECT_EQ(events.load(), afterDrop);
    thread->stopAndJoin();
}

// A small exchange owes open, bytes and end at once; they go out one call at a time, in order,
// and whatever the client does to the stream inside one call holds for the ones after.
TEST(HttpReadStream, EventsOwedTogetherFollowWhatTheClientDidInEachCall) {
    // What the first client does to the stream inside its OpenCompleted call.
    enum class OnOpen { Nothing, Close, ReplaceClient, RemoveClient };
    struct Case {
        const char* name;
        OnOpen onOpen;
        std::vector<StreamEvent> first;        // seen by the client set before open
        std::vector<StreamEvent> replacement;  // seen by the client it put in its place
    };
    const std::vector<Case> cases = {
        {"nothing",
         OnOpen::Nothing,
         {StreamEvent::OpenCompleted, StreamEvent::HasBytesAvailable, StreamEvent::EndEncountered},
         {}},
        {"close", OnOpen::Close, {StreamEvent::OpenCompleted}, {}},
        {"replace client",
         OnOpen::ReplaceClient,
         {StreamEvent::OpenCompleted},
         {StreamEvent::HasBytesAvailable, StreamEvent::EndEncountered}},
        {"remove client", OnOpen::RemoveClient, {StreamEvent::OpenCompleted}, {}},
    };
    HttpTestServer server;
    server.route("/small", TestResponse::text("small"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = HttpReadStream::create(makeRequest("GET", server.url("/small")));
        std::vector<StreamEvent> first, replacement;
        // depth and deepest catch one event delivered inside another's call; returns counts calls
        // that finished.
        int depth = 0, deepest = 0, returns = 0;
        auto track = [&](std::vector<StreamEvent>& into, HttpReadStream& st, StreamEvent ev) {
            deepest = std::max(deepest, ++depth);
            into.push_back(ev);
            char buf[64];
            if (ev == StreamEvent::HasBytesAvailable) static_cast<void>(st.read(buf, sizeof buf));
            --depth;
        };
        s->setClient([&](HttpReadStream& st, StreamEvent ev) {
            track(first, st, ev);
            if (ev == StreamEvent::OpenCompleted) {
                switch (c.onOpen) {
                    case OnOpen::Nothing: break;
                    case OnOpen::Close: st.close(); break;
                    case OnOpen::ReplaceClient:
                        // Destroys the function running this call: the stream must keep it alive.
                        st.setClient([&](HttpReadStream& inner, StreamEvent e) { track(replacement, inner, e); });
                        break;
                    case OnOpen::RemoveClient: st.setClient({}); break;
                }
            }
            ++returns;  // reads this function's captures, also after it was replaced
        });
        s->schedule(RunLoop::current());
        ASSERT_TRUE(s->open());
        // Without a client nobody reads the body, so that stream never reaches its end.
        RunLoop::current().runUntil(
            [&] {
                StreamStatus st = s->status();
                return st == StreamStatus::AtEnd || st == StreamStatus::Closed || st == StreamStatus::Error;
            },
            c.onOpen == OnOpen::RemoveClient ? 0.3 : 10);
        RunLoop::current().runUntil([] { return false; }, 0.1);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(replacement, c.replacement);
        EXPECT_EQ(deepest, 1) << "an event was delivered inside another's call";
        // Every call to the first client returned, including the one that replaced it.
        EXPECT_EQ(returns, static_cast<int>(first.size()));
        s->close();
    }
}
