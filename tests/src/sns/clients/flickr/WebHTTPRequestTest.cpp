// The photo client's HTTP request against a loopback server: stalls while sending and while
// receiving end in "HTTP request timeout" on the clock, an empty body still reports its status,
// a body of unknown size goes chunked, one exchange at a time, a cancel reports once, and the
// site check confirms reachability with a HEAD request, counting a site silent for its time-out
// as not available until a report ends the time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/reachability/NetworkReachability.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "src/sns/clients/flickr/WebHTTPRequest.h"
#include "src/sns/clients/flickr/WebSiteReachability.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/ScopedProxySettings.h"
#include "tests/support/VirtualClock.h"
#include "tools/httpserver/HttpTestServer.h"

namespace sns::clients::flickr {
namespace {

using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// Records status, completion, failures (by their localized text) and cancels as strings, in the
// order they arrive.
struct WebRecorder final : WebHTTPRequestDelegate {
    std::vector<std::string> events;
    uint64_t lastSent = 0;
    bool takeBytes = false;
    std::string taken;
    // Keeps only the latest sent count. The total is ignored, since a stalling body has no size.
    void httpRequestSentBytes(WebHTTPRequest&, uint64_t sent, uint64_t) override { lastSent = sent; }
    void httpRequestDidReceiveStatusCode(WebHTTPRequest&, int status, const std::string&,
                                         const platform::DictRef&) override {
        events.push_back("status " + std::to_string(status));
    }
    // When this returns true, the request hands received bytes to the delegate and keeps none
    // itself.
    bool takesReceivedBytes() const override { return takeBytes; }
    void httpRequestWriteReceivedBytes(WebHTTPRequest&, const char* bytes, size_t size, uint64_t) override {
        taken.append(bytes, size);
    }
    void httpRequestDidComplete(WebHTTPRequest&) override { events.push_back("complete"); }
    void httpRequestDidFailWithError(WebHTTPRequest&, const platform::ErrorRef& error) override {
        events.push_back(error->localizedDescription());
    }
    void httpRequestDidCancel(WebHTTPRequest&) override { events.push_back("cancelled"); }
};

// A body that gives its first bytes, then nothing more may be sent.
class WebStallingBody final : public platform::net::RequestBody {
public:
    explicit WebStallingBody(size_t before) : before_(before) {}
    // With no length, the body's size is unknown to the request, so it goes chunked and its
    // framing counts toward the bytes sent.
    std::optional<uint64_t> length() const override { return std::nullopt; }
    // Gives before_ bytes of 'x' and then reports kWouldBlock forever, never the end. The upload
    // therefore can never finish.
    long read(char* buffer, size_t maxLength) override {
        if (given_ >= before_) return kWouldBlock;
        // With before_ 1000 and maxLength 4096, the first read gives 1000 bytes and every read
        // after that blocks.
        const size_t n = std::min(maxLength, before_ - given_);
        std::fill(buffer, buffer + n, 'x');
        given_ += n;
        return static_cast<long>(n);
    }
    bool rewind() override {
        // A rewind starts the body again from its first byte and says it can be resent.
        given_ = 0;
        return true;
    }

private:
    // before_ is how many bytes to give before stalling; given_ counts the bytes handed out so
    // far.
    size_t before_, given_ = 0;
};

class WebHTTPRequestTest : public testing::Test {
protected:
    void SetUp() override {
        request = WebHTTPRequest::create();
        request->setDelegate(recorder);
    }
    std::optional<platform::net::Url> at(const std::string& path) const {
        // Builds an address on the test server. It is empty if parsing fails, and performMethod
        // refuses an empty address.
        return platform::net::Url::parse(server.baseUrl() + path);
    }
    // Pumps, moving the clock on, until the request has ended.
    bool runOut(double step = 0.5) {
        return tvapp::test::pumpUntil([&] {
            // Each turn moves the virtual clock by step seconds. A step of 0 lets a real exchange
            // finish without moving time on.
            clock.advance(step);
            return !request->isRunning();
        });
    }

    // The virtual clock drives the request's time-outs and the site check's time-out.
    tvapp::test::VirtualClock clock;
    // The methods a handler saw; declared before the server, which may still answer a late
    // request after the test's body.
    std::vector<std::string> methodsSeen;
    HttpTestServer server;
    WebHTTPRequestRef request;
    std::shared_ptr<WebRecorder> recorder = std::make_shared<WebRecorder>();
};

TEST_F(WebHTTPRequestTest, StallsWhileSendingOrReceivingTimeOut) {
    const struct {
        const char* name;
        TestResponse reply;
        bool stallUpload;
        std::vector<std::string> events;
    } cases[] = {
        {"upload stalls", TestResponse::text("ok"), true, {"HTTP request timeout"}},
        {"no answer", TestResponse::withFault(TestResponse::Fault::NoReply), false, {"HTTP request timeout"}},
        {"body stalls",
         [] {
             // The head and the first bytes arrive and the rest trickles in slowly. The stall
             // therefore falls while the body is being received.
             TestResponse slow = TestResponse::text(std::string(64, 'b'));
             slow.fault = TestResponse::Fault::SlowDrip;
             slow.dripBytes = 8;
             slow.dripDelayMs = 3000;
             return slow;
         }(),
         false,
         {"status 200", "HTTP request timeout"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->events.clear();
        // The reply is captured by value, so the handler keeps its own copy after the case ends.
        server.setHandler([reply = c.reply](const TestRequest&) { return reply; });
        // The upload case POSTs a stalling body with size 0, which is unknown. The other cases GET
        // with no body.
        const bool started = c.stallUpload
                                 ? request->performMethod("POST", at("/up"), std::make_shared<WebStallingBody>(1000), 0)
                                 : request->performMethod("GET", at("/down"), std::nullopt);
        ASSERT_TRUE(started);
        // For the body stall, the test waits without moving the clock until the status arrives, so
        // the time-out is measured inside the body and not before the head.
        if (!c.stallUpload && c.events.size() > 1) {
            ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !recorder->events.empty(); })) << "the head arrives";
        }
        // Half a second per turn, so the time-out fires on virtual time.
        ASSERT_TRUE(runOut());
        EXPECT_EQ(recorder->events, c.events);
        // The count includes the chunk framing as well as the 1000 body bytes.
        if (c.stallUpload) EXPECT_GE(recorder->lastSent, 1000u) << "progress until the stall (chunk framing counts)";
    }
}

TEST_F(WebHTTPRequestTest, BodiesSizesAndReplies) {
    // Shared with the handler: the fixture's server may answer a late request after this body.
    auto seen = std::make_shared<std::vector<TestRequest>>();
    // Every request the server sees is recorded. /empty answers 204 with no body and any other
    // path answers 201 with text.
    server.setHandler([seen](const TestRequest& r) {
        seen->push_back(r);
        return r.path() == "/empty" ? TestResponse::text("", 204) : TestResponse::text("reply body", 201);
    });
    const struct {
        const char* name;
        const char* path;
        uint64_t size;  // of the streamed body; 0: unknown
        const char* transferEncoding;
        const char* contentLength;
        std::vector<std::string> events;
    } cases[] = {
        {"known size", "/a", 5, "", "5", {"status 201", "complete"}},
        {"unknown size", "/a", 0, "chunked", "", {"status 201", "complete"}},
        {"empty reply", "/empty", 5, "", "5", {"status 204", "complete"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->events.clear();
        // PUT "hello" with a stated size. A size of 5 gives Content-Length: 5, while 0 leaves the
        // size unknown and gives chunked encoding.
        ASSERT_TRUE(request->performMethod("PUT", at(c.path), platform::net::RequestBody::fromData("hello"), c.size));
        EXPECT_FALSE(request->performMethod("GET", at("/b"), std::nullopt)) << "one exchange at a time";
        ASSERT_TRUE(runOut(0));
        EXPECT_EQ(recorder->events, c.events);
        // An absent header is compared as "", so each case checks that only one of the two framing
        // headers is present.
        EXPECT_EQ(seen->back().body, "hello");
        EXPECT_EQ(seen->back().header("Transfer-Encoding").value_or(""), c.transferEncoding);
        EXPECT_EQ(seen->back().header("Content-Length").value_or(""), c.contentLength);
    }
    // The last case answered 204 with no body, so there is nothing to detach.
    EXPECT_EQ(request->getReceivedDataAndDetachFromRequest(), "");
    ASSERT_TRUE(request->performMethod("GET", at("/a"), std::nullopt));
    ASSERT_TRUE(runOut(0));
    EXPECT_EQ(request->getReceivedDataAndDetachFromRequest(), "reply body");
    // Detaching hands the bytes over and leaves the request holding none.
    EXPECT_EQ(request->receivedData(), "");

    // From here on the delegate takes the bytes as they arrive, so the request keeps nothing.
    recorder->takeBytes = true;
    ASSERT_TRUE(request->performMethod("GET", at("/a"), std::nullopt));
    ASSERT_TRUE(runOut(0));
    EXPECT_EQ(recorder->taken, "reply body") << "the delegate took the bytes";
    EXPECT_EQ(request->receivedData(), "");
    // A request with no address is refused.
    EXPECT_FALSE(request->performMethod("GET", std::nullopt, std::nullopt));
}

TEST_F(WebHTTPRequestTest, RedirectsAreFollowedToTheirEnd) {
    // Shared with the handler: the fixture's server may answer a late request after this body.
    auto seen = std::make_shared<std::vector<std::string>>();
    server.setHandler([seen](const TestRequest& r) {
        seen->push_back(r.method + " " + r.path() + " " + r.body);
        // 307 keeps the method and the body, and 303 turns the follow-up into a GET without a
        // body. A 302 to a non-http scheme is not followed, and its own status and empty body are
        // reported.
        if (r.path() == "/moved") return TestResponse::text("", 307).header("Location", "/here");
        if (r.path() == "/posted") return TestResponse::text("", 303).header("Location", "/result");
        if (r.path() == "/elsewhere") return TestResponse::text("", 302).header("Location", "ftp://example.com/x");
        return TestResponse::text("at " + r.path());
    });
    const struct {
        const char* name;
        const char* path;
        std::vector<std::string> requests;
        const char* status;
        const char* body;
    } cases[] = {
        {"kept method and body", "/moved", {"POST /moved form", "POST /here form"}, "status 200", "at /here"},
        {"see other", "/posted", {"POST /posted form", "GET /result "}, "status 200", "at /result"},
        {"not http", "/elsewhere", {"POST /elsewhere form"}, "status 302", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen->clear();
        recorder->events.clear();
        // The body is given as a string.
        ASSERT_TRUE(request->performMethod("POST", at(c.path), std::string("form")));
        ASSERT_TRUE(runOut(0));
        // The trace of requests shows each hop's method, path and body.
        EXPECT_EQ(*seen, c.requests);
        EXPECT_EQ(recorder->events, (std::vector<std::string>{c.status, "complete"})) << "only the last head";
        EXPECT_EQ(request->getReceivedDataAndDetachFromRequest(), c.body);
    }
}

TEST_F(WebHTTPRequestTest, CancelReportsOnceAndTheWaitEndsWithTheExchange) {
    server.setHandler([](const TestRequest&) { return TestResponse::withFault(TestResponse::Fault::NoReply); });
    ASSERT_TRUE(request->performMethod("GET", at("/hang"), std::nullopt));
    // The second cancel must add nothing. The report arrives inside cancel itself, since no pump
    // runs before the check.
    request->cancel();
    request->cancel();
    EXPECT_EQ(recorder->events, std::vector<std::string>{"cancelled"});
    EXPECT_FALSE(request->isRunning());

    server.setHandler([](const TestRequest&) { return TestResponse::text("done"); });
    // Waiting until done makes performMethod return only after the exchange has ended, so the data
    // is there at once.
    request->setShouldWaitUntilDone(true);
    ASSERT_TRUE(request->performMethod("GET", at("/sync"), std::nullopt));
    EXPECT_FALSE(request->isRunning()) << "the call returns once the exchange has ended";
    EXPECT_EQ(request->receivedData(), "done");
}

TEST_F(WebHTTPRequestTest, AnAddressBehindAProxyScriptDoesNotStart) {
    tvapp::test::ScopedProxySettings settings({.lookup = [](const std::string& name) {
        // The lookup reports a proxy script only for this one variable name and nothing for any
        // other.
        return name == "TVAPP_PROXY_SCRIPT_URL" ? std::optional<std::string>("http://127.0.0.1:9/proxy.pac")
                                                : std::nullopt;
    }});
    EXPECT_FALSE(request->performMethod("GET", at("/a"), std::nullopt)) << "never around the script";
    // With the lookup cleared, the same address starts.
    settings.set({});
    EXPECT_TRUE(request->performMethod("GET", at("/a"), std::nullopt));
    // The exchange is ended without a cancel report, leaving the recorder untouched.
    request->cancelWithoutDelegateMessage();
}

struct SiteRecorder final : WebSiteReachabilityDelegate {
    std::vector<std::string> events;
    void reachabilitySiteIsAvailable(WebSiteReachability&, const std::string&, const std::string& type) override {
        events.push_back(type);
    }
    void reachabilitySiteIsNotAvailable(WebSiteReachability&, const std::string&) override {
        events.push_back("not available");
    }
};

TEST_F(WebHTTPRequestTest, SiteReachabilityIsConfirmedByAHeadRequest) {
    auto network = platform::reachability::ScriptedReachabilitySource::create();
    // The scripted source becomes the current one for the site check. It is cleared again at the
    // end of the test.
    platform::reachability::ReachabilitySource::setCurrent(network);
    server.setHandler([this](const TestRequest& r) {
        // Records each method the server sees, so the test can tell which cases reached the site.
        methodsSeen.push_back(r.method);
        return TestResponse::text("");
    });
    const struct {
        const char* name;
        uint32_t flags;
        bool siteAnswers;
        const char* event;
    } cases[] = {
        {"wifi", platform::reachability::kFlagReachable, true, kWebSiteReachabilityConnectionTypeWiFi},
        {"mobile", platform::reachability::kFlagReachable | platform::reachability::kFlagIsWWAN, true,
         kWebSiteReachabilityConnectionTypeWWAN},
        {"no network", 0, true, "not available"},
        {"site silent", platform::reachability::kFlagReachable, false, "not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto site = WebSiteReachability::create();
        auto events = std::make_shared<SiteRecorder>();
        site->setDelegate(events);
        // The silent case points at an address the server does not serve, so the server records
        // nothing for it.
        site->setSiteURL(c.siteAnswers ? server.baseUrl() + "/" : "http://127.0.0.1:9/");
        // The network flags are set before startChecking, so the check reads them when it begins.
        network->setDefaultFlags(c.flags);
        site->startChecking();
        // The clock keeps pace with real time: moved a second on every turn, it ran out the
        // check's time-out before a busy machine's loopback server answered.
        auto moved = std::chrono::steady_clock::now();
        ASSERT_TRUE(tvapp::test::pumpUntil([&] {
            if (std::chrono::steady_clock::now() - moved >= std::chrono::milliseconds(50)) {
                // 0.05 s of virtual time for every 50 ms of real time.
                clock.advance(0.05);
                moved = std::chrono::steady_clock::now();
            }
            return !events->events.empty();
        }));
        EXPECT_EQ(events->events, std::vector<std::string>{c.event});
        // The check is stopped before the next case replaces the site.
        site->stopChecking();
    }
    // Only the wifi and mobile cases reach the server. The no-network case sends nothing, and the
    // silent case's HEAD goes elsewhere.
    EXPECT_EQ(methodsSeen, (std::vector<std::string>{"HEAD", "HEAD"}));
    network->setDefaultFlags(platform::reachability::kFlagReachable);
    // The connectivity test reads the current source's flags, which are now reachable.
    EXPECT_TRUE(WebSiteReachability::networkConnectivityExists());
    platform::reachability::ReachabilitySource::setCurrent(nullptr);
}

// The check's 15 s time-out: a site that has not answered by then counts as not available, not
// a moment before; any report ends it, so a site found available (by its answer, or at once
// when the site request cannot start) stays available however long the clock runs on.
TEST_F(WebHTTPRequestTest, SiteReachabilityTimesOutOnlyUntilAReport) {
    auto network = platform::reachability::ScriptedReachabilitySource::create();
    platform::reachability::ReachabilitySource::setCurrent(network);
    network->setDefaultFlags(platform::reachability::kFlagReachable);
    // "/" answers at once and "/silent" never answers.
    server.route("/", TestResponse::text(""));
    server.route("/silent", TestResponse::withFault(TestResponse::Fault::NoReply));
    const std::vector<std::string> wifi{kWebSiteReachabilityConnectionTypeWiFi};
    const struct {
        const char* name;
        const char* path;
        bool behindProxyScript;  // the site request cannot start
        std::vector<std::string> beforeTimeOut, after;
    } cases[] = {
        {"site answers", "/", false, wifi, wifi},
        {"site request cannot start", "/", true, wifi, wifi},
        {"site silent", "/silent", false, {}, {"not available"}},
    };
    // One settings object serves every case, and its lookup is replaced per case.
    tvapp::test::ScopedProxySettings settings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the proxy-script case reports a proxy script address, so its site request cannot
        // start.
        settings.set({.lookup = [behind = c.behindProxyScript](const std::string& name) {
            return behind && name == "TVAPP_PROXY_SCRIPT_URL"
                       ? std::optional<std::string>("http://127.0.0.1:9/proxy.pac")
                       : std::nullopt;
        }});
        // The request count before this case, so the silent case waits for its own HEAD and not an
        // earlier one.
        const size_t asked = server.requestCount();
        auto site = WebSiteReachability::create();
        auto events = std::make_shared<SiteRecorder>();
        site->setDelegate(events);
        site->setSiteURL(server.url(c.path));
        site->startChecking();
        // The clock stands still until the check has gone as far as it goes without it.
        ASSERT_TRUE(tvapp::test::pumpUntil(
            [&] { return c.beforeTimeOut.empty() ? server.requestCount() > asked : !events->events.empty(); }));
        // Runs the work already pending without waiting, so no report is missed before the clock
        // moves.
        tvapp::test::pumpPending();
        // 14.9 s is still short of the 15 s time-out, so the silent site has no report yet.
        clock.advance(14.9);
        tvapp::test::pumpPending();
        EXPECT_EQ(events->events, c.beforeTimeOut);
        // This takes the clock to 15.1 s, past the time-out, and the silent site becomes not
        // available.
        clock.advance(0.2);
        tvapp::test::pumpPending();
        EXPECT_EQ(events->events, c.after);
        // A further 30 s shows that each case keeps exactly its one report.
        clock.advance(30);
        tvapp::test::pumpPending();
        EXPECT_EQ(events->events, c.after) << "long after";
        site->stopChecking();
    }
    platform::reachability::ReachabilitySource::setCurrent(nullptr);
}

}  // namespace
}  // namespace sns::clients::flickr
