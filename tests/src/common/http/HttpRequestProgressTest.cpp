// Progress reaches the progress delegates, their indicators and the blocks on the main thread:
// byte counts with accurate progress, one unit without it (or for a body of unknown length),
// a resumed download from the fraction it resumes at, and uploads from the bytes written.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

#include "src/common/http/HttpProgressDelegate.h"
#include "src/common/http/HttpRequest.h"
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

// Serves as both progress delegate and indicator: it sums every byte count and size it is given
// and records each progress value, so tests can check totals and the whole trace.
class ProgressView : public platform::Object,
                     public common::http::HttpProgressDelegate,
                     public common::http::HttpProgressIndicator {
public:
    void setProgress(float p) override { values.push_back(p); }
    void requestDidReceiveBytes(HttpRequest&, long long bytes) override { received += bytes; }
    void requestIncrementDownloadSizeBy(HttpRequest&, long long amount) override { size += amount; }
    void requestDidSendBytes(HttpRequest&, long long bytes) override { sent += bytes; }
    void requestIncrementUploadSizeBy(HttpRequest&, long long amount) override { uploadSize += amount; }
    std::vector<float> values;
    long long received = 0, size = 0, sent = 0, uploadSize = 0;
};

// Checks that progress values never fall and that the last one is exactly 1.
void expectRisingToOne(const std::vector<float>& values) {
    ASSERT_FALSE(values.empty());
    for (size_t i = 1; i < values.size(); i++) EXPECT_LE(values[i - 1], values[i]) << "at " << i;
    EXPECT_FLOAT_EQ(values.back(), 1.0f);
}

struct ProgressCase {
    const char* name;
    bool announcesLength;
    bool accurate;
    // -1 is resolved to the body length by the bytes lambda in the test.
    long long expectedUnits;  // -1: the body length
    long long expectedSize;   // -1: the body length
};
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class HttpRequestProgressTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(HttpRequestProgressTest, DownloadProgressReachesOne) {
    const ProgressCase& c = GetParam();
    // 300 * 1024 + 7 = 307207 bytes.
    std::string body(300 * 1024 + 7, 'p');
    HttpTestServer server;
    TestResponse response = TestResponse::text(body);
    // For the unknown-length cases the server omits Content-Length.
    response.noContentLength = !c.announcesLength;
    server.route("/file", response);

    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/file")));
    r->setShowAccurateProgress(c.accurate);
    auto view = std::make_shared<ProgressView>();
    r->setDownloadProgressDelegate(view);
    long long blockSum = 0;
    unsigned long long blockTotal = 0;
    r->setBytesReceivedBlock([&](long long size, unsigned long long total) {
        blockSum += size;
        blockTotal = total;
    });
    bool done = false;
    r->setCompletionBlock([&] { done = true; });
    r->startAsynchronous();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return done; }));
    // Runs progress updates still queued for the main thread, so the counts below are complete.
    tvapp::test::pumpPending();

    // Maps -1 to the body length: for Announced, received and size must both be 307207.
    auto bytes = [&](long long n) { return n < 0 ? static_cast<long long>(body.size()) : n; };
    EXPECT_EQ(r->responseData()->size(), body.size());
    EXPECT_EQ(view->received, bytes(c.expectedUnits));
    EXPECT_EQ(view->size, bytes(c.expectedSize));
    EXPECT_EQ(blockSum, bytes(c.expectedUnits));
    expectRisingToOne(view->values);
    // Progress starts from exactly 0 before any bytes arrive.
    EXPECT_EQ(view->values.front(), 0.0f);
    // The total passed to the block is checked only when the server announced a length.
    if (c.announcesLength) {
        EXPECT_EQ(blockTotal, body.size());
    }
}

// Without accurate progress the request reports one unit at the end and gives no size of its
// own: a queue counts one unit per request itself.
INSTANTIATE_TEST_SUITE_P(Lengths, HttpRequestProgressTest,
                         ::testing::Values(ProgressCase{"Announced", true, true, -1, -1},
                                           ProgressCase{"Unknown", false, true, 1, 1},
                                           ProgressCase{"OneUnit", true, false, 1, 0},
                                           ProgressCase{"OneUnitUnknownLength", false, false, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpRequestProgress, ResumedDownloadStartsFromTheResumedFraction) {
    const size_t total = 100000, kept = 40000;
    std::string body(total, '\0');
    // A repeating 23-letter pattern makes any misplaced or duplicated range show up in the byte
    // comparison.
    for (size_t i = 0; i < total; i++) body[i] = static_cast<char>('a' + i % 23);
    HttpTestServer server;
    server.route("/file", [&](const TestRequest& got) {
        // Without a Range starting at byte 40000 the server sends the whole body; with it, a 206
        // carrying the remaining 60000 bytes.
        if (got.header("Range") != "bytes=40000-") return TestResponse::text(body);
        TestResponse rest = TestResponse::text(body.substr(kept), 206);
        rest.header("Content-Range", "bytes 40000-99999/100000");
        // In pieces, so that progress is seen on the way.
        rest.fault = TestResponse::Fault::SlowDrip;
        // 60000 bytes in 6000-byte pieces arrive as 10 drips, 30 ms apart.
        rest.dripBytes = 6000;
        rest.dripDelayMs = 30;
        return rest;
    });
    std::string dir = tvapp::test::makeTempDir();
    // The first 40000 bytes on disk stand for an earlier, partial download.
    std::ofstream(dir + "/file.part", std::ios::binary).write(body.data(), static_cast<std::streamsize>(kept));

    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/file")));
    r->setAllowResumeForFileDownloads(true);
    r->setTemporaryFileDownloadPath(dir + "/file.part");
    r->setDownloadDestinationPath(dir + "/file");
    auto view = std::make_shared<ProgressView>();
    r->setDownloadProgressDelegate(view);
    unsigned long long blockTotal = 0;
    r->setBytesReceivedBlock([&](long long, unsigned long long t) { blockTotal = t; });
    bool ended = false;
    r->setCompletionBlock([&] { ended = true; });
    r->setFailedBlock([&] { ended = true; });
    r->startAsynchronous();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return ended; }));
    tvapp::test::pumpPending();
    // The description is streamed only when the assertion fails, which means the error is
    // non-null.
    ASSERT_EQ(r->error(), nullptr) << r->error()->localizedDescription();

    std::ifstream in(dir + "/file", std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(got == body);
    // The kept part counts as received from the start: sizes and counts cover the whole file.
    EXPECT_EQ(view->size, static_cast<long long>(total));
    EXPECT_EQ(view->received, static_cast<long long>(total));
    EXPECT_EQ(blockTotal, total);
    expectRisingToOne(view->values);
    // 40000 of 100000 bytes were already kept, so the first value is at least 0.4.
    EXPECT_GE(view->values.front(), 0.4f);
}

TEST(HttpRequestProgress, UploadProgressComesFromTheBytesWritten) {
    const std::string body(300 * 1024 + 11, 'u');
    HttpTestServer server;
    // The server answers with the body length it read, which responseString is checked against.
    server.route("/up", [](const TestRequest& got) { return TestResponse::text(std::to_string(got.body.size())); });
    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/up")));
    r->appendPostData(body);
    auto view = std::make_shared<ProgressView>();
    r->setUploadProgressDelegate(view);
    long long blockSent = 0;
    unsigned long long blockTotal = 0;
    r->setBytesSentBlock([&](long long amount, unsigned long long t) {
        blockSent += amount;
        blockTotal = t;
    });
    bool ended = false;
    r->setCompletionBlock([&] { ended = true; });
    r->startAsynchronous();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return ended; }));
    tvapp::test::pumpPending();

    EXPECT_EQ(r->responseString(), std::to_string(body.size()));
    EXPECT_EQ(r->totalBytesSent(), body.size());
    // Whatever part went as the unmeasured first buffer is left out of sizes and counts alike.
    const long long expected = static_cast<long long>(body.size() - r->uploadBufferSize());
    EXPECT_GT(expected, 0);
    EXPECT_EQ(view->uploadSize, expected);
    EXPECT_EQ(view->sent, expected);
    EXPECT_EQ(blockSent, expected);
    // The block's total still covers the whole body, buffer included.
    EXPECT_EQ(blockTotal, body.size());
    expectRisingToOne(view->values);
    // An upload adds nothing to the received count.
    EXPECT_EQ(view->received, 0);
}

}  // namespace
