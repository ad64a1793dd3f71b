// The bandwidth limit shared by all requests, on the virtual clock against the loopback
// server: body reads are cut to a quarter of what the second still allows, a stream that used
// up its second is held back until the wake-up time, uploads are held the same way (and report
// progress from the bytes the stream wrote), and the mobile-only mode follows reachability.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "platform/reachability/NetworkReachability.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "src/common/http/HttpProgressDelegate.h"
#include "src/common/http/HttpRequest.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/src/common/http/HttpThrottleTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"

namespace {

using common::http::HttpRequest;
using common::http::HttpRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;
namespace pr = platform::reachability;

constexpr unsigned long kLimit = 14800;

std::string patternBytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return s;
}

class UploadView : public platform::Object,
                   public common::http::HttpProgressDelegate,
                   public common::http::HttpProgressIndicator {
public:
    void setProgress(float p) override { values.push_back(p); }
    void requestDidSendBytes(HttpRequest&, long long bytes) override { sent += bytes; }
    void requestIncrementUploadSizeBy(HttpRequest&, long long amount) override { size += amount; }
    std::vector<float> values;
    long long sent = 0, size = 0;
};

class HttpThrottlingTest : public ::testing::Test {
protected:
    // Waits until the request has nothing more it may do at this moment of virtual time: it
    // has ended, or its stream is held back (no stream is scheduled).
    void settle(const HttpRequestRef& r, const bool& ended) {
        tvapp::test::settleNetworkThread();
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return ended || !HttpRequest::isNetworkInUse(); }));
        tvapp::test::pumpPending();
        (void)r;
    }

    tvapp::test::ThrottleClock clock;
};

// Reads taken in one stretch of virtual time, between two moves of the clock.
struct Burst {
    double at;
    std::vector<size_t> reads;
    size_t total() const { return std::accumulate(reads.begin(), reads.end(), size_t{0}); }
};

TEST_F(HttpThrottlingTest, DownloadReadsAreCutAndHeldToTheLimit) {
    HttpRequest::setMaxBandwidthPerSecond(kLimit);
    ASSERT_TRUE(HttpRequest::isBandwidthThrottled());
    const std::string body = patternBytes(4 * kLimit + 5000);
    HttpTestServer server;
    server.route("/big", TestResponse::text(body, 200, "application/octet-stream"));

    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/big")));
    std::vector<size_t> reads;
    r->setDataReceivedBlock([&](const std::string& chunk) { reads.push_back(chunk.size()); });
    bool ended = false;
    r->setCompletionBlock([&] { ended = true; });
    r->setFailedBlock([&] { ended = true; });

    const double t0 = clock.now();
    r->startAsynchronous();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return ended || r->totalBytesRead() > 0; }));
    std::vector<Burst> bursts;
    size_t taken = 0;
    for (int step = 0; step < 60 && !ended; step++) {
        if (step > 0) clock.advance(0.25);
        ASSERT_NO_FATAL_FAILURE(settle(r, ended));
        if (reads.size() > taken) {
            bursts.push_back({clock.now(), {reads.begin() + static_cast<long>(taken), reads.end()}});
            taken = reads.size();
        }
    }
    ASSERT_TRUE(ended);
    ASSERT_EQ(r->error(), nullptr);
    EXPECT_TRUE(r->responseData() == body);

    ASSERT_GE(bursts.size(), 5u);
    EXPECT_EQ(bursts[0].at, t0);
    for (size_t b = 0; b < bursts.size(); b++) {
        SCOPED_TRACE("burst " + std::to_string(b));
        // Each read takes at most a quarter of what the second still allows, one byte once
        // nothing is left; a second ends one byte over its allowance at most.
        size_t used = 0;
        for (size_t n : bursts[b].reads) {
            size_t allowed = used < kLimit ? std::max<size_t>((kLimit - used) / 4, 1) : 1;
            ASSERT_LE(n, allowed) << "after " << used << " bytes";
            ASSERT_LE(n, kLimit / 4);
            used += n;
        }
        if (b + 1 < bursts.size()) {
            EXPECT_EQ(used, kLimit + 1);
            // Held back until past the end of the second it overdrew.
            EXPECT_GT(bursts[b + 1].at - bursts[b].at, 1.0);
        }
    }
    // Over the first three seconds (until the stream may read again), no more than the limit.
    size_t threeSeconds = bursts[0].total() + bursts[1].total() + bursts[2].total();
    double elapsed = bursts[3].at - t0;
    EXPECT_GE(elapsed, 3.0);
    EXPECT_LE(static_cast<double>(threeSeconds) / elapsed, static_cast<double>(kLimit));
}

TEST_F(HttpThrottlingTest, UploadIsHeldToTheLimitAndReportsWhatTheStreamWrote) {
    HttpRequest::setMaxBandwidthPerSecond(kLimit);
    const std::string body = patternBytes(40000);
    HttpTestServer server;
    server.route("/up", [](const TestRequest& got) { return TestResponse::text(std::to_string(got.body.size())); });

    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/up")));
    r->setRequestMethod("PUT");
    r->appendPostData(body);
    auto view = std::make_shared<UploadView>();
    r->setUploadProgressDelegate(view);
    long long blockSent = 0;
    unsigned long long blockTotal = 0;
    r->setBytesSentBlock([&](long long amount, unsigned long long total) {
        blockSent += amount;
        blockTotal = total;
    });
    bool ended = false;
    r->setCompletionBlock([&] { ended = true; });
    r->setFailedBlock([&] { ended = true; });

    const double t0 = clock.now();
    r->startAsynchronous();
    // The stream is open once the indicator was reset.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return ended || !view->values.empty(); }));
    for (int step = 0; step < 80 && !ended; step++) {
        if (step > 0) clock.advance(0.25);
        ASSERT_NO_FATAL_FAILURE(settle(r, ended));
        // A second allows the limit (and one byte found over it); seconds start at most once a
        // second of virtual time.
        double secondsBegun = std::floor(clock.now() - t0) + 1;
        ASSERT_LE(static_cast<double>(r->totalBytesSent()), secondsBegun * (kLimit + 1)) << "at " << clock.now() - t0;
    }
    ASSERT_TRUE(ended);
    ASSERT_EQ(r->error(), nullptr);
    EXPECT_GE(clock.now() - t0, 2.0) << "40,000 bytes take more than two seconds at the limit";
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].body == body);
    EXPECT_EQ(r->responseString(), "40000");

    // The first buffer the stream wrote is not reported; the rest comes from the count of
    // bytes written, and the sizes given match what was reported.
    EXPECT_GT(r->uploadBufferSize(), 0u);
    EXPECT_LT(r->uploadBufferSize(), body.size());
    const long long expected = static_cast<long long>(body.size() - r->uploadBufferSize());
    EXPECT_EQ(view->sent, expected);
    EXPECT_EQ(view->size, expected);
    EXPECT_EQ(blockSent, expected);
    EXPECT_EQ(blockTotal, body.size());
    ASSERT_GE(view->values.size(), 3u);
    EXPECT_EQ(view->values.front(), 0.0f);
    for (size_t i = 1; i < view->values.size(); i++) EXPECT_LE(view->values[i - 1], view->values[i]);
    EXPECT_EQ(view->values.back(), 1.0f);
}

struct NetworkCase {
    const char* name;
    uint32_t flags;
    bool throttled;
};

class MobileOnlyThrottlingTest : public ::testing::Test {
protected:
    void SetUp() override { pr::ReachabilitySource::setCurrent(source); }
    void TearDown() override {
        HttpRequest::setShouldThrottleBandwidthForWWAN(false);
        pr::ReachabilitySource::setCurrent(nullptr);
    }
    void networkIs(uint32_t flags) { source->setFlags(pr::ScriptedReachabilitySource::kInternetKey, flags); }

    // A measurement second of its own: bytes an earlier test used in the current second would
    // leave less to read.
    tvapp::test::ThrottleClock clock;
    std::shared_ptr<pr::ScriptedReachabilitySource> source = pr::ScriptedReachabilitySource::create();
};

TEST_F(MobileOnlyThrottlingTest, FollowsTheNetworkAndStopsWatchingWhenSwitchedOff) {
    using namespace pr;
    const std::vector<NetworkCase> cases = {
        {"mobile", kFlagReachable | kFlagIsWWAN, true},
        {"wifi", kFlagReachable, false},
        {"mobile needing a connection", kFlagReachable | kFlagConnectionRequired | kFlagIsWWAN, true},
        {"unreachable", 0, false},
        {"mobile again", kFlagReachable | kFlagIsWWAN, true},
        {"wifi on demand", kFlagReachable | kFlagConnectionRequired | kFlagConnectionOnDemand, false},
    };
    networkIs(kFlagReachable);
    HttpRequest::setShouldThrottleBandwidthForWWAN(true);
    EXPECT_EQ(HttpRequest::maxBandwidthPerSecond(), kLimit);
    EXPECT_FALSE(HttpRequest::isBandwidthThrottled()) << "a limit, but not on the mobile network";
    EXPECT_GT(source->watchCount(), 0u);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        networkIs(c.flags);
        // The change arrives on this thread, which started watching.
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return HttpRequest::isBandwidthThrottled() == c.throttled; }));
        EXPECT_EQ(HttpRequest::isNetworkReachableViaWWAN(), c.throttled);
        EXPECT_EQ(HttpRequest::maxBandwidthPerSecond(), kLimit);
    }

    HttpRequest::setShouldThrottleBandwidthForWWAN(false);
    EXPECT_EQ(HttpRequest::maxBandwidthPerSecond(), 0u);
    EXPECT_FALSE(HttpRequest::isBandwidthThrottled());
    EXPECT_EQ(source->watchCount(), 0u);
    networkIs(kFlagReachable | kFlagIsWWAN);
    tvapp::test::pumpPending();
    EXPECT_FALSE(HttpRequest::isBandwidthThrottled());

    // A plain limit throttles on any network.
    HttpRequest::setMaxBandwidthPerSecond(1000);
    EXPECT_TRUE(HttpRequest::isBandwidthThrottled());
    HttpRequest::setMaxBandwidthPerSecond(0);
}

TEST_F(MobileOnlyThrottlingTest, StartingOnTheMobileNetworkThrottlesAtOnceWithTheGivenLimit) {
    networkIs(pr::kFlagReachable | pr::kFlagIsWWAN);
    HttpRequest::throttleBandwidthForWWANUsingLimit(2000);
    EXPECT_TRUE(HttpRequest::isBandwidthThrottled());
    EXPECT_EQ(HttpRequest::maxBandwidthPerSecond(), 2000u);
    EXPECT_EQ(HttpRequest::maxUploadReadLength(), 500u);
    // No limit means no throttling, also on the mobile network.
    HttpRequest::setMaxBandwidthPerSecond(0);
    EXPECT_FALSE(HttpRequest::isBandwidthThrottled());
}

}  // namespace
