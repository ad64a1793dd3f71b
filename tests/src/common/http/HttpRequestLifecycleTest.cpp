// Life cycle of a request against the loopback server: which callbacks each outcome produces
// and in what order, cancelling, time-outs on the virtual clock, and the shared queue and
// network thread.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Thread.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestError.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LetGoMeanwhile.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/VirtualClock.h"

namespace {

using common::http::HttpRequest;
using common::http::HttpRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::Recorder;
using tvapp::test::TestResponse;

// Where the request points: a served /ok, a route that never replies, a port nothing listens on,
// no URL at all, or a URL parsed from a bare relative path.
enum class Target { Ok, NoReply, ClosedPort, NoURL, RelativeURL };
// What the test does after starting: nothing, cancel once the server has the request, or run the
// virtual clock past each attempt's time-out.
enum class Action { None, Cancel, TimeOut };

// retries goes to setNumberOfTimesToRetryOnTimeout; code is the expected error code; starts is how
// many started callbacks each listener should get; headers says whether a headers callback is
// expected.
struct OutcomeCase {
    const char* name;
    Target target;
    Action action;
    int retries;
    long code;  // 0: success
    int starts;
    bool headers;
};
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

// Builds the exact log a Recorder should hold: each event appears three times, as delegate, block
// and queue, in that order. For example TimeOutAfterTwoRetries (starts 3, no headers, code 2)
// gives nine started entries then delegate:failed, block:failed, queue:failed, twelve in all;
// NoURL (starts 0) gives only the three failed entries.
std::vector<std::string> expectedLog(const OutcomeCase& c) {
    std::vector<std::string> log;
    auto three = [&log](const std::string& what) {
        for (const char* who : {"delegate", "block", "queue"}) log.push_back(std::string(who) + ":" + what);
    };
    for (int i = 0; i < c.starts; i++) three("started");
    if (c.headers) three("headers");
    three(c.code == 0 ? "finished" : "failed");
    return log;
}

class HttpRequestOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(HttpRequestOutcomeTest, CallbacksArriveOnTheMainThreadInOrder) {
    const OutcomeCase& c = GetParam();
    tvapp::test::VirtualClock clock;
    HttpTestServer server;
    server.route("/ok", TestResponse::text("hello"));
    server.route("/silent", TestResponse::withFault(TestResponse::Fault::NoReply));

    // Left empty for NoURL, so requestWithURL gets no URL at all.
    std::optional<platform::net::Url> u;
    switch (c.target) {
        case Target::Ok: u = tvapp::test::url(server.url("/ok")); break;
        case Target::NoReply: u = tvapp::test::url(server.url("/silent")); break;
        case Target::ClosedPort:
            u = tvapp::test::url("http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/x");
            break;
        case Target::NoURL: break;
        case Target::RelativeURL: u = platform::net::Url::parse("just/a/path"); break;
    }
    HttpRequestRef request = HttpRequest::requestWithURL(u);
    request->setNumberOfTimesToRetryOnTimeout(c.retries);
    Recorder rec;
    rec.attach(*request);
    request->startAsynchronous();

    if (c.action == Action::Cancel) {
        // Cancels only once the server holds the request, so the cancel hits a load in flight
        // rather than one not yet sent.
        ASSERT_TRUE(server.waitForRequests(1));
        request->cancel();
    } else if (c.action == Action::TimeOut) {
        // One pass per attempt, the first send plus each retry: each pass waits for that attempt
        // to reach the server, then moves the clock 11.5 s. With retries 2 that is three requests
        // at the server and three time-outs.
        for (int i = 0; i <= c.retries; i++) {
            ASSERT_TRUE(server.waitForRequests(static_cast<size_t>(i + 1)));
            clock.advance(10.5);  // no time-out yet: 10 s of silence is allowed
            clock.advance(1.0);
        }
    }
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return rec.ended() && request->isFinished(); }));
    // Runs any main-thread callbacks still queued, so a stray late callback would show up in the
    // log comparison below.
    tvapp::test::pumpPending();

    EXPECT_EQ(rec.log->entries(), expectedLog(c));
    if (c.code == 0) {
        EXPECT_EQ(request->error(), nullptr);
        EXPECT_EQ(request->responseString(), "hello");
        EXPECT_EQ(request->responseStatusCode(), 200);
    } else {
        ASSERT_NE(request->error(), nullptr);
        EXPECT_EQ(request->error()->domain(), "HttpRequestErrorDomain");
        EXPECT_EQ(request->error()->code(), c.code);
    }
    EXPECT_TRUE(request->complete());
    // Only the Cancel action may leave the request marked cancelled; time-outs and failures must
    // not.
    EXPECT_EQ(request->isCancelled(), c.action == Action::Cancel);
    if (c.action == Action::TimeOut) {
        // Each retry is a new request at the server, so retries + 1 arrive in all, and retryCount
        // stops at the configured number.
        EXPECT_EQ(server.requestCount(), static_cast<size_t>(c.retries + 1));
        EXPECT_EQ(request->retryCount(), c.retries);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, HttpRequestOutcomeTest,
    ::testing::Values(OutcomeCase{"Success", Target::Ok, Action::None, 0, 0, 1, true},
                      OutcomeCase{"NoURL", Target::NoURL, Action::None, 0, 5, 0, false},
                      OutcomeCase{"URLWithoutHost", Target::RelativeURL, Action::None, 0, 5, 0, false},
                      OutcomeCase{"Cancel", Target::NoReply, Action::Cancel, 0, 4, 1, false},
                      OutcomeCase{"TimeOut", Target::NoReply, Action::TimeOut, 0, 2, 1, false},
                      OutcomeCase{"TimeOutAfterTwoRetries", Target::NoReply, Action::TimeOut, 2, 2, 3, false},
                      OutcomeCase{"ConnectionFailure", Target::ClosedPort, Action::None, 0, 1, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpRequestRetries, CountsAreReadableFromTheCallerWhileTheRequestRetries) {
    // The network thread counts each retry; the caller and a watcher of its own read the
    // counts meanwhile, the watcher with nothing else shared with the network thread.
    tvapp::test::VirtualClock clock;
    HttpTestServer server;
    server.route("/silent", TestResponse::withFault(TestResponse::Fault::NoReply));
    HttpRequestRef request = HttpRequest::requestWithURL(tvapp::test::url(server.url("/silent")));
    request->setNumberOfTimesToRetryOnTimeout(2);
    Recorder rec;
    rec.attach(*request);
    std::atomic<bool> stop{false};
    // Written only by the watcher and read only after join, which orders the watcher's writes
    // before those reads.
    int highest = 0;
    // Polls the counts as fast as it can from a thread of its own; any sign of a redirect sets
    // highest to -1 to mark it.
    std::thread watcher([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            highest = std::max(highest, request->retryCount());
            if (request->needsRedirect() || request->redirectCount() != 0) highest = -1;
        }
    });
    request->startAsynchronous();
    // Three attempts: for each, the caller checks the counts itself once the server has that
    // attempt, then runs the clock past its time-out.
    for (int i = 0; i <= 2; i++) {
        ASSERT_TRUE(server.waitForRequests(static_cast<size_t>(i + 1)));
        EXPECT_EQ(request->retryCount(), i);
        EXPECT_EQ(request->redirectCount(), 0);
        EXPECT_FALSE(request->needsRedirect());
        clock.advance(10.5);  // no time-out yet: 10 s of silence is allowed
        clock.advance(1.0);
    }
    const bool ended = tvapp::test::pumpUntil([&] { return rec.ended() && request->isFinished(); });
    // stop is set and the watcher joined before the ASSERT below, because returning from the test
    // with the std::thread still joinable would call std::terminate.
    stop = true;
    watcher.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(request->retryCount(), 2);
    EXPECT_GE(highest, 0) << "a redirect was seen where there was none";
    EXPECT_LE(highest, 2);
    ASSERT_NE(request->error(), nullptr);
    EXPECT_EQ(request->error()->code(), common::http::RequestTimedOutErrorType);
}

TEST(HttpRequestLifecycle, ARequestReleasedElsewhereMidStreamLeavesItsStreamToTheNetworkThread) {
    // Started without a queue, the caller holds the only reference: dropping it while the body
    // drips in must not touch the stream from the caller's thread.
    HttpTestServer server;
    // 4000 bytes sent 10 at a time with 1 ms between pieces, so the body is still arriving when
    // the reference is dropped.
    TestResponse slow = TestResponse::text(std::string(4000, 'x'));
    slow.fault = TestResponse::Fault::SlowDrip;
    slow.dripBytes = 10;
    slow.dripDelayMs = 1;
    server.route("/slow", slow);
    HttpRequestRef request = HttpRequest::requestWithURL(tvapp::test::url(server.url("/slow")));
    std::weak_ptr<HttpRequest> weak = request;
    request->start();
    ASSERT_TRUE(server.waitForRequests(1));
    // Waits until the stream counts as running, so the drop below happens mid-stream.
    ASSERT_TRUE(tvapp::test::pumpUntil([] { return HttpRequest::isNetworkInUse(); }));
    request.reset();
    // The request must be destroyed, and after that no stream may still count the network as in
    // use.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return weak.expired(); })) << "the request outlived its last reference";
    EXPECT_TRUE(tvapp::test::pumpUntil([] { return !HttpRequest::isNetworkInUse(); }))
        << "the dropped request's stream still counts as running";
}

TEST(HttpRequestLifecycle, ConnectionFailureCarriesThePlatformError) {
    std::string address = "http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/";
    HttpRequestRef request = HttpRequest::requestWithURL(tvapp::test::url(address));
    // startSynchronous has ended the request by the time it returns, so the error is read at once.
    request->startSynchronous();
    ASSERT_NE(request->error(), nullptr);
    EXPECT_EQ(request->error()->code(), common::http::ConnectionFailureErrorType);
    EXPECT_EQ(request->error()->localizedDescription(), "A connection failure occurred");
    // Besides its own code and fixed message, the error keeps the platform's error underneath it.
    EXPECT_NE(request->error()->underlyingError(), nullptr);
}

TEST(HttpRequestLifecycle, ClearDelegatesAndCancelSilencesEverything) {
    HttpTestServer server;
    server.route("/silent", TestResponse::withFault(TestResponse::Fault::NoReply));
    HttpRequestRef request = HttpRequest::requestWithURL(tvapp::test::url(server.url("/silent")));
    Recorder rec;
    rec.attach(*request);
    request->startAsynchronous();
    ASSERT_TRUE(server.waitForRequests(1));
    // Waits for queue:started, the last of the started triple, so all three listeners have heard
    // it before they are cleared.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return rec.log->count("queue:started") == 1; }));

    request->clearDelegatesAndCancel();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return request->isFinished(); }));
    tvapp::test::pumpPending();

    // After clearing, the log holds only the started triple: no failed callback reaches delegate,
    // block or queue, yet the request still records a cancellation error.
    EXPECT_EQ(rec.log->entries(), (std::vector<std::string>{"delegate:started", "block:started", "queue:started"}));
    EXPECT_TRUE(request->isCancelled());
    ASSERT_NE(request->error(), nullptr);
    EXPECT_EQ(request->error()->code(), common::http::RequestCancelledErrorType);
}

// What a request lets go of may hold the last reference to another request (a block that
// captures it, a queue that holds it), which takes its own lock as it ends. The request lets
// go of it after its lock: two request locks are never held at once.
TEST(HttpRequestLifecycle, WhatARequestLetsGoOfEndsOutsideItsLock) {
    // Any platform::Object can be set as a request's queue; this one only holds a request
    // reference.
    struct Holder : platform::Object {
        HttpRequestRef held;
    };
    struct Case {
        const char* what;
        // Gives `request` the only reference to `other`, then makes it let go of it.
        std::function<void(HttpRequestRef& request, HttpRequestRef other)> letGo;
    };
    // In each case request takes the last reference to other, through a completion block, a failed
    // block or a queue, and then drops it: by replacing the block, by being released itself, by
    // replacing the queue, or through clearDelegatesAndCancel.
    const Case cases[] = {
        {"a block replaced",
         [](HttpRequestRef& request, HttpRequestRef other) {
             request->setCompletionBlock([other = std::move(other)] {});
             request->setCompletionBlock(nullptr);
         }},
        {"the request let go on the main thread",
         [](HttpRequestRef& request, HttpRequestRef other) {
             request->setFailedBlock([other = std::move(other)] {});
             request.reset();
         }},
        {"its queue replaced",
         [](HttpRequestRef& request, HttpRequestRef other) {
             auto queue = std::make_shared<Holder>();
             queue->held = std::move(other);
             request->setQueue(std::move(queue));
             request->setQueue(nullptr);
         }},
        {"its delegates cleared",
         [](HttpRequestRef& request, HttpRequestRef other) {
             auto queue = std::make_shared<Holder>();
             queue->held = std::move(other);
             request->setQueue(std::move(queue));
             request->clearDelegatesAndCancel();
             // Waits until the cancel has taken effect, so the queue has been let go before the
             // expiry check.
             ASSERT_TRUE(tvapp::test::pumpUntil([&] { return request->isCancelled(); }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Neither request is started; they only need a URL to be created.
        HttpRequestRef request = HttpRequest::requestWithURL(tvapp::test::url("http://127.0.0.1:9/a"));
        HttpRequestRef other = HttpRequest::requestWithURL(tvapp::test::url("http://127.0.0.1:9/b"));
        std::weak_ptr<HttpRequest> otherSeen = other;
        // other is moved in, so after this call the only references to it are those request held.
        c.letGo(request, std::move(other));
        // Proves the reference was really dropped, so other ended during the case.
        EXPECT_TRUE(otherSeen.expired());
        // Skipped when the case released request itself; otherwise its queue must be gone too.
        if (request) EXPECT_EQ(request->queue(), nullptr);
    }
    // Runs what the cases left queued for the main thread before the test ends.
    tvapp::test::pumpPending();
}

// Before each delivery a request looks at its delegate. When another thread lets go of the
// delegate meanwhile, the look must not be what ends it under the request's lock: a delegate
// commonly leaves its request on its way out, and that takes the same lock.
TEST(HttpRequestLifecycle, ADelegateLetGoOnAnotherThreadIsNotEndedWhileTheRequestLooksAtIt) {
    // A delegate that, as it is destroyed, leaves its request by clearing the request's delegate,
    // which takes that request's lock.
    struct Leaving : platform::Object {
        explicit Leaving(const HttpRequestRef& request) : request(request) {}
        ~Leaving() override {
            if (auto r = request.lock()) r->setDelegate(nullptr);
        }
        // Weak, so the delegate never keeps its request alive.
        std::weak_ptr<HttpRequest> request;
    };
    // 300 requests over 20 rounds give the other thread's releases many chances to land while a
    // look is under way.
    std::vector<HttpRequestRef> requests;
    requests.reserve(300);
    for (int i = 0; i < 300; ++i)
        requests.push_back(HttpRequest::requestWithURL(tvapp::test::url("http://127.0.0.1:9/x")));
    for (int round = 0; round < 20; ++round) {
        std::vector<std::shared_ptr<Leaving>> delegates;
        for (const auto& request : requests) {
            delegates.push_back(std::make_shared<Leaving>(request));
            request->setDelegate(delegates.back());
        }
        // Another thread drops the delegates while this thread keeps making each request look at
        // its delegate.
        tvapp::test::letGoOnAnotherThreadWhile(delegates, [&] {
            for (const auto& request : requests) (void)request->wantsReceivedDataForTesting();
        });
    }
    // Every Leaving was destroyed and cleared its own request's delegate, so none is left set.
    for (const auto& request : requests) EXPECT_EQ(request->delegate(), nullptr);
}

TEST(HttpRequestLifecycle, CancelAfterCompletionChangesNothing) {
    HttpTestServer server;
    server.route("/ok", TestResponse::text("done"));
    HttpRequestRef request = HttpRequest::requestWithURL(tvapp::test::url(server.url("/ok")));
    Recorder rec;
    rec.attach(*request);
    request->startAsynchronous();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return rec.ended() && request->isFinished(); }));

    request->cancel();
    // The cancel runs on the network thread; a request sent after it proves it has run.
    HttpRequestRef probe = HttpRequest::requestWithURL(tvapp::test::url(server.url("/ok")));
    probe->startAsynchronous();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return probe->isFinished(); }));
    tvapp::test::pumpPending();

    // The late cancel must not turn a finished request into a cancelled or failed one: still no
    // error, no failed block, and the finished block ran exactly once.
    EXPECT_FALSE(request->isCancelled());
    EXPECT_EQ(request->error(), nullptr);
    EXPECT_EQ(rec.log->count("block:failed"), 0u);
    EXPECT_EQ(rec.log->count("block:finished"), 1u);
}

TEST(HttpRequestLifecycle, FailureBeforeStartIsReportedOnceAfterStart) {
    HttpRequestRef request = HttpRequest::requestWithURL(tvapp::test::url("http://127.0.0.1:1/"));
    request->cancel();  // fails it at once with code 4, before anyone is listening
    // Waits until the cancel has taken effect; no Recorder is attached yet, so nothing hears the
    // failure now.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return request->isCancelled(); }));

    Recorder rec;
    rec.attach(*request);
    // Starting a request that already failed reports the stored failure: exactly one failed
    // triple, with no started callbacks before it.
    request->startAsynchronous();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return request->isFinished() && rec.ended(); }));
    tvapp::test::pumpPending();
    EXPECT_EQ(rec.log->entries(), (std::vector<std::string>{"delegate:failed", "block:failed", "queue:failed"}));
    EXPECT_EQ(request->error()->code(), common::http::RequestCancelledErrorType);
}

// A request that remembers which thread did its stream work.
class ThreadRecordingRequest : public HttpRequest {
public:
    std::string className() const override { return "ThreadRecordingRequest"; }
    // Atomic because the network thread writes it and the test thread reads it.
    std::atomic<std::thread::id> workThread{};

protected:
    // Records the calling thread, then hands on to the base so the request ends as usual.
    void requestFinished() override {
        workThread = std::this_thread::get_id();
        HttpRequest::requestFinished();
    }
    // Lets HttpRequest reach this subclass's protected members.
    friend class HttpRequest;
};

TEST(HttpRequestLifecycle, SharedQueueRunsFourAtATimeOnOneNetworkThread) {
    std::atomic<int> inFlight{0}, maxInFlight{0};
    HttpTestServer server;
    // Each served request counts itself in flight for 15 ms, so overlapping handlers show how many
    // requests the client runs at once.
    server.route("/slow", [&](const tvapp::test::TestRequest&) {
        int now = ++inFlight;
        int seen = maxInFlight.load();
        // Raises maxInFlight to now unless it already is at least now; a failed compare_exchange
        // reloads seen and the loop tries again. With seen 2 and now 3 it stores 3; with seen 4
        // and now 3 it stops at once.
        while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        --inFlight;
        return TestResponse::text("x");
    });

    EXPECT_EQ(HttpRequest::sharedQueue().maxConcurrentOperationCount(), 4);
    std::vector<std::shared_ptr<ThreadRecordingRequest>> requests;
    std::atomic<int> done{0};
    // Success and failure both count toward done, so done reaching 100 means every request ended
    // either way; the error check below tells them apart.
    for (int i = 0; i < 100; i++) {
        auto r = HttpRequest::create<ThreadRecordingRequest>(tvapp::test::url(server.url("/slow")));
        r->setCompletionBlock([&done] { done++; });
        r->setFailedBlock([&done] { done++; });
        requests.push_back(r);
    }
    for (auto& r : requests) r->startAsynchronous();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return done == 100; }, 60));

    // Never more than the queue's limit of 4 at once, and at least 2, so the requests did overlap.
    EXPECT_LE(maxInFlight.load(), 4);
    EXPECT_GE(maxInFlight.load(), 2);
    std::set<std::thread::id> threads;
    for (auto& r : requests) {
        EXPECT_EQ(r->error(), nullptr);
        threads.insert(r->workThread.load());
    }
    // All requests did their stream work on one thread, and not on the test's thread.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    std::thread::id networkThread;
    // Runs a task on the network thread's run loop to learn its id; that must be the id the
    // requests recorded.
    ASSERT_TRUE(tvapp::test::runOnLoopWithin(HttpRequest::threadForRequest().runLoop(), [&] {
        networkThread = std::this_thread::get_id();
    })) << "the network thread's loop did not answer";
    EXPECT_EQ(*threads.begin(), networkThread);
    // Keep-alive: far fewer connections than requests.
    EXPECT_LT(server.acceptCount(), 100);
}

TEST(HttpRequestLifecycle, OperationQueueCancelReportsCancellation) {
    HttpTestServer server;
    server.route("/silent", TestResponse::withFault(TestResponse::Fault::NoReply));
    auto queue = platform::OperationQueue::create();
    HttpRequestRef request = HttpRequest::requestWithURL(tvapp::test::url(server.url("/silent")));
    Recorder rec;
    rec.attach(*request);
    // The request is handed to a platform operation queue directly instead of being started
    // itself.
    queue->addOperation(request);
    ASSERT_TRUE(server.waitForRequests(1));
    // Cancelled through the queue once the server has the request; this must still reach the
    // failed block once, with the cancel code.
    queue->cancelAllOperations();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return rec.ended() && request->isFinished(); }));
    EXPECT_EQ(rec.log->count("block:failed"), 1u);
    EXPECT_EQ(request->error()->code(), common::http::RequestCancelledErrorType);
    // The queue is captured by value, so it stays alive while the bounded wait runs.
    EXPECT_TRUE(tvapp::test::finishesWithin([queue] { queue->waitUntilAllOperationsAreFinished(); }))
        << "the queue's operations did not all finish";
}

}  // namespace

namespace {

// Lets the network thread finish a run-loop turn after the clock moved.
void settleNetworkThread() {
    // Each call returns only after an empty task ran on the network loop, so timers the moved
    // clock made due have had turns to fire.
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(tvapp::test::runOnLoopWithin(HttpRequest::threadForRequest().runLoop(), [] {}))
            << "the network thread's loop did not answer";
}

TEST(HttpRequestLifecycle, UnansweredUploadGetsHalfAsLongAgain) {
    tvapp::test::VirtualClock clock;
    HttpTestServer server;
    server.route("/silent", TestResponse::withFault(TestResponse::Fault::NoReply));
    HttpRequestRef request = HttpRequest::requestWithURL(tvapp::test::url(server.url("/silent")));
    // With a body to send, the silence allowed before a time-out is half as long again: 15 s
    // instead of 10 s.
    request->appendPostData(std::string(100, 'u'));
    Recorder rec;
    rec.attach(*request);
    request->startAsynchronous();
    ASSERT_TRUE(server.waitForRequests(1));

    // The first status check sees the body sent.
    clock.advance(0.3);
    settleNetworkThread();
    ASSERT_EQ(request->totalBytesSent(), 100u);

    // The clock now stands at 12.3 s: past the 10 s allowed without a body, short of the 15 s.
    clock.advance(12);  // past 10 s, short of 15 s
    settleNetworkThread();
    tvapp::test::pumpPending();
    EXPECT_FALSE(request->complete());
    EXPECT_EQ(rec.log->count("block:failed"), 0u);

    // 16.3 s in all, past 15 s, so now the request times out.
    clock.advance(4);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return rec.ended(); }));
    EXPECT_EQ(request->error()->code(), common::http::RequestTimedOutErrorType);
}

}  // namespace

namespace {

// Sends itself again once from its finish hook, as a store's request does on a "try again" reply.
class ResendOnceRequest : public HttpRequest {
protected:
    // The first time it finishes, if retryUsingNewConnection succeeds, it returns without calling
    // the base, so the request does not end and the new load runs on; after that, or if the resend
    // fails, it ends as usual.
    void requestFinished() override {
        if (!resent_ && retryUsingNewConnection()) {
            resent_ = true;
            return;
        }
        HttpRequest::requestFinished();
    }

private:
    bool resent_ = false;  // the network thread's
};

// The load sent again keeps running: it is not marked finished under way, its time-out still
// fires, and the request ends once, after it.
TEST(HttpRequestLifecycle, ALoadSentAgainFromTheFinishHookRunsOnToItsOwnEnd) {
    tvapp::test::VirtualClock clock;
    std::atomic<int> seen{0};
    HttpTestServer server;
    // The first reply is "try again" and every later one is never answered, so the resent load can
    // end only by timing out.
    server.route("/again", [&seen](const tvapp::test::TestRequest&) {
        return ++seen == 1 ? TestResponse::text("try again") : TestResponse::withFault(TestResponse::Fault::NoReply);
    });
    auto request = HttpRequest::create<ResendOnceRequest>(tvapp::test::url(server.url("/again")));
    // 5 s, so the clock move of 6 s below is past it.
    request->setTimeOutSeconds(5);
    Recorder rec;
    rec.attach(*request);
    request->startAsynchronous();
    // Two requests at the server mean the first reply came back and the hook sent the load again.
    ASSERT_TRUE(server.waitForRequests(2));
    settleNetworkThread();
    tvapp::test::pumpPending();
    // After the first reply the request is still running: not finished, and no callback has ended
    // it.
    EXPECT_FALSE(request->isFinished());
    EXPECT_FALSE(rec.ended());

    clock.advance(6);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return rec.ended() && request->isFinished(); }));
    tvapp::test::pumpPending();
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), common::http::RequestTimedOutErrorType);
    // One failed block and no finished block: the first reply, though answered, produced no finish
    // of its own.
    EXPECT_EQ(rec.log->count("block:failed"), 1u);
    EXPECT_EQ(rec.log->count("block:finished"), 0u);
}

// A reply that trickles in never falls silent for the time-out; only the overall bound ends it.
TEST(HttpRequestLifecycle, TheOverallTimeOutEndsATrickleThatSilenceNeverWould) {
    // Each case allows 2 s of silence; overall is 3 s, or 0 for no overall bound.
    const struct {
        const char* name;
        double overall;
        bool ends;
    } cases[] = {{"bounded at 3 s", 3, true}, {"no overall bound", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tvapp::test::VirtualClock clock;
        HttpTestServer server;
        // A large body dripped out with 10 ms of real time between pieces.
        TestResponse drip = TestResponse::text(std::string(100000, 'x'));
        drip.fault = TestResponse::Fault::SlowDrip;
        drip.dripDelayMs = 10;
        server.route("/drip", drip);
        HttpRequestRef request = HttpRequest::requestWithURL(tvapp::test::url(server.url("/drip")));
        request->setTimeOutSeconds(2);
        request->setOverallTimeOutSeconds(c.overall);
        // Retries are allowed, yet the overall time-out must end the request without using one.
        request->setNumberOfTimesToRetryOnTimeout(2);
        Recorder rec;
        rec.attach(*request);
        request->startAsynchronous();
        ASSERT_TRUE(server.waitForRequests(1));
        // The clock stands at 1.5, 3.0 and 4.5 s after the three steps; with the 3 s bound the
        // request must still be running after the first two and end after the third, while no step
        // leaves 2 s of silence.
        for (int step = 1; step <= 3; step++) {
            // A byte after each move of the clock, so the load is never 2 s silent.
            const unsigned long long before = request->totalBytesRead();
            ASSERT_TRUE(tvapp::test::pumpUntil([&] { return request->totalBytesRead() > before; }));
            clock.advance(1.5);
            settleNetworkThread();
            tvapp::test::pumpPending();
            if (step < 3) {
                EXPECT_FALSE(rec.ended()) << "ended at " << 1.5 * step << " s";
            }
        }
        if (c.ends) {
            ASSERT_TRUE(tvapp::test::pumpUntil([&] { return rec.ended(); }));
            ASSERT_NE(request->error(), nullptr);
            EXPECT_EQ(request->error()->code(), common::http::RequestTimedOutErrorType);
            EXPECT_EQ(request->retryCount(), 0) << "the overall bound is never retried";
        } else {
            EXPECT_FALSE(rec.ended());
            // Without an overall bound nothing ends it; clearDelegatesAndCancel stops it without
            // callbacks before this case's server goes away.
            request->clearDelegatesAndCancel();
        }
    }
}

}  // namespace
