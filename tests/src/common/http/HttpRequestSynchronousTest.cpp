// Synchronous requests: on the main thread and on a worker thread, in their private run-loop
// mode, without running other work queued for the main thread inside them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "src/common/http/HttpRequest.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"

namespace {

using common::http::HttpRequest;
using common::http::HttpRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::TestResponse;

// Remembers the thread and run-loop mode of its stream work.
class ProbeRequest : public HttpRequest {
public:
    // Filled in from requestFinished on whichever thread runs the request's stream work, so the
    // tests can compare that thread with the caller's and check which run-loop mode was active
    // there.
    std::thread::id workThread;
    std::string workMode;

protected:
    // Records the thread and mode first, then hands on to the base class so that the usual finish
    // callbacks still run for the probe.
    void requestFinished() override {
        workThread = std::this_thread::get_id();
        workMode = platform::RunLoop::current().currentMode();
        HttpRequest::requestFinished();
    }
};

TEST(HttpRequestSynchronous, OnTheMainThreadLeavesOtherMainThreadWorkQueued) {
    HttpTestServer server;
    server.route("/a", TestResponse::text("first"));
    server.route("/b", TestResponse::text("second"));

    // An asynchronous request whose completion is already queued for the main thread.
    HttpRequestRef other = HttpRequest::requestWithURL(tvapp::test::url(server.url("/a")));
    // Set only by the completion block of other, and checked after the synchronous request to show
    // that this completion did not run inside it.
    std::atomic<bool> otherDone{false};
    other->setCompletionBlock([&] { otherDone = true; });
    // Waiting with sleeps instead of pumping the run loop lets other finish while its completion
    // stays queued on the main thread, undelivered.
    other->startAsynchronous();
    while (!other->isFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bool plainTaskRan = false;
    // A plain task in the main loop's queue; the synchronous request must return with it still
    // pending.
    platform::RunLoop::main().post([&] { plainTaskRan = true; });

    auto request = HttpRequest::create<ProbeRequest>(tvapp::test::url(server.url("/b")));
    tvapp::test::Recorder rec;
    rec.attach(*request);
    // Blocks until the request ends while running the loop in its own mode; the log below shows
    // that only this request's callbacks ran in the meantime.
    request->startSynchronous();

    // Its own callbacks ran inside, on this thread; nothing else did.
    EXPECT_EQ(rec.log->entries(), (std::vector<std::string>{"delegate:started", "block:started", "queue:started",
                                                            "delegate:headers", "block:headers", "queue:headers",
                                                            "delegate:finished", "block:finished", "queue:finished"}));
    EXPECT_EQ(request->responseString(), "second");
    EXPECT_TRUE(request->isSynchronous());
    EXPECT_EQ(request->runLoopMode(), "HttpRequestRunLoopMode");
    EXPECT_EQ(request->workThread, std::this_thread::get_id());
    EXPECT_EQ(request->workMode, "HttpRequestRunLoopMode");
    EXPECT_TRUE(request->isFinished());
    EXPECT_FALSE(request->isExecuting());
    EXPECT_FALSE(otherDone);
    EXPECT_FALSE(plainTaskRan);

    // Pumping the main loop in the normal way now delivers both the queued completion and the
    // plain task, so they were held back, not dropped.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return otherDone && plainTaskRan; }));
}

TEST(HttpRequestSynchronous, OnAWorkerThreadDeliversCallbacksToTheMainThread) {
    HttpTestServer server;
    server.route("/w", TestResponse::text("from worker"));
    auto request = HttpRequest::create<ProbeRequest>(tvapp::test::url(server.url("/w")));
    tvapp::test::Recorder rec;
    rec.attach(*request);
    std::thread::id callbackThread;
    // Checked after pumping to have run on the test's thread rather than on the worker.
    request->setCompletionBlock([&] { callbackThread = std::this_thread::get_id(); });

    // Held by a shared pointer that the lambda captures by value along with the request, so the
    // worker's writes do not go through references into this stack frame.
    auto workerId = std::make_shared<std::thread::id>();
    ASSERT_TRUE(tvapp::test::finishesWithin([request, workerId] {
        *workerId = std::this_thread::get_id();
        request->startSynchronous();
    })) << "the synchronous request never returned";

    // The request is complete once startSynchronous returns on the worker, although its callbacks
    // for the main thread have not run yet; they show up only after pumping below.
    EXPECT_TRUE(request->complete());
    EXPECT_EQ(request->error(), nullptr);
    EXPECT_EQ(request->responseString(), "from worker");
    // The stream work ran on the worker in the private mode, while the callbacks go to the main
    // thread.
    EXPECT_EQ(request->workThread, *workerId);
    EXPECT_EQ(request->workMode, "HttpRequestRunLoopMode");

    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return rec.log->count("queue:finished") == 1; }));
    EXPECT_EQ(callbackThread, std::this_thread::get_id());
    EXPECT_EQ(rec.log->count("delegate:finished"), 1u);
}

TEST(HttpRequestSynchronous, CancelFromAnotherThreadEndsTheWait) {
    HttpTestServer server;
    // NoReply never answers, so only the cancel can end the synchronous wait on the worker.
    server.route("/silent", TestResponse::withFault(TestResponse::Fault::NoReply));
    HttpRequestRef request = HttpRequest::requestWithURL(tvapp::test::url(server.url("/silent")));
    tvapp::test::Worker worker([request] { request->startSynchronous(); });
    // Cancelling only after the server has seen the request makes the cancel hit a request that is
    // waiting for its reply, not one that is still starting.
    ASSERT_TRUE(server.waitForRequests(1));
    request->cancel();
    EXPECT_TRUE(worker.joinWithin()) << "the cancel did not end the synchronous wait";
    EXPECT_TRUE(request->isCancelled());
    ASSERT_NE(request->error(), nullptr);
    EXPECT_EQ(request->error()->code(), 4);
}

TEST(HttpRequestSynchronous, ErrorTellsWhatWentWrong) {
    HttpTestServer server;
    server.route("/missing", TestResponse::text("nope", 404));
    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/missing")));
    r->startSynchronous();
    // Any HTTP status is a finished request.
    EXPECT_EQ(r->error(), nullptr);
    // An error status such as 404 still counts as a finished request: error stays null, and the
    // status code and status line come from the reply.
    EXPECT_EQ(r->responseStatusCode(), 404);
    EXPECT_EQ(r->responseStatusMessage(), "HTTP/1.1 404 Not Found");

    // Without a URL the request cannot be built, and startSynchronous returns at once with error
    // code 5 and the message below.
    HttpRequestRef none = HttpRequest::requestWithURL(std::nullopt);
    none->startSynchronous();
    ASSERT_NE(none->error(), nullptr);
    EXPECT_EQ(none->error()->code(), 5);
    EXPECT_EQ(none->error()->localizedDescription(), "Unable to create request (bad url?)");
}

}  // namespace
