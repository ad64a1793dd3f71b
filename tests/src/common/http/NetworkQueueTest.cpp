// The request queue against the loopback server: counts and progress totals, the callbacks it
// forwards, the queue-finished callback, cancelling the rest on a failure, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Operation.h"
#include "src/common/http/HttpFormDataRequest.h"
#include "src/common/http/HttpNetworkQueue.h"
#include "src/common/http/HttpRequestError.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"

namespace {

using common::http::HttpNetworkQueue;
using common::http::HttpNetworkQueueRef;
using common::http::HttpRequest;
using common::http::HttpRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::TestResponse;

class QueueDelegate : public platform::Object,
                      public common::http::HttpRequestDelegate,
                      public common::http::HttpRedirectDelegate {
public:
    // Each callback appends one line starting with its event name and the request's path, so the
    // tests can count events by prefix with count().
    void started(HttpRequest& r) { log.push_back("started " + r.url()->path()); }
    void headers(HttpRequest& r, const platform::DictRef&) { log.push_back("headers " + r.url()->path()); }
    void finished(HttpRequest& r) {
        // Appends the queue's requestsCount as it stands when this callback runs, read through the
        // weak pointer that SetUp fills. That is why three sequential finishes log 2, 1 and 0.
        log.push_back("finished " + r.url()->path() + " " + std::to_string(queue.lock()->requestsCount()));
    }
    void failed(HttpRequest& r) {
        // The code is 0 when the request carries no error. In these tests a refused connection
        // logs 1 and a cancelled request logs 4.
        log.push_back("failed " + r.url()->path() + " " + std::to_string(r.error() ? r.error()->code() : 0));
    }
    void queueDone(HttpNetworkQueue& q) {
        // Counted apart from the log so a test can require exactly one queue-finished call, even
        // when requests fail.
        ++queueFinished;
        log.push_back("queue done " + std::to_string(q.requestsCount()));
    }

    // Makes this object the queue's delegate and binds one member function per queue event.
    // shared_from_this needs the object to be owned by a shared_ptr already, which the fixture's
    // make_shared provides.
    void wire(HttpNetworkQueue& q) {
        q.setDelegate(shared_from_this());
        // Each selector wraps a member function pointer of this class; the queue calls that
        // function on the delegate set just above.
        q.setRequestDidStartSelector(HttpNetworkQueue::RequestSelector::of(&QueueDelegate::started));
        q.setRequestDidReceiveResponseHeadersSelector(HttpNetworkQueue::HeadersSelector::of(&QueueDelegate::headers));
        q.setRequestDidFinishSelector(HttpNetworkQueue::RequestSelector::of(&QueueDelegate::finished));
        q.setRequestDidFailSelector(HttpNetworkQueue::RequestSelector::of(&QueueDelegate::failed));
        q.setQueueDidFinishSelector(HttpNetworkQueue::QueueSelector::of(&QueueDelegate::queueDone));
    }
    size_t count(const std::string& prefix) const {
        // rfind(prefix, 0) == 0 is a starts-with test. So "finished " matches every finish, while
        // "finished /c" matches only that path's finish.
        return std::count_if(log.begin(), log.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }

    // Held weakly, so the delegate takes no ownership of the queue.
    std::weak_ptr<HttpNetworkQueue> queue;
    std::vector<std::string> log;
    int queueFinished = 0;
};

class ProgressBar : public platform::Object, public common::http::HttpProgressIndicator {
public:
    // Keeps every reported value in order, so tests can check the first value, the last value and
    // the range of all values.
    void setProgress(float p) override { values.push_back(p); }
    std::vector<float> values;
};

class NetworkQueueTest : public ::testing::Test {
protected:
    // /silent never replies, so a request to it stays in flight until it is cancelled. The queue
    // pointer is set before wire so finished() can read counts from the first callback on.
    void SetUp() override {
        server.route("/a", TestResponse::text("alpha"));
        server.route("/b", TestResponse::text("bravo"));
        server.route("/c", TestResponse::text("charlie"));
        server.route("/silent", TestResponse::withFault(TestResponse::Fault::NoReply));
        delegate->queue = queue;
        delegate->wire(*queue);
    }
    HttpRequestRef request(const std::string& path) {
        // Builds a plain GET to the given path on the loopback test server.
        return HttpRequest::requestWithURL(platform::net::Url::parse(server.url(path)));
    }
    bool pumpUntilDone() {
        // Done means both counts are zero. operationCount also includes the HEAD requests that
        // requestsCount leaves out, so waiting on requestsCount alone could stop early. Callers
        // assert the returned bool.
        return tvapp::test::pumpUntil([&] { return queue->operationCount() == 0 && queue->requestsCount() == 0; });
    }

    HttpTestServer server;
    // Each test gets a fresh queue, which starts suspended, as the next test checks.
    HttpNetworkQueueRef queue = HttpNetworkQueue::queue();
    std::shared_ptr<QueueDelegate> delegate = std::make_shared<QueueDelegate>();
};

TEST_F(NetworkQueueTest, RefusesAnythingButARequest) {
    // Three kinds of non-request: a plain block operation, an array and a null reference. Each
    // must raise the same named exception.
    for (const platform::ObjectRef& notARequest :
         {platform::ObjectRef(platform::Operation::withBlock([] {})), platform::ObjectRef(platform::Array::make()),
          platform::ObjectRef()}) {
        try {
            queue->addOperation(notARequest);
            // Reached only if addOperation returned without throwing.
            FAIL() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.name(), "AttemptToAddInvalidRequest");
            EXPECT_EQ(e.reason(), "Attempted to add an object that was not an HttpRequest to an HttpNetworkQueue");
        }
    }
    // A refused object must leave no trace in either count.
    EXPECT_EQ(queue->requestsCount(), 0);
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST_F(NetworkQueueTest, CountsOneUnitPerRequestAndFinishesOnce) {
    // These are the defaults the later tests rely on: suspended, 4 wide, cancel-on-failure on,
    // accurate progress off.
    EXPECT_TRUE(queue->isSuspended());
    EXPECT_EQ(queue->maxConcurrentOperationCount(), 4);
    EXPECT_TRUE(queue->shouldCancelAllRequestsOnFailure());
    EXPECT_FALSE(queue->showAccurateProgress());
    auto bar = std::make_shared<ProgressBar>();
    queue->setDownloadProgressDelegate(bar);

    std::vector<HttpRequestRef> requests = {request("/a"), request("/b"), request("/c")};
    for (auto& r : requests) queue->addOperation(r);
    EXPECT_EQ(queue->requestsCount(), 3);
    // Without accurate progress each request adds one unit to both totals: three requests give 3
    // and 3, whatever the body sizes.
    EXPECT_EQ(queue->totalBytesToDownload(), 3u);
    EXPECT_EQ(queue->totalBytesToUpload(), 3u);
    for (auto& r : requests) {
        EXPECT_EQ(r->queue().get(), queue.get());
        // The queue passes its own accurate-progress setting to each request it takes.
        EXPECT_FALSE(r->showAccurateProgress());
    }
    // Running pending work before go() shows that a suspended queue sends nothing.
    tvapp::test::pumpPending();
    EXPECT_EQ(server.requestCount(), 0u) << "a new queue waits for go";

    queue->go();
    ASSERT_TRUE(pumpUntilDone());
    tvapp::test::pumpPending();
    EXPECT_EQ(delegate->queueFinished, 1);
    EXPECT_EQ(delegate->count("started "), 3u);
    EXPECT_EQ(delegate->count("headers "), 3u);
    // Each finish lowers the count by one; the queue is done after the last.
    std::vector<std::string> finishes;
    for (const auto& e : delegate->log)
        if (e.rfind("finished ", 0) == 0) finishes.push_back(e.substr(e.size() - 1));
    EXPECT_EQ(finishes, (std::vector<std::string>{"2", "1", "0"}));
    // The queue-done line comes after the last finish and reports 0 requests left.
    EXPECT_EQ(delegate->log.back(), "queue done 0");
    ASSERT_FALSE(bar->values.empty());
    // The first progress value is 0, posted before any bytes arrive.
    EXPECT_EQ(bar->values.front(), 0.0f);
    for (float v : bar->values) EXPECT_LE(v, 1.0f);
}

TEST_F(NetworkQueueTest, FinishedOnceWhenTheLastOneFails) {
    // Turned off so the refused request does not cancel /a and /b, and both still finish.
    queue->setShouldCancelAllRequestsOnFailure(false);
    queue->addOperation(request("/a"));
    // closedPort gives a port with no listener, so this connection is refused and logs a failure
    // with code 1.
    queue->addOperation(HttpRequest::requestWithURL(
        platform::net::Url::parse("http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/refused")));
    queue->addOperation(request("/b"));
    queue->go();
    ASSERT_TRUE(pumpUntilDone());
    tvapp::test::pumpPending();
    EXPECT_EQ(delegate->queueFinished, 1);
    EXPECT_EQ(delegate->count("finished "), 2u);
    EXPECT_EQ(delegate->count("failed /refused 1"), 1u);
    // The failure does not stop the queue-finished callback, which still comes last and only once.
    EXPECT_EQ(delegate->log.back(), "queue done 0");
}

TEST_F(NetworkQueueTest, AFailureCancelsTheRestAndClearsTheCounts) {
    // Two wide, so the third /silent request waits for a free slot.
    queue->setMaxConcurrentOperationCount(2);
    auto bar = std::make_shared<ProgressBar>();
    queue->setDownloadProgressDelegate(bar);
    auto hanging = request("/silent");
    auto failing = request("/silent");
    // Queued behind the two (the queue is 2 wide); the slot the failed one frees may start it
    // before the failure reaches the queue, so it hangs too.
    auto waiting = request("/silent?third");
    queue->addOperation(hanging);
    queue->addOperation(failing);
    queue->addOperation(waiting);
    queue->go();
    // Waits until both first requests have reached the server, so both are in flight when one is
    // cancelled.
    ASSERT_TRUE(server.waitForRequests(2));

    failing->cancel();  // reported as a failure (code 4) to the queue
    ASSERT_TRUE(pumpUntilDone());
    // With cancel-on-failure on by default, the queue cancels the other two itself. That happens
    // through pumped work, so the test waits for both flags.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return hanging->isCancelled() && waiting->isCancelled(); }));
    tvapp::test::pumpPending();

    EXPECT_EQ(delegate->queueFinished, 1);
    // All three requests report a failure with code 4: the one cancelled here and the two the
    // queue cancelled. None reports a finish.
    EXPECT_EQ(delegate->count("failed /silent 4"), 3u);
    EXPECT_EQ(delegate->count("finished "), 0u);
    // Cancelling the rest also clears the byte totals and progress counts to zero.
    EXPECT_EQ(queue->totalBytesToDownload(), 0u);
    EXPECT_EQ(queue->totalBytesToUpload(), 0u);
    EXPECT_EQ(queue->bytesDownloadedSoFar(), 0u);
    for (float v : bar->values) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

// Calls the byte-report methods directly, with no network, to pin the progress values before and
// after cancelAllOperations clears the counts.
TEST_F(NetworkQueueTest, ProgressStaysWithinZeroAndOneAfterTheCountsAreCleared) {
    auto up = std::make_shared<ProgressBar>();
    auto down = std::make_shared<ProgressBar>();
    queue->setUploadProgressDelegate(up);
    queue->setDownloadProgressDelegate(down);
    auto r = request("/a");
    // The download total becomes 10, so receiving 4 gives 0.4 and receiving 6 more gives 10 of 10,
    // or 1.
    queue->requestIncrementDownloadSizeBy(*r, 10);
    queue->requestDidReceiveBytes(*r, 4);
    queue->requestDidReceiveBytes(*r, 6);
    // Upload: a total of 8 with 8 sent gives 1, after the initial 0.
    queue->requestIncrementUploadSizeBy(*r, 8);
    queue->requestDidSendBytes(*r, 8);
    // This clears the counts; the checks below confirm they stay at zero despite the late reports.
    queue->cancelAllOperations();
    // Reports from requests that were still running when the counts were cleared.
    queue->requestDidReceiveBytes(*r, 5);
    // A negative report after the clear must stop at 0 rather than wrap, so bytesUploadedSoFar is
    // still 0.
    queue->requestDidSendBytes(*r, -8);
    queue->requestIncrementDownloadSizeBy(*r, -3);
    EXPECT_EQ(queue->bytesUploadedSoFar(), 0u);
    EXPECT_EQ(queue->totalBytesToDownload(), 0u);
    queue->requestIncrementDownloadSizeBy(*r, 2);
    queue->requestDidReceiveBytes(*r, 1);
    tvapp::test::pumpPending();
    // The expected lists show 0, 0.4 and 1 before the clear and a single 1 after it, so no value
    // ever leaves the range 0 to 1.
    EXPECT_EQ(down->values, (std::vector<float>{0.0f, 0.4f, 1.0f, 1.0f}));
    EXPECT_EQ(up->values, (std::vector<float>{0.0f, 1.0f}));
}

// Sizes and counts move by exactly the amount reported, back as well as forth, and stop at the
// ends of their range. A size taken back one byte short would keep progress below 1 for ever.
TEST_F(NetworkQueueTest, ReportedAmountsMoveTheCountsByExactlyThatMuch) {
    using Report = void (HttpNetworkQueue::*)(HttpRequest&, long long);
    using Read = unsigned long long (HttpNetworkQueue::*)() const;
    using Write = void (HttpNetworkQueue::*)(unsigned long long);
    // Pairs each report method with the getter and setter of the counter it moves, so one table of
    // cases runs over all four counters.
    struct Counter {
        const char* name;
        Report report;
        Read read;
        Write write;
    };
    const Counter counters[] = {
        {"download size", &HttpNetworkQueue::requestIncrementDownloadSizeBy, &HttpNetworkQueue::totalBytesToDownload,
         &HttpNetworkQueue::setTotalBytesToDownload},
        {"upload size", &HttpNetworkQueue::requestIncrementUploadSizeBy, &HttpNetworkQueue::totalBytesToUpload,
         &HttpNetworkQueue::setTotalBytesToUpload},
        {"bytes received", &HttpNetworkQueue::requestDidReceiveBytes, &HttpNetworkQueue::bytesDownloadedSoFar,
         &HttpNetworkQueue::setBytesDownloadedSoFar},
        {"bytes sent", &HttpNetworkQueue::requestDidSendBytes, &HttpNetworkQueue::bytesUploadedSoFar,
         &HttpNetworkQueue::setBytesUploadedSoFar},
    };
    constexpr unsigned long long kMax = std::numeric_limits<unsigned long long>::max();
    // The start value is set directly, the amount is reported, and end is the expected result.
    struct Case {
        unsigned long long start;
        long long amount;
        unsigned long long end;
    };
    // Worked cases: 10 - 40 stops at 0 rather than wrapping. kMax - 1 + 5 stops at kMax. kMax plus
    // the long long minimum (-2^63) gives 2^64 - 1 - 2^63 = 2^63 - 1, which is kMax / 2. 0 plus
    // that minimum stays 0, and this covers the one amount whose magnitude a long long cannot
    // negate.
    const Case cases[] = {
        {100, 40, 140},
        {100, -40, 60},
        {100, -1, 99},
        {1, -1, 0},
        {100, -100, 0},
        {10, -40, 0},
        {0, std::numeric_limits<long long>::min(), 0},
        {kMax - 1, 5, kMax},
        {kMax, std::numeric_limits<long long>::min(), kMax / 2},
    };
    auto r = request("/a");
    for (const auto& counter : counters) {
        // The setter resets the start before each case, so the cases do not depend on each other.
        for (const auto& c : cases) {
            ((*queue).*counter.write)(c.start);
            ((*queue).*counter.report)(*r, c.amount);
            EXPECT_EQ(((*queue).*counter.read)(), c.end) << counter.name << ": " << c.start << " + " << c.amount;
        }
    }

    // A size that grew and was taken back again is filled by exactly the bytes that remain.
    auto down = std::make_shared<ProgressBar>();
    queue->setDownloadProgressDelegate(down);
    // Both counts are zeroed before the progress check. Then 10 - 3 gives a total of 7, and 7
    // bytes received fill it exactly, so the last value is 1.
    queue->setTotalBytesToDownload(0);
    queue->setBytesDownloadedSoFar(0);
    queue->requestIncrementDownloadSizeBy(*r, 10);
    queue->requestIncrementDownloadSizeBy(*r, -3);
    queue->requestDidReceiveBytes(*r, 7);
    tvapp::test::pumpPending();
    ASSERT_FALSE(down->values.empty());
    EXPECT_EQ(down->values.back(), 1.0f);
}

TEST_F(NetworkQueueTest, AccurateTotalsSumTheRequests) {
    queue->setShowAccurateProgress(true);
    auto form = common::http::HttpFormDataRequest::requestWithURL(platform::net::Url::parse(server.url("/a")));
    // The form body "k=1234567" is 9 bytes; adding the 100-byte raw body gives the 109 expected
    // below.
    form->addPostValue("1234567", "k");  // "k=1234567": 9 bytes
    auto body = request("/b");
    body->appendPostData(std::string(100, 'x'));
    queue->addOperation(form);
    queue->addOperation(body);
    // With accurate progress on, the upload total is summed from body sizes as each request is
    // added, before anything is sent.
    EXPECT_EQ(queue->totalBytesToUpload(), 109u);
    EXPECT_EQ(queue->requestsCount(), 2);
    // The request takes the queue's accurate-progress flag on add.
    EXPECT_TRUE(form->showAccurateProgress());

    auto up = std::make_shared<ProgressBar>();
    queue->setUploadProgressDelegate(up);
    queue->go();
    ASSERT_TRUE(pumpUntilDone());
    tvapp::test::pumpPending();
    EXPECT_EQ(delegate->queueFinished, 1);
    ASSERT_EQ(server.requestCount(), 2u);
    for (float v : up->values) EXPECT_LE(v, 1.0f);
}

TEST_F(NetworkQueueTest, SuspendedGetWithAccurateProgressAsksForTheSizeFirst) {
    queue->setShowAccurateProgress(true);
    auto down = std::make_shared<ProgressBar>();
    queue->setDownloadProgressDelegate(down);
    auto r = request("/c");
    queue->addOperation(r);
    // Adding a GET to a suspended queue with accurate progress also queues a HEAD request. The
    // HEAD request is one of the operations but is not counted as a request.
    EXPECT_EQ(queue->operationCount(), 2u);  // the HEAD request is queued, but not counted
    EXPECT_EQ(queue->requestsCount(), 1);
    // The queue clears the GET's reset flag, so its size is not counted a second time after the
    // HEAD request has counted it.
    EXPECT_FALSE(r->shouldResetDownloadProgress());
    // The HEAD request is the GET's only dependency, so the GET cannot start before it.
    ASSERT_EQ(r->dependencies().size(), 1u);
    auto head = std::dynamic_pointer_cast<HttpRequest>(r->dependencies()[0]);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->requestMethod(), "HEAD");
    // The HEAD request gets priority 10 and belongs to the same queue.
    EXPECT_EQ(head->queuePriority(), 10);
    EXPECT_EQ(head->queue().get(), queue.get());

    queue->go();
    ASSERT_TRUE(pumpUntilDone());
    tvapp::test::pumpPending();
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    // The dependency shows in the server log: HEAD arrives first, then GET.
    EXPECT_EQ(log[0].method, "HEAD");
    EXPECT_EQ(log[1].method, "GET");
    EXPECT_EQ(delegate->queueFinished, 1);
    EXPECT_EQ(delegate->count("finished /c"), 1u);
    EXPECT_EQ(delegate->count("started "), 1u);  // the HEAD request reports nothing of its own
    // "charlie" is 7 bytes.
    EXPECT_EQ(queue->bytesDownloadedSoFar(), 7u);
    for (float v : down->values) EXPECT_LE(v, 1.0f);
}

// Only a queue that has not started yet asks for the sizes first: a GET added to a running
// queue goes out alone.
TEST_F(NetworkQueueTest, RunningQueueAddsNoHeadRequest) {
    queue->setShowAccurateProgress(true);
    // Started first, so the queue is no longer suspended when the GET is added.
    queue->go();
    auto r = request("/c");
    queue->addOperation(r);
    // No dependency means no HEAD request was created.
    EXPECT_TRUE(r->dependencies().empty());
    ASSERT_TRUE(pumpUntilDone());
    tvapp::test::pumpPending();
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(delegate->count("finished /c"), 1u);
}

// A HEAD answer of 20 bytes for a compressed response is the size of an empty gzip body, not
// of the real one: the size is then unknown, and the request counts as one unit.
TEST_F(NetworkQueueTest, AnEmptyGzipSizeFromTheHeadRequestIsNotTrusted) {
    server.route("/gz", [](const tvapp::test::TestRequest& req) {
        // HEAD gets an empty gzip body and GET gets 300 bytes, so the size from the HEAD request
        // does not match the real body.
        TestResponse response = TestResponse::text(req.method == "HEAD" ? "" : std::string(300, 'g'));
        response.gzip = true;
        return response;
    });
    queue->setShowAccurateProgress(true);
    auto down = std::make_shared<ProgressBar>();
    queue->setDownloadProgressDelegate(down);
    auto r = request("/gz");
    queue->addOperation(r);
    queue->go();
    ASSERT_TRUE(pumpUntilDone());
    tvapp::test::pumpPending();
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "HEAD");
    EXPECT_EQ(r->responseString(), std::string(300, 'g'));
    // The request falls back to counting as one unit, so the download total is 1 and progress
    // still ends at 1.
    EXPECT_FALSE(r->showAccurateProgress());
    EXPECT_EQ(queue->totalBytesToDownload(), 1u);
    ASSERT_FALSE(down->values.empty());
    EXPECT_EQ(down->values.back(), 1.0f);
}

// The size the HEAD request learns becomes the queue's download total, so progress ends at 1.
// Needs the HEAD request's own progress flags to decide whether its size counts (the main
// request's reset flag is cleared by the queue so that the GET does not count it twice).
TEST_F(NetworkQueueTest, TheSizeFromTheHeadRequestIsTheDownloadTotal) {
    queue->setShowAccurateProgress(true);
    auto down = std::make_shared<ProgressBar>();
    queue->setDownloadProgressDelegate(down);
    queue->addOperation(request("/c"));
    queue->go();
    ASSERT_TRUE(pumpUntilDone());
    tvapp::test::pumpPending();
    // The total is the 7 bytes the HEAD request learned for "charlie", and the GET fills it
    // exactly.
    EXPECT_EQ(queue->totalBytesToDownload(), 7u);
    EXPECT_EQ(queue->bytesDownloadedSoFar(), 7u);
    ASSERT_FALSE(down->values.empty());
    EXPECT_EQ(down->values.back(), 1.0f);
}

// Each GET's HEAD request adds that request's size; the sum is the total the bytes fill.
TEST_F(NetworkQueueTest, DownloadTotalsSumTheRequests) {
    queue->setShowAccurateProgress(true);
    auto down = std::make_shared<ProgressBar>();
    queue->setDownloadProgressDelegate(down);
    // A 70000-byte body is added to the 5 of "alpha" and the 7 of "charlie" to give the expected
    // total.
    server.route("/big", TestResponse::text(std::string(70000, 'z')));
    for (const char* path : {"/a", "/c", "/big"}) queue->addOperation(request(path));
    EXPECT_EQ(queue->requestsCount(), 3);
    queue->go();
    ASSERT_TRUE(pumpUntilDone());
    tvapp::test::pumpPending();
    EXPECT_EQ(delegate->count("finished "), 3u);
    EXPECT_EQ(queue->totalBytesToDownload(), 5u + 7u + 70000u);
    EXPECT_EQ(queue->bytesDownloadedSoFar(), 5u + 7u + 70000u);
    ASSERT_FALSE(down->values.empty());
    // Progress starts at 0, stays at or below 1, and ends at exactly 1.
    EXPECT_EQ(down->values.front(), 0.0f);
    for (float v : down->values) EXPECT_LE(v, 1.0f);
    EXPECT_EQ(down->values.back(), 1.0f);
}

TEST_F(NetworkQueueTest, RedirectsAreTakenOverOnlyWithACallbackTheDelegateAnswers) {
    // With no redirect selector set, the queue does not take over redirects.
    EXPECT_FALSE(queue->answersWillRedirect());
    queue->setRequestWillRedirectSelector(
        HttpNetworkQueue::RedirectSelector::of(&QueueDelegate::requestWillRedirectToURL));
    EXPECT_TRUE(queue->answersWillRedirect());
    // A delegate without the selected method turns the answer back to false, even though the
    // selector is still set.
    queue->setDelegate(std::make_shared<ProgressBar>());  // answers none of it
    EXPECT_FALSE(queue->answersWillRedirect());
    // No authentication selector is set, so this is false.
    EXPECT_FALSE(queue->answersAuthenticationNeeded());
}

TEST_F(NetworkQueueTest, ResetAndCopy) {
    auto bar = std::make_shared<ProgressBar>();
    queue->setDownloadProgressDelegate(bar);
    queue->setUserInfo(platform::Dictionary::of({{"k", "v"}}));
    queue->setShowAccurateProgress(true);
    queue->setRequestWillRedirectSelector(
        HttpNetworkQueue::RedirectSelector::of(&QueueDelegate::requestWillRedirectToURL));

    // The copy keeps the delegate, selectors, progress delegate, accurate flag and user info, and
    // it starts suspended.
    HttpNetworkQueueRef copy = queue->copy();
    EXPECT_EQ(copy->delegate(), delegate);
    EXPECT_TRUE(static_cast<bool>(copy->requestDidFinishSelector()));
    EXPECT_TRUE(static_cast<bool>(copy->queueDidFinishSelector()));
    EXPECT_EQ(copy->downloadProgressDelegate(), bar);
    EXPECT_TRUE(copy->showAccurateProgress());
    EXPECT_TRUE(copy->isSuspended());
    EXPECT_EQ(copy->userInfo()->get("k").str(), "v");

    queue->go();
    // Called after go(): reset suspends the queue again and clears the delegate, the progress
    // delegate and the request and queue selectors.
    queue->reset();
    EXPECT_TRUE(queue->isSuspended());
    EXPECT_EQ(queue->delegate(), nullptr);
    EXPECT_EQ(queue->downloadProgressDelegate(), nullptr);
    EXPECT_FALSE(static_cast<bool>(queue->requestDidStartSelector()));
    EXPECT_FALSE(static_cast<bool>(queue->requestDidFinishSelector()));
    EXPECT_FALSE(static_cast<bool>(queue->queueDidFinishSelector()));
    // The redirect selector survives reset.
    EXPECT_TRUE(static_cast<bool>(queue->requestWillRedirectSelector()));  // not among those reset
}

}  // namespace
