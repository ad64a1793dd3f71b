// Requests started by the queue that runs them, against the loopback server: a slot freed on the
// network thread starts the next request there, so these check the rules that path must keep.
// Every request of a burst gets its callbacks on the main thread in order (delegate, block,
// queue; started, headers, finished); a queue of width one finishes them in the order added;
// a cancel that races the next start on the network thread ends that request once and stalls
// nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "src/common/http/HttpNetworkQueue.h"
#include "src/common/http/HttpRequestError.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"

namespace {

using common::http::HttpNetworkQueue;
using common::http::HttpNetworkQueueRef;
using common::http::HttpRequest;
using common::http::HttpRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::TestResponse;

const std::vector<std::string> kFullSequence{"delegate:started",  "block:started",  "queue:started",
                                             "delegate:headers",  "block:headers",  "queue:headers",
                                             "delegate:finished", "block:finished", "queue:finished"};

class HttpRequestQueueing : public ::testing::Test {
protected:
    void SetUp() override { server.route("/item", TestResponse::text("item")); }
    HttpRequestRef request(int i) {
        return HttpRequest::requestWithURL(tvapp::test::url(server.url("/item?i=" + std::to_string(i))));
    }

    HttpTestServer server;
};

TEST_F(HttpRequestQueueing, EveryRequestOfABurstGetsItsCallbacksInOrderOnTheMainThread) {
    constexpr int kCount = 120;
    std::vector<tvapp::test::Recorder> recorders(kCount);
    std::vector<HttpRequestRef> requests;
    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> offMain{0};
    for (int i = 0; i < kCount; ++i) {
        requests.push_back(request(i));
        recorders[i].attach(*requests.back());
        auto log = recorders[i].log;
        requests.back()->setCompletionBlock([log, mainThread, &offMain] {
            if (std::this_thread::get_id() != mainThread) ++offMain;
            log->add("block:finished");
        });
    }
    for (auto& r : requests) r->startAsynchronous();

    ASSERT_TRUE(tvapp::test::pumpUntil([&] {
        for (const auto& rec : recorders)
            if (rec.log->count("queue:finished") + rec.log->count("queue:failed") == 0) return false;
        return true;
    })) << "not every request of the burst ended";
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(recorders[i].log->entries(), kFullSequence) << "request " << i;
        EXPECT_EQ(requests[i]->responseString(), "item");
    }
    EXPECT_EQ(offMain.load(), 0);
}

TEST_F(HttpRequestQueueing, AQueueOfWidthOneFinishesInTheOrderAdded) {
    constexpr int kCount = 40;
    HttpNetworkQueueRef queue = HttpNetworkQueue::queue();
    queue->setMaxConcurrentOperationCount(1);
    std::vector<int> finished;
    for (int i = 0; i < kCount; ++i) {
        HttpRequestRef r = request(i);
        r->setCompletionBlock([&finished, i] { finished.push_back(i); });
        r->setFailedBlock([&finished, i] { finished.push_back(-1 - i); });
        queue->addOperation(r);
    }
    queue->go();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] {
        return finished.size() == size_t(kCount) && queue->operationCount() == 0;
    })) << finished.size()
        << " of " << kCount << " ended";
    std::vector<int> expected(kCount);
    for (int i = 0; i < kCount; ++i) expected[i] = i;
    EXPECT_EQ(finished, expected);
}

// Each odd request is cancelled while it is being started: either from the main thread when
// the request before it reports finished (by then the network thread has freed the slot and
// posted the odd one's start), or from another thread while the queue runs.
TEST_F(HttpRequestQueueing, ACancelRacingTheNextStartEndsThatRequestOnceAndStallsNothing) {
    enum class From { MainWhenThePreviousFinishes, AnotherThread };
    for (From from : {From::MainWhenThePreviousFinishes, From::AnotherThread}) {
        SCOPED_TRACE(from == From::MainWhenThePreviousFinishes ? "from main" : "from another thread");
        constexpr int kCount = 60;
        HttpNetworkQueueRef queue = HttpNetworkQueue::queue();
        queue->setMaxConcurrentOperationCount(1);
        queue->setShouldCancelAllRequestsOnFailure(false);
        std::vector<HttpRequestRef> requests;
        std::vector<int> finishes(kCount, 0), failures(kCount, 0);
        std::vector<long> failureCodes(kCount, 0);
        for (int i = 0; i < kCount; ++i) requests.push_back(request(i));
        for (int i = 0; i < kCount; ++i) {
            HttpRequestRef r = requests[i];
            std::weak_ptr<HttpRequest> next;
            if (i + 1 < kCount && (i + 1) % 2 == 1) next = requests[i + 1];
            r->setCompletionBlock([&finishes, i, next, from] {
                ++finishes[i];
                if (from != From::MainWhenThePreviousFinishes) return;
                if (auto n = next.lock()) n->cancel();
            });
            std::weak_ptr<HttpRequest> weak = r;
            r->setFailedBlock([&failures, &failureCodes, i, weak] {
                ++failures[i];
                if (auto me = weak.lock()) failureCodes[i] = me->error() ? me->error()->code() : 0;
            });
            queue->addOperation(r);
        }
        queue->go();
        std::unique_ptr<tvapp::test::Worker> canceller;
        if (from == From::AnotherThread) {
            std::vector<HttpRequestRef> odd;
            for (int i = 1; i < kCount; i += 2) odd.push_back(requests[i]);
            canceller = std::make_unique<tvapp::test::Worker>([odd] {
                for (const auto& r : odd) {
                    while (!r->isExecuting() && !r->isFinished()) std::this_thread::yield();
                    r->cancel();
                }
            });
        }
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return queue->operationCount() == 0; }))
            << queue->operationCount() << " requests still queued";
        if (canceller) {
            ASSERT_TRUE(canceller->joinWithin()) << "the cancelling thread never returned";
        }
        ASSERT_TRUE(tvapp::test::pumpUntil([&] {
            for (int i = 0; i < kCount; ++i)
                if (finishes[i] + failures[i] == 0) return false;
            return true;
        })) << "a request never reported its end";
        for (int i = 0; i < kCount; ++i) {
            EXPECT_EQ(finishes[i] + failures[i], 1) << "request " << i;
            if (i % 2 == 0) {
                EXPECT_EQ(finishes[i], 1) << "request " << i << " was not cancelled";
            } else if (failures[i]) {
                EXPECT_EQ(failureCodes[i], common::http::RequestCancelledErrorType) << "request " << i;
            }
        }
    }
}

}  // namespace
