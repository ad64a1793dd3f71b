// The loader's one way to the backend: a call's method, body, header fields and time-outs as
// the server sees them, and what a reply says (2xx, JSON, the error of an unusable reply),
// against a loopback test server.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/OperationQueue.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/BackendCall.h"
#include "src/common/http/HttpRequest.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using app::core::AsyncLoader;
using app::core::BackendCall;
using app::core::BackendReply;
using platform::Value;
using tvapp::test::HttpTestServer;
using tvapp::test::TestResponse;

// The error domain given to jsonRefusal; every refusal must carry it back unchanged.
constexpr const char* kDomain = "TestDomain";

// Runs the call asynchronously and waits for its reply.
std::optional<BackendReply> startAndWait(const BackendCall& call) {
    // pumpUntil drives the run loop until the callback fills reply. If it never does, the failure
    // is recorded and an empty optional is returned, which stops the caller at its
    // ASSERT_TRUE(reply).
    std::optional<BackendReply> reply;
    auto request = AsyncLoader::start(call, [&reply](const BackendReply& r) { reply.emplace(r); });
    EXPECT_TRUE(tvapp::test::pumpUntil([&] { return reply.has_value(); }, 20)) << "no reply in time";
    return reply;
}

class BackendCallTest : public testing::Test {
protected:
    void SetUp() override {
        // The routes are: a JSON 200, a JSON 500, a non-JSON 200, one that never answers, and one
        // that sends its 402 bytes one at a time 20 ms apart, so it takes over 8 seconds and is
        // used against the time-outs.
        server_.route("/json", TestResponse::text(R"({"status":1,"msg":"ok"})", 200, "application/json"));
        server_.route("/error", TestResponse::text(R"({"status":0})", 500, "application/json"));
        server_.route("/page", TestResponse::text("<html>not json</html>", 200, "text/html"));
        server_.route("/silent", TestResponse::withFault(TestResponse::Fault::NoReply));
        TestResponse drip = TestResponse::text(std::string(400, ' ') + "{}", 200, "application/json");
        drip.fault = TestResponse::Fault::SlowDrip;
        drip.dripBytes = 1;
        drip.dripDelayMs = 20;
        server_.route("/drip", drip);
    }
    const tvapp::test::TestRequest& only() {
        // Copying the log into requests_ keeps the returned reference valid after the call. A
        // count other than one fails the test.
        requests_ = server_.requests();
        EXPECT_EQ(requests_.size(), 1u);
        return requests_.back();
    }

    tvapp::test::TempAppRoot root_;
    HttpTestServer server_;
    std::vector<tvapp::test::TestRequest> requests_;
};

// What the server sees of each kind of call.
TEST_F(BackendCallTest, TheServerSeesTheCallsMethodBodyAndFields) {
    struct Case {
        const char* name;
        BackendCall call;
        const char* method;
        std::string query;
        std::string body;
        std::optional<std::string> contentType;
    };
    // The explicit length keeps the NUL byte, so the body must travel as bytes rather than as a C
    // string.
    const std::string bytes("raw\0bytes", 9);
    BackendCall put = BackendCall::rawPost(server_.url("/json"), bytes);
    // A raw post can be switched to another method and given extra header fields, and each field
    // is checked as the server saw it.
    put.method = "PUT";
    put.headers = {{"X-Trace", "a b"}, {"Accept", "application/json"}};
    // The form body keeps the dictionary's order (b before a), encodes the space as %20, and
    // writes the number 1 as text.
    const Case cases[] = {
        {"get", BackendCall::get(server_.url("/json?a=1")), "GET", "a=1", "", std::nullopt},
        {"put with fields", put, "PUT", "", bytes, std::nullopt},
        // No bytes: the client's own choice stands (the upload's offset probe relies on it).
        {"empty raw body", BackendCall::rawPost(server_.url("/json"), ""), "GET", "", "", std::nullopt},
        {"form in order",
         BackendCall::formPost(server_.url("/json"), platform::Dictionary::of({{"b", "2 3"}, {"a", 1}})), "POST", "",
         "b=2%203&a=1", "application/x-www-form-urlencoded; charset=utf-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log before each case lets only() see exactly that case's request.
        server_.clearLog();
        std::optional<BackendReply> reply = startAndWait(c.call);
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->failed());
        const tvapp::test::TestRequest& seen = only();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.query(), c.query);
        EXPECT_EQ(seen.body, c.body);
        // The content type is checked only where the case names one.
        if (c.contentType) EXPECT_EQ(seen.header("Content-Type"), c.contentType);
        for (const auto& [name, value] : c.call.headers) EXPECT_EQ(seen.header(name), value) << name;
    }
}

TEST_F(BackendCallTest, AReplySaysWhetherItIs2xxJsonAndWhyNot) {
    struct Case {
        const char* path;
        int status;
        bool success;
        bool json;
        std::optional<std::string> refusal;
    };
    // A 500 or 404 is not a failed load: failed() stays false and the status is reported.
    // jsonRefusal's code is the HTTP status. A bad status gives the status message even when the
    // body is also not JSON, as the 404 case shows.
    const Case cases[] = {
        {"/json", 200, true, true, std::nullopt},
        {"/error", 500, false, true, "HTTP status 500"},
        {"/page", 200, true, false, "The reply is not JSON"},
        {"/missing", 404, false, false, "HTTP status 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<BackendReply> reply = startAndWait(BackendCall::get(server_.url(c.path)));
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->failed());
        EXPECT_EQ(reply->status(), c.status);
        EXPECT_EQ(reply->isHttpSuccess(), c.success);
        EXPECT_EQ(reply->json().present(), c.json);
        EXPECT_EQ(reply->acceptedJson().present(), c.success && c.json) << "only a 2xx reply's JSON is taken";
        const platform::ErrorRef refusal = reply->jsonRefusal(kDomain);
        ASSERT_EQ(refusal != nullptr, c.refusal.has_value());
        if (!refusal) continue;
        EXPECT_EQ(refusal->domain(), kDomain);
        EXPECT_EQ(refusal->code(), c.status);
        EXPECT_EQ(refusal->localizedDescription(), *c.refusal);
    }
}

// Silence past the time-out, and a reply trickling past the overall time-out, fail the call
// with the transport's error, asynchronously and on the caller's thread alike.
TEST_F(BackendCallTest, TimeOutsEndTheCallAsAFailure) {
    BackendCall silent = BackendCall::get(server_.url("/silent"));
    // The silent route never answers, so the 0.5 s time-out fires. The trickle always has a byte
    // arriving within its 5 s time-out, but cannot finish inside the 0.5 s overall bound. With no
    // retries, each call fails on its first time-out.
    silent.timeOutSeconds = 0.5;
    silent.retriesOnTimeout = 0;
    BackendCall trickle = BackendCall::get(server_.url("/drip"));
    trickle.timeOutSeconds = 5;
    trickle.overallTimeOutSeconds = 0.5;
    trickle.retriesOnTimeout = 0;
    for (const BackendCall* call : {&silent, &trickle}) {
        SCOPED_TRACE(call->url);
        std::optional<BackendReply> async = startAndWait(*call);
        ASSERT_TRUE(async);
        EXPECT_TRUE(async->failed());
        ASSERT_TRUE(async->failure());
        EXPECT_EQ(async->jsonRefusal(kDomain), async->failure()) << "a failed load keeps its own error";
        EXPECT_FALSE(async->json().present());

        // The blocking run must fail with the same error code as the asynchronous start.
        const BackendReply sync = AsyncLoader::run(*call);
        EXPECT_TRUE(sync.failed());
        ASSERT_TRUE(sync.failure());
        EXPECT_EQ(sync.failure()->code(), async->failure()->code());
    }
    // Without the overall bound the trickle is a reply.
    trickle.overallTimeOutSeconds.reset();
    // With only the 5 s time-out, a byte every 20 ms keeps the load alive, so the whole 402-byte
    // body arrives and parses as an empty dictionary.
    const BackendReply whole = AsyncLoader::run(trickle);
    EXPECT_FALSE(whole.failed());
    EXPECT_TRUE(whole.json().isDictionary());
}

// A prepared call starts only when its caller queues it; its user info and fresh connection
// are on the request.
TEST_F(BackendCallTest, APreparedCallRunsOnTheCallersQueueWithItsSettings) {
    BackendCall call = BackendCall::get(server_.url("/json"));
    call.userInfo = platform::Dictionary::of({{"k", "v"}});
    call.freshConnection = true;
    std::optional<BackendReply> reply;
    auto request = AsyncLoader::prepare(call, [&reply](const BackendReply& r) { reply.emplace(r); });
    // Before the request is queued it is not executing, and pumping pending run-loop work still
    // sends nothing.
    EXPECT_FALSE(request->isExecuting());
    EXPECT_EQ(request->userInfo()->get("k"), Value("v"));
    // freshConnection turns off both persistent connections and resending on a dead connection.
    EXPECT_FALSE(request->shouldAttemptPersistentConnection());
    EXPECT_FALSE(request->shouldResendOnDeadConnection());
    tvapp::test::pumpPending();
    EXPECT_EQ(server_.requestCount(), 0u);

    auto queue = platform::OperationQueue::create();
    queue->addOperation(request);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return reply.has_value(); }, 20));
    // The reply names the very request that produced it.
    EXPECT_EQ(reply->handle(), request);
    EXPECT_EQ(reply->json()["msg"], Value("ok"));
}

}  // namespace
