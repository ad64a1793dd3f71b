// The request body stream: the same bytes at the server from a file and from memory, also when
// the first connection dies and the request reconnects; reads pass through and are counted.
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <cstring>
#include <fstream>

#include "src/common/http/HttpInputStream.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/utils/GzipDecompressor.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/src/common/http/HttpThrottleTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using common::http::HttpInputStream;
using common::http::HttpRequest;
using common::http::HttpRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// Fills n bytes from a fixed-seed xorshift32 sequence (shifts 13, 17 and 5), keeping the low byte
// of each step. The data is the same on every run but does not repeat in short cycles. A dropped,
// doubled or reordered chunk after the reconnect therefore changes the bytes that are compared.
std::string patternBytes(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 2463534242u;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return s;
}

// One way of supplying the upload body: from a temp file or from appended memory, optionally
// gzip-compressed by the request.
struct BodySource {
    const char* name;
    bool fromFile;
    bool compress;
};
// Lets gtest print a parameter by its name in failure output, instead of as raw bytes.
void PrintTo(const BodySource& c, std::ostream* os) { *os << c.name; }

class HttpBodyStreamTest : public ::testing::TestWithParam<BodySource> {};

TEST_P(HttpBodyStreamTest, ServerGetsTheSameBytesAfterAForcedReconnect) {
    const BodySource& src = GetParam();
    // 716,813 bytes (700 × 1024 + 13).
    const std::string body = patternBytes(700 * 1024 + 13);
    // Counts the handler's calls. Only the call that finds it at 0 gets the fault.
    std::atomic<int> seen{0};
    HttpTestServer server;
    server.route("/upload", [&](const TestRequest& r) {
        // The first attempt loses its connection without an answer.
        if (seen++ == 0) return TestResponse::withFault(TestResponse::Fault::CloseWithoutReply);
        // Later attempts answer with the size of the body they received.
        return TestResponse::text(std::to_string(r.body.size()));
    });

    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/upload")));
    r->setRequestMethod("PUT");
    r->setShouldCompressRequestBody(src.compress);
    if (src.fromFile) {
        std::string path = tvapp::test::makeTempDir() + "/upload.bin";
        std::ofstream(path, std::ios::binary).write(body.data(), static_cast<std::streamsize>(body.size()));
        // The request reads the body from this file instead of holding it in memory. After the
        // reconnect, the retry must send the whole file again.
        r->setShouldStreamPostDataFromDisk(true);
        r->setPostBodyFilePath(path);
    } else {
        r->appendPostData(body);
    }
    // Blocks until the request ends. The retry after the dropped connection happens inside this
    // call, as the retryCount of 1 then confirms.
    r->startSynchronous();
    ASSERT_EQ(r->error(), nullptr) << r->error()->localizedDescription();
    EXPECT_EQ(r->retryCount(), 1);

    auto log = server.requests();
    // Both attempts reach the server: the one that was cut off and the retry.
    ASSERT_EQ(log.size(), 2u);
    // The body of the faulted first attempt is checked too, so both sends must carry the whole
    // body.
    for (const auto& got : log) {
        std::string bytes = got.body;
        // With compression on, each attempt must be marked gzip and must inflate back to the
        // original bytes. Only the inflated bytes are compared, not the compressed ones.
        if (src.compress) {
            EXPECT_EQ(got.header("Content-Encoding"), "gzip");
            platform::ErrorRef err;
            auto inflated = common::utils::HttpDataDecompressor::uncompressData(bytes, &err);
            ASSERT_TRUE(inflated.has_value());
            bytes = *inflated;
        }
        EXPECT_EQ(got.method, "PUT");
        EXPECT_EQ(bytes.size(), body.size());
        // EXPECT_TRUE instead of EXPECT_EQ keeps gtest from printing some 700 KiB of binary on a
        // mismatch. The size check above already reports the lengths.
        EXPECT_TRUE(bytes == body);
    }
    // The retry must arrive over a new connection, since the first one was closed without a reply.
    EXPECT_EQ(log[0].connection == log[1].connection, false);
}

// Four cases: memory and file, each plain and compressed. The lambda makes each case's name the
// suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Sources, HttpBodyStreamTest,
                         ::testing::Values(BodySource{"Memory", false, false}, BodySource{"File", true, false},
                                           BodySource{"CompressedMemory", false, true},
                                           BodySource{"CompressedFile", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A body that records how much each read asked for.
class RecordingBody : public platform::net::RequestBody {
public:
    explicit RecordingBody(long answer) : answer_(answer) {}
    std::optional<uint64_t> length() const override { return 100; }
    // Returns answer_ on every call. A positive answer is capped at maxLength, and that many bytes
    // are filled with 'x'. Zero or a negative code such as kFailed is passed back as is.
    long read(char* buffer, size_t maxLength) override {
        asked.push_back(maxLength);
        if (answer_ > 0) std::memset(buffer, 'x', std::min<size_t>(maxLength, static_cast<size_t>(answer_)));
        return answer_ > 0 ? std::min<long>(answer_, static_cast<long>(maxLength)) : answer_;
    }
    bool rewind() override { return true; }
    // Each read's maxLength in call order, so tests can see what the stream asked of the body
    // after throttling.
    std::vector<size_t> asked;

private:
    long answer_;
};

TEST(HttpInputStream, ReadsPassThroughAndAreCounted) {
    HttpRequestRef request = HttpRequest::requestWithURL(tvapp::test::url("http://127.0.0.1/"));
    auto stream = HttpInputStream::inputStreamWithData("unused", request);
    auto body = std::make_shared<RecordingBody>(7);
    stream->setStream(body);
    EXPECT_EQ(stream->request(), request);

    char buf[64];
    // A limit of zero turns throttling off. The read's 64 then reaches the body unchanged, and the
    // body's 7 comes back.
    HttpRequest::setMaxBandwidthPerSecond(0);
    EXPECT_FALSE(HttpRequest::isBandwidthThrottled());
    EXPECT_EQ(stream->read(buf, 64), 7);
    EXPECT_EQ(body->asked, (std::vector<size_t>{64}));

    // A failed read is passed on and not counted.
    auto failing = std::make_shared<RecordingBody>(platform::net::RequestBody::kFailed);
    stream->setStream(failing);
    EXPECT_EQ(stream->read(buf, 64), platform::net::RequestBody::kFailed);
}

TEST(HttpInputStream, ThrottledReadWithNothingAllowedAsksForOneByte) {
    HttpRequestRef request = HttpRequest::requestWithURL(tvapp::test::url("http://127.0.0.1/"));
    auto stream = HttpInputStream::inputStreamWithData("unused", request);
    auto body = std::make_shared<RecordingBody>(1);
    stream->setStream(body);

    HttpRequest::setMaxBandwidthPerSecond(3);  // a quarter of it is 0
    char buf[64];
    EXPECT_EQ(stream->read(buf, 64), 1);
    EXPECT_EQ(stream->read(buf, 64), 1);
    // The limit is global, so it is reset before the checks, leaving later reads and tests
    // unthrottled.
    HttpRequest::setMaxBandwidthPerSecond(0);
    // A quarter of 3 rounds down to 0. Each read still asks the body for one byte instead of zero,
    // so the upload keeps moving.
    EXPECT_EQ(body->asked, (std::vector<size_t>{1, 1}));
}

// 14,800 bytes a second: reads take a quarter of it until the second is used up, then one
// byte; a new second allows a quarter again.
TEST(HttpInputStream, ThrottledReadsTakeAQuarterOfTheLimitUntilTheSecondIsUsedUp) {
    // The throttle's time comes from this clock, which advance moves forward by hand.
    tvapp::test::ThrottleClock clock;
    HttpRequest::setMaxBandwidthPerSecond(14800);
    HttpRequestRef request = HttpRequest::requestWithURL(tvapp::test::url("http://127.0.0.1/"));
    auto stream = HttpInputStream::inputStreamWithData("unused", request);
    auto body = std::make_shared<RecordingBody>(1 << 20);
    stream->setStream(body);

    std::vector<char> buf(65536);
    for (int i = 0; i < 6; i++) stream->read(buf.data(), buf.size());
    // 14,800 / 4 = 3,700 per read. Four reads use all 14,800 bytes of the second, so the fifth and
    // sixth ask for one byte.
    EXPECT_EQ(body->asked, (std::vector<size_t>{3700, 3700, 3700, 3700, 1, 1}));
    // Even a 10-byte ask gets a single byte while the second stays used up.
    EXPECT_EQ(stream->read(buf.data(), 10), 1);

    clock.advance(1.5);
    HttpRequest::measureBandwidthUsage();
    // The 14,803 bytes read so far, four times 3,700 plus three single bytes, are what the
    // measurement reports.
    EXPECT_EQ(HttpRequest::averageBandwidthUsedPerSecond(), 14803u);
    // Shorter asks pass unchanged; what is left of the second caps the quarter.
    EXPECT_EQ(stream->read(buf.data(), 100), 100);
    // After the 100-byte read, 14,700 of the new second's 14,800 bytes remain. Three reads of
    // 3,700 leave 3,600, which caps the fourth read below a quarter.
    for (int i = 0; i < 4; i++) stream->read(buf.data(), buf.size());
    EXPECT_EQ(std::vector<size_t>(body->asked.end() - 5, body->asked.end()),
              (std::vector<size_t>{100, 3700, 3700, 3700, 3600}));
}

TEST(HttpInputStream, FileStreamOverAMissingFileIsNull) {
    HttpRequestRef request = HttpRequest::requestWithURL(tvapp::test::url("http://127.0.0.1/"));
    // A missing file yields no stream at all, rather than a stream whose reads fail.
    EXPECT_EQ(HttpInputStream::inputStreamWithFileAtPath("/nonexistent/file", request), nullptr);
}

}  // namespace
