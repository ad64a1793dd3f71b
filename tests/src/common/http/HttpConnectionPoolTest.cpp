// The connection pool's rules: which record a request keeps or takes, when records leave the
// pool, and the running-stream count behind the activity indicator.
#include "src/common/http/HttpConnectionPool.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/network/HttpMessage.h"
#include "platform/network/Url.h"

namespace {

using common::http::HttpConnectionPool;
using common::http::HttpConnectionRecordRef;
using platform::net::HttpReadStream;
using platform::net::HttpReadStreamRef;

HttpReadStreamRef newStream() {
    auto url = platform::net::Url::parse("http://127.0.0.1:8080/x");
    return HttpReadStream::create(
        platform::net::HttpMessage::createRequest("GET", *url, platform::net::kHttpVersion1_1));
}

HttpConnectionPool::Claim claimFor(HttpConnectionRecordRef current, uint64_t requestId, int port, double now) {
    HttpConnectionPool::Claim c;
    c.current = std::move(current);
    c.requestId = requestId;
    c.host = "127.0.0.1";
    c.scheme = "http";
    c.port = port;
    c.now = now;
    return c;
}

// A request holding record A (request 1) finishes; a second request then claims with what it
// holds. The answer is A again, or a new record.
enum class Held { Nothing, A };
enum class Before { Idle, IdleExpired, HeldByOther, Dropped };
struct ClaimCase {
    const char* name;
    Held held;
    Before before;
    int port;
    bool expectA;
    bool expectAInPool;
};
void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }

class HttpConnectionPoolClaimTest : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(HttpConnectionPoolClaimTest, KeepsOrTakesOnlyAFittingIdleRecord) {
    const ClaimCase& c = GetParam();
    HttpConnectionPool pool;
    HttpReadStreamRef first = newStream();
    auto a = pool.claim(claimFor(nullptr, 0, 8080, 100), first);
    ASSERT_NE(a.record, nullptr);
    EXPECT_EQ(a.previousStream, nullptr);
    switch (c.before) {
        case Before::Idle: pool.release(a.record, true, 60, 100); break;
        case Before::IdleExpired: pool.release(a.record, true, 60, 100 - 61); break;
        case Before::HeldByOther: break;  // still used by its request
        case Before::Dropped: pool.drop(a.record); break;
    }

    HttpReadStreamRef second = newStream();
    auto b = pool.claim(claimFor(c.held == Held::A ? a.record : nullptr, 7, c.port, 100), second);
    ASSERT_NE(b.record, nullptr);
    EXPECT_EQ(b.requestId, 7u);
    EXPECT_EQ(b.record->request, 7u);
    EXPECT_EQ(b.record->stream, second);
    EXPECT_EQ(b.record == a.record, c.expectA);
    // Taking a record hands back the stream last opened on it, for closing once the new is open.
    EXPECT_EQ(b.previousStream, c.expectA ? first : nullptr);
    if (!c.expectA) {
        EXPECT_NE(pool.idOf(b.record), pool.idOf(a.record));
    }

    // A's place in the pool: an expired or dropped record is gone for good.
    pool.release(b.record, true, 60, 100);
    auto again = pool.claim(claimFor(nullptr, 8, 8080, 100), newStream());
    if (c.expectAInPool) {
        EXPECT_TRUE(again.record == a.record || again.record == b.record);
    } else {
        EXPECT_NE(again.record, a.record);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HttpConnectionPoolClaimTest,
    ::testing::Values(ClaimCase{"KeptWhileItFits", Held::A, Before::Idle, 8080, true, true},
                      ClaimCase{"IdleMatchTaken", Held::Nothing, Before::Idle, 8080, true, true},
                      ClaimCase{"OtherPortGetsNew", Held::Nothing, Before::Idle, 9090, false, true},
                      ClaimCase{"HeldRecordNotKeptForAnotherPlace", Held::A, Before::Idle, 9090, false, true},
                      ClaimCase{"ExpiredLeavesThePool", Held::A, Before::IdleExpired, 8080, false, false},
                      ClaimCase{"HeldByAnotherRequest", Held::A, Before::HeldByOther, 8080, false, true},
                      ClaimCase{"BusyRecordNotMatched", Held::Nothing, Before::HeldByOther, 8080, false, true},
                      ClaimCase{"DroppedNeverComesBack", Held::A, Before::Dropped, 8080, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpConnectionPool, ARecordTheServerWillNotReuseLeavesThePool) {
    HttpConnectionPool pool;
    auto a = pool.claim(claimFor(nullptr, 0, 8080, 100), newStream());
    pool.release(a.record, false, 60, 100);
    auto b = pool.claim(claimFor(nullptr, 0, 8080, 100), newStream());
    EXPECT_NE(b.record, a.record);
    EXPECT_NE(b.requestId, a.requestId);
}

TEST(HttpConnectionPool, ExpiryHandsBackOnlyIdleRecordsPastTheirTime) {
    HttpConnectionPool pool;
    HttpReadStreamRef idleStream = newStream(), busyStream = newStream(), freshStream = newStream();
    auto idle = pool.claim(claimFor(nullptr, 0, 1, 100), idleStream);
    auto busy = pool.claim(claimFor(nullptr, 0, 2, 100), busyStream);
    auto fresh = pool.claim(claimFor(nullptr, 0, 3, 100), freshStream);
    pool.release(idle.record, true, 10, 100);   // expires at 110
    pool.release(fresh.record, true, 60, 100);  // expires at 160
    pool.setExpiry(busy.record, 105);           // still used: never expired

    EXPECT_TRUE(pool.expire(109).empty());
    auto closed = pool.expire(110);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0], idleStream);
    EXPECT_TRUE(pool.expire(120).empty());
    // The expired record is gone; the fresh one is still there to be taken.
    EXPECT_NE(pool.claim(claimFor(nullptr, 0, 1, 120), newStream()).record, idle.record);
    EXPECT_EQ(pool.claim(claimFor(nullptr, 0, 3, 120), newStream()).record, fresh.record);
}

TEST(HttpConnectionPool, TheIndicatorFollowsTheFirstAndLastRunningStream) {
    HttpConnectionPool pool;
    EXPECT_TRUE(pool.idle());
    EXPECT_TRUE(pool.streamStarted());
    EXPECT_FALSE(pool.streamStarted());
    EXPECT_TRUE(pool.isNetworkInUse());
    EXPECT_FALSE(pool.streamStopped());
    EXPECT_TRUE(pool.streamStopped());
    EXPECT_TRUE(pool.idle());

    pool.setShouldUpdateNetworkActivityIndicator(false);
    EXPECT_FALSE(pool.streamStarted());
    EXPECT_TRUE(pool.isNetworkInUse());
    EXPECT_FALSE(pool.streamStopped());
    EXPECT_FALSE(pool.isNetworkInUse());
}

}  // namespace
