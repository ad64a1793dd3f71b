// The network activity indicator follows the running streams: shown while any runs, hidden
// 0.5 s (virtual clock) after the last one stops, not between two that overlap.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "src/common/http/HttpActivityIndicator.h"
#include "src/common/http/HttpRequest.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/src/common/http/HttpThrottleTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/VirtualClock.h"

namespace {

using common::http::HttpActivityIndicator;
using common::http::HttpRequest;
using common::http::HttpRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// Holds a server answer back until opened (or 10 s of real time pass).
class Gate {
public:
    // Sets the flag under the lock and wakes every waiter. Opening twice does no harm, and a gate
    // once open stays open.
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_);
        // Blocks the server's handler thread. The predicate covers both spurious wake-ups and an
        // open that came before the wait. The ten-second cap keeps a failed test from holding the
        // server forever.
        cv_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

class HttpActivityIndicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Start hidden, whatever earlier loads in this process left shown.
        tvapp::test::pumpPending();
        // Pumping first lets a hide scheduled by an earlier test run now, not during this one.
        HttpActivityIndicator::setVisible(false);
        HttpActivityIndicator::setObserver([this](bool visible) { changes.push_back(visible); });
        // The observer hears the current state at once, as the last test shows; that first false
        // is cleared so only changes made by the test are counted.
        changes.clear();
    }
    void TearDown() override {
        // Opens every gate so no handler thread stays blocked while the server shuts down.
        for (auto& g : gates) g->open();
        HttpActivityIndicator::setObserver({});
        // Restores the process-wide flag that LeftAloneWhenNotManaged turns off.
        HttpRequest::setShouldUpdateNetworkActivityIndicator(true);
    }
    // A request whose answer waits for its gate.
    HttpRequestRef heldRequest(const std::string& path, bool& ended) {
        auto gate = std::make_shared<Gate>();
        // Gates are kept in creation order, so gates[0] belongs to the first held request.
        gates.push_back(gate);
        server.route(path, [gate](const TestRequest&) {
            gate->wait();
            return TestResponse::text("image");
        });
        HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url(path)));
        // ended is captured by reference, so the caller's bool must outlive the request's blocks.
        r->setCompletionBlock([&ended] { ended = true; });
        r->setFailedBlock([&ended] { ended = true; });
        return r;
    }
    // Moves virtual time and runs what fell due here and on the network thread.
    void advance(double seconds) {
        // Order matters: moving the clock fires timers on the network thread, and only then does
        // the main run loop pick up what they posted.
        clock.advance(seconds);
        tvapp::test::settleNetworkThread();
        tvapp::test::pumpPending();
    }

    tvapp::test::ThrottleClock clock;
    std::vector<bool> changes;
    std::vector<std::shared_ptr<Gate>> gates;
    HttpTestServer server;
};

TEST_F(HttpActivityIndicatorTest, HidesHalfASecondAfterTheLastOfTwoOverlappingLoads) {
    bool firstEnded = false, secondEnded = false;
    HttpRequestRef first = heldRequest("/first.png", firstEnded);
    HttpRequestRef second = heldRequest("/second.png", secondEnded);
    first->startAsynchronous();
    second->startAsynchronous();
    // Waiting until both requests reached the server means both streams are running at once.
    ASSERT_TRUE(server.waitForRequests(2));
    tvapp::test::pumpPending();
    EXPECT_TRUE(HttpRequest::isNetworkInUse());
    EXPECT_TRUE(HttpActivityIndicator::isVisible());

    gates[0]->open();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return firstEnded; }));
    EXPECT_TRUE(HttpRequest::isNetworkInUse());
    advance(1.0);
    // A full second after the first ended is twice the hide delay, yet the indicator stays.
    EXPECT_TRUE(HttpActivityIndicator::isVisible()) << "the second load still runs";

    // The second stops 0.3 s after the first would have let the indicator go.
    advance(0.3);
    gates[1]->open();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return secondEnded; }));
    EXPECT_FALSE(HttpRequest::isNetworkInUse());
    advance(0.45);
    // The 0.5 s delay counts from the second stop: at 0.45 s the indicator is still shown, and at
    // 0.50 s it goes.
    EXPECT_TRUE(HttpActivityIndicator::isVisible());
    advance(0.05);
    EXPECT_FALSE(HttpActivityIndicator::isVisible());
    // Exactly one show and one hide: no flicker between the overlapping loads.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_EQ(first->error(), nullptr);
    EXPECT_EQ(second->error(), nullptr);
}

// One load ends, the next runs and ends within the half second: the hide waits for the later.
TEST_F(HttpActivityIndicatorTest, ALoadInTheHalfSecondAfterAnotherMovesTheHideOn) {
    bool firstEnded = false, secondEnded = false;
    HttpRequestRef first = heldRequest("/a.png", firstEnded);
    HttpRequestRef second = heldRequest("/b.png", secondEnded);
    first->startAsynchronous();
    ASSERT_TRUE(server.waitForRequests(1));
    gates[0]->open();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return firstEnded; }));
    // No stream runs now, yet the indicator only hides after the delay.
    EXPECT_FALSE(HttpRequest::isNetworkInUse());

    advance(0.2);
    EXPECT_TRUE(HttpActivityIndicator::isVisible());
    second->startAsynchronous();
    ASSERT_TRUE(server.waitForRequests(2));
    gates[1]->open();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return secondEnded; }));
    advance(0.35);  // 0.55 s after the first stopped
    EXPECT_TRUE(HttpActivityIndicator::isVisible());
    advance(0.15);
    // 0.5 s after the second stop, not the first, the indicator hides.
    EXPECT_FALSE(HttpActivityIndicator::isVisible());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(HttpActivityIndicatorTest, LeftAloneWhenNotManaged) {
    HttpRequest::setShouldUpdateNetworkActivityIndicator(false);
    bool ended = false;
    HttpRequestRef r = heldRequest("/c.png", ended);
    r->startAsynchronous();
    ASSERT_TRUE(server.waitForRequests(1));
    tvapp::test::pumpPending();
    // The stream still counts as running; only the indicator is left alone.
    EXPECT_TRUE(HttpRequest::isNetworkInUse());
    gates[0]->open();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return ended; }));
    advance(1.0);
    EXPECT_FALSE(HttpActivityIndicator::isVisible());
    EXPECT_TRUE(changes.empty());
}

TEST(HttpActivityIndicatorFlag, AnObserverHearsTheStateAtOnceAndThenOnlyChanges) {
    std::vector<bool> heard;
    HttpActivityIndicator::setVisible(false);
    HttpActivityIndicator::setObserver([&](bool v) { heard.push_back(v); });
    HttpActivityIndicator::setVisible(true);
    // A repeated true is not passed on. After the observer is cleared, the last two calls go
    // unheard: false, true, false.
    HttpActivityIndicator::setVisible(true);
    HttpActivityIndicator::setVisible(false);
    HttpActivityIndicator::setObserver({});
    HttpActivityIndicator::setVisible(true);
    HttpActivityIndicator::setVisible(false);
    EXPECT_EQ(heard, (std::vector<bool>{false, true, false}));
}

}  // namespace
