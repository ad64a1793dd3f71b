// Both fetchers against a loopback server that checks OAuth 1.0 signatures with its own code:
// signed GET and POST requests verify; a changed byte, a reused nonce or an old timestamp is
// answered 401, which reaches the finish selector with the body and didSucceed NO; a refused
// port or a request without URL reaches the fail selector; a cancelled fetch reports nothing.
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/Log.h"
#include "src/sns/sharing/oauth/OAuth1AsynchronousDataFetcher.h"
#include "src/sns/sharing/oauth/OAuth1DataFetcher.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/OAuth1Verifier.h"
#include "tests/support/RunLoopPump.h"

namespace {

using namespace sns::sharing::oauth;
using platform::Secret;
using platform::net::Url;
using tvapp::test::HttpTestServer;
using tvapp::test::OAuth1Verifier;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// Runs each parameterised test twice, once with the asynchronous fetcher and once with the
// synchronous one, against a loopback server whose /api route is guarded by a verifier that knows
// one consumer and one token. Each case builds a signed request with request and passes it to
// fetch, which gives it to a fresh FetchRecorder and, for the asynchronous fetcher, pumps the run
// loop until an outcome is recorded. The recorder keeps every outcome in order but only the last
// ticket, body, error and thread, so a test sees which selector ran and how often. The
// cancellation test stands apart, with its own server and routes.
class FetchRecorder : public platform::Object {
public:
    // These two are the targets of the finish and fail selectors; both go through record, so a
    // second callback would show up as a second entry in outcomes.
    void finished(const OAuth1ServiceTicketRef& t, const std::string& data) { record("finished", t, data, nullptr); }
    void failed(const OAuth1ServiceTicketRef& t, const platform::ErrorRef& e) { record("failed", t, "", e); }

    std::vector<std::string> outcomes;
    OAuth1ServiceTicketRef ticket;
    std::string body;
    platform::ErrorRef error;
    std::thread::id thread;

private:
    // Overwrites the single-value fields, so they describe only the latest callback; only outcomes
    // keeps the history.
    void record(const char* outcome, const OAuth1ServiceTicketRef& t, const std::string& data,
                const platform::ErrorRef& e) {
        outcomes.emplace_back(outcome);
        ticket = t;
        body = data;
        error = e;
        thread = std::this_thread::get_id();
    }
};

// Chooses which fetcher fetch calls; every parameterised assertion must hold for both.
enum class Fetcher { Asynchronous, Synchronous };

class OAuth1FetcherTest : public testing::TestWithParam<Fetcher> {
protected:
    // The route is added per fixture, so each test starts with a fresh server and verifier; the
    // guarded handler answers "ok " plus the method only when the verifier accepts the request.
    OAuth1FetcherTest() : verifier_(verifierOptions()) {
        server_.route("/api",
                      verifier_.guard([](const TestRequest& r) { return TestResponse::text("ok " + r.method); }));
    }

    // These keys and secrets must match the ones request signs with, otherwise every request would
    // be answered 401.
    static OAuth1Verifier::Options verifierOptions() {
        OAuth1Verifier::Options o;
        o.consumers = {{"consumer-key", "consumer-secret-1"}};
        o.tokens = {{"token-key", "token-secret-2"}};
        return o;
    }

    // A nullopt path gives a request with no URL, which the fail-selector test uses.
    OAuth1MutableURLRequestRef request(const std::optional<std::string>& pathAndQuery) {
        return OAuth1MutableURLRequest::create(pathAndQuery ? Url::parse(server_.url(*pathAndQuery)) : std::nullopt,
                                               OAuth1Consumer::create("consumer-key", Secret("consumer-secret-1")),
                                               OAuth1Token::create("token-key", Secret("token-secret-2")), std::nullopt,
                                               nullptr);
    }

    // The synchronous fetcher has reported by the time it returns; the asynchronous one only
    // reports while the run loop is pumped. Either way the callback must come on the test's own
    // thread.
    std::shared_ptr<FetchRecorder> fetch(const OAuth1MutableURLRequestRef& r) {
        auto recorder = std::make_shared<FetchRecorder>();
        const auto finish = OAuth1Fetcher::FinishSelector::of(&FetchRecorder::finished);
        const auto fail = OAuth1Fetcher::FailSelector::of(&FetchRecorder::failed);
        if (GetParam() == Fetcher::Synchronous) {
            OAuth1DataFetcher::fetchDataWithRequest(r, recorder, finish, fail);
        } else {
            OAuth1AsynchronousDataFetcher::asynchronousFetcherWithRequest(r, recorder, finish, fail)->start();
            // Fails the test if pumpUntil reports that no outcome arrived.
            EXPECT_TRUE(tvapp::test::pumpUntil([&] { return !recorder->outcomes.empty(); }));
        }
        EXPECT_EQ(recorder->thread, std::this_thread::get_id());
        return recorder;
    }

    OAuth1Verifier verifier_;  // outlives the server, whose handler uses it
    HttpTestServer server_;
};

// The status value holds a space and an ampersand, so it must be percent-encoded: "hello world &
// more" goes out as hello%20world%20%26%20more.
std::vector<OAuth1RequestParameter> form() {
    // "a1=1" sorts before "a=2" by pair text, after it by name, as the RFC (and the verifier)
    // sorts.
    return {OAuth1RequestParameter("status", "hello world & more"), OAuth1RequestParameter("a", "2"),
            OAuth1RequestParameter("a1", "1")};
}

TEST_P(OAuth1FetcherTest, SignedGetAndPostVerify) {
    // Captures the log so the test can check that neither secret nor the parameter value was
    // logged.
    platform::LogCapture log;
    auto get = request("/api");
    setParameters(*get, form());
    auto post = request("/api");
    post->setHTTPMethod("POST");
    setParameters(*post, form());

    // On success the body goes to the finish selector as a string, and the ticket's data stays
    // empty.
    for (const auto& [r, expected] : {std::pair{get, "ok GET"}, std::pair{post, "ok POST"}}) {
        auto outcome = fetch(r);
        ASSERT_EQ(outcome->outcomes, std::vector<std::string>{"finished"}) << expected;
        EXPECT_EQ(outcome->body, expected);
        EXPECT_TRUE(outcome->ticket->didSucceed);
        EXPECT_EQ(outcome->ticket->request, r);
        ASSERT_TRUE(outcome->ticket->response);
        EXPECT_EQ(outcome->ticket->response->statusCode(), 200);
        EXPECT_FALSE(outcome->ticket->data);
    }
    // The server records requests in the order they arrive, so seen[1] is the POST; its body keeps
    // the order in which the parameters were given.
    const std::vector<TestRequest> seen = server_.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].body, "status=hello%20world%20%26%20more&a=2&a1=1");
    for (const char* secret : {"consumer-secret-1", "token-secret-2", "hello"}) EXPECT_FALSE(log.contains(secret));
}

// The cases where the RFC's rules and older signing rules part, sent over the socket to the
// verifier, which reads the request as it arrives.
TEST_P(OAuth1FetcherTest, RequestsWhereProvidersReadTheRfcVerify) {
    // A null content type or body leaves that part of the request unset.
    const struct {
        const char* name;
        const char* method;
        const char* pathAndQuery;
        const char* contentType;
        const char* body;
    } cases[] = {
        {"PostWithAQuery", "POST", "/api?q=1&a1=x", "application/x-www-form-urlencoded", "a=2&status=hi%20there"},
        {"PlusInARawQuery", "GET", "/api?q=a+b%2Bc", nullptr, nullptr},
        {"ValueWithASecondEquals", "GET", "/api?x=1=2&x=1", nullptr, nullptr},
        {"Fragment", "GET", "/api?x=1#part", nullptr, nullptr},
        {"JsonBody", "POST", "/api", "application/json", R"({"a":"b=c&d=e"})"},
        {"FormWithACharset", "POST", "/api", "application/x-www-form-urlencoded; charset=UTF-8", "a=1+2&a-b=3"},
    };
    // The verifier recomputes the signature from the request as it arrives, so a case passes only
    // if the fetcher signed exactly what it sent.
    for (const auto& c : cases) {
        auto r = request(c.pathAndQuery);
        ASSERT_TRUE(r->URL()) << c.name;
        r->setHTTPMethod(c.method);
        if (c.contentType) r->setValueForHTTPHeaderField(std::string(c.contentType), "Content-Type");
        if (c.body) r->setHTTPBody(std::string(c.body));
        auto outcome = fetch(r);
        ASSERT_EQ(outcome->outcomes, std::vector<std::string>{"finished"}) << c.name;
        EXPECT_EQ(outcome->body, std::string("ok ") + c.method) << c.name;
    }
}

TEST_P(OAuth1FetcherTest, RefusedRequestsFinishWith401AndTheBody) {
    // Fetching this request once lets the verifier record its nonce; fetching the same object
    // again below resends that nonce and is refused.
    auto reused = request("/api?x=1");
    ASSERT_EQ(fetch(reused)->outcomes, std::vector<std::string>{"finished"});

    auto changedBody = request("/api");
    changedBody->setHTTPMethod("POST");
    setParameters(*changedBody, form());
    // Signing now means the edits that follow are not re-signed; the last body character turns
    // "a1=1" into "a1=2".
    changedBody->prepare();
    std::string body = *changedBody->HTTPBody();
    body.back() = '2';
    changedBody->setHTTPBody(body);

    auto changedQuery = request("/api?x=1");
    changedQuery->prepare();
    // The query changes from x=1 to x=2 after signing, so the signature no longer matches.
    changedQuery->setURL(Url::parse(server_.url("/api?x=2")));

    // A fixed nonce and a timestamp of 1000, far older than the verifier accepts.
    auto old = OAuth1MutableURLRequest::create(Url::parse(server_.url("/api")),
                                               OAuth1Consumer::create("consumer-key", Secret("consumer-secret-1")),
                                               nullptr, std::nullopt, nullptr, "a-nonce", "1000");
    struct Case {
        const char* name;
        OAuth1MutableURLRequestRef request;
        const char* reason;
    } cases[] = {
        {"OneBodyByteChanged", changedBody, "signature does not match"},
        {"OneQueryByteChanged", changedQuery, "signature does not match"},
        {"NonceUsedBefore", reused, "nonce used before"},
        {"OldTimestamp", old, "timestamp too old or too new"},
    };
    // Each refusal reaches the finish selector, not the fail selector, with didSucceed false and
    // the verifier's reason as the body.
    for (const Case& c : cases) {
        auto outcome = fetch(c.request);
        ASSERT_EQ(outcome->outcomes, std::vector<std::string>{"finished"}) << c.name;
        EXPECT_EQ(outcome->body, c.reason) << c.name;
        EXPECT_FALSE(outcome->ticket->didSucceed) << c.name;
        ASSERT_TRUE(outcome->ticket->response) << c.name;
        EXPECT_EQ(outcome->ticket->response->statusCode(), 401) << c.name;
        EXPECT_EQ(outcome->ticket->response->headerField("WWW-Authenticate"), "OAuth") << c.name;
    }
}

TEST_P(OAuth1FetcherTest, NoConnectionReachesTheFailSelector) {
    // Nothing listens on closedPort, so the connection is refused and the fail selector gets an
    // error.
    auto refused = OAuth1MutableURLRequest::create(
        Url::parse("http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/api"),
        OAuth1Consumer::create("consumer-key", Secret("consumer-secret-1")), nullptr, std::nullopt, nullptr);
    auto outcome = fetch(refused);
    ASSERT_EQ(outcome->outcomes, std::vector<std::string>{"failed"});
    EXPECT_TRUE(outcome->error);
    EXPECT_FALSE(outcome->ticket->response);
    EXPECT_FALSE(outcome->ticket->didSucceed);
    // The request was still prepared (signed) before the connection attempt failed.
    EXPECT_TRUE(refused->didPrepare());

    // A request without a URL also reaches the fail selector, but with no error object.
    auto noUrl = fetch(request(std::nullopt));
    ASSERT_EQ(noUrl->outcomes, std::vector<std::string>{"failed"});
    EXPECT_FALSE(noUrl->error);
    EXPECT_FALSE(noUrl->ticket->response);
}

// The name generator gives readable test-name suffixes in place of parameter indexes.
INSTANTIATE_TEST_SUITE_P(Fetchers, OAuth1FetcherTest, testing::Values(Fetcher::Asynchronous, Fetcher::Synchronous),
                         [](const testing::TestParamInfo<Fetcher>& info) {
                             return info.param == Fetcher::Asynchronous ? std::string("Asynchronous")
                                                                        : std::string("Synchronous");
                         });

// A cancelled fetch reports nothing: a later fetch's outcome, posted after anything the
// cancelled one could have posted, arrives alone.
TEST(OAuth1AsynchronousDataFetcher, ACancelledFetchReportsNothing) {
    HttpTestServer server;
    // /hold never replies, so its fetch stays open until cancelled.
    server.route("/hold", TestResponse::withFault(TestResponse::Fault::NoReply));
    server.route("/quick", TestResponse::text("quick"));
    const auto consumer = OAuth1Consumer::create("consumer-key", Secret("consumer-secret-1"));
    const auto finish = OAuth1Fetcher::FinishSelector::of(&FetchRecorder::finished);
    const auto fail = OAuth1Fetcher::FailSelector::of(&FetchRecorder::failed);

    auto cancelled = std::make_shared<FetchRecorder>();
    auto held = OAuth1AsynchronousDataFetcher::asynchronousFetcherWithRequest(
        OAuth1MutableURLRequest::create(Url::parse(server.url("/hold")), consumer, nullptr, std::nullopt, nullptr),
        cancelled, finish, fail);
    held->start();
    // Waiting until the server has the request makes the cancel hit a connection that is really in
    // flight.
    ASSERT_TRUE(server.waitForRequests(1));
    held->cancel();

    auto later = std::make_shared<FetchRecorder>();
    OAuth1AsynchronousDataFetcher::asynchronousFetcherWithRequest(
        OAuth1MutableURLRequest::create(Url::parse(server.url("/quick")), consumer, nullptr, std::nullopt, nullptr),
        later, finish, fail)
        ->start();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !later->outcomes.empty(); }));
    EXPECT_EQ(later->body, "quick");
    EXPECT_TRUE(cancelled->outcomes.empty());
    // After cancel the fetcher no longer holds a connection.
    EXPECT_FALSE(held->connection());
}

}  // namespace
