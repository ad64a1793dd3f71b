// The simple request against a loopback server: 200 and 201 succeed; 204, a final 302, 401, a
// refused port and a missing address fail; a redirect is followed; the finish selector runs
// once; the body goes out whole as UTF-8 with the given header fields; the log and the
// description show no user-info, query or body; a redirect to plain http elsewhere and a reply
// past the service's bound fail.
#include "src/sns/sharing/plumbing/ShareRequest.h"

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "src/common/http/HttpRequestError.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"
#include "src/sns/sharing/plumbing/URLRequestExchange.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/OutsideHost.h"
#include "tests/support/RunLoopPump.h"

namespace {

using platform::net::Url;
using sns::sharing::ShareRequest;
using sns::sharing::ShareRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

class FinishRecorder : public platform::Object {
public:
    void requestFinished(ShareRequest& request) {
        ++finishes;
        success = request.success();
        status = request.response() ? request.response()->statusCode() : 0;
        result = request.getResult();
    }
    int finishes = 0;
    bool success = false;
    int status = -1;
    std::optional<std::string> result;
};

class ShareRequestTest : public testing::Test {
protected:
    ShareRequestTest() {
        server_.route("/ok", TestResponse::text("fine"));
        server_.route("/created", TestResponse::text("made", 201));
        server_.route("/empty", TestResponse::text("", 204));
        server_.route("/moved", TestResponse::text("gone", 302));
        TestResponse redirect = TestResponse::text("", 302);
        redirect.headers.emplace_back("Location", "/ok");
        server_.route("/redirect", redirect);
        server_.route("/denied", TestResponse::text("who are you", 401));
        server_.route("/echo", [](const TestRequest& r) { return TestResponse::text(r.body); });
    }

    // Starts a request and waits for its finish selector.
    std::shared_ptr<FinishRecorder> run(std::optional<Url> url, std::optional<std::string> params = std::nullopt,
                                        std::string method = "POST", platform::DictRef headers = nullptr) {
        auto recorder = std::make_shared<FinishRecorder>();
        request_ = ShareRequest::create(std::move(url), std::move(params), recorder,
                                        ShareRequest::FinishSelector::of(&FinishRecorder::requestFinished),
                                        std::move(method), false);
        request_->setHeaderFields(std::move(headers));
        request_->start();
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return recorder->finishes > 0; }));
        tvapp::test::pumpPending();
        return recorder;
    }

    HttpTestServer server_;
    ShareRequestRef request_;
};

TEST_F(ShareRequestTest, OnlyAFinal200Or201Succeeds) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/ok";
    const struct {
        const char* name;
        std::optional<std::string> url;
        bool success;
        int status;  // 0: no response
        std::optional<std::string> body;
    } cases[] = {
        {"200", server_.url("/ok"), true, 200, "fine"},
        {"201", server_.url("/created"), true, 201, "made"},
        {"204", server_.url("/empty"), false, 204, ""},
        {"final 302", server_.url("/moved"), false, 302, "gone"},
        {"redirect followed", server_.url("/redirect"), true, 200, "fine"},
        {"401", server_.url("/denied"), false, 401, "who are you"},
        {"refused port", refused, false, 0, ""},
        {"no address", std::nullopt, false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = run(c.url ? Url::parse(*c.url) : std::nullopt);
        EXPECT_EQ(recorder->finishes, 1);
        EXPECT_EQ(recorder->success, c.success);
        EXPECT_EQ(recorder->status, c.status);
        EXPECT_EQ(recorder->result, c.body);
        EXPECT_FALSE(request_->delegate()) << "the delegate is let go";
        request_->finish();
        EXPECT_EQ(recorder->finishes, 1) << "a second finish reports nothing";
    }
}

TEST_F(ShareRequestTest, TheBodyGoesOutWholeWithTheGivenHeaderFields) {
    const std::string chinese = "status=中文测试&x=1";
    auto headers = platform::Dictionary::of({{"Content-Type", platform::Value("application/x-www-form-urlencoded")},
                                             {"X-Share", platform::Value("1")},
                                             {"X-Number", platform::Value(7)}});
    auto recorder = run(Url::parse(server_.url("/echo")), chinese, "POST", headers);
    EXPECT_TRUE(recorder->success);
    EXPECT_EQ(recorder->result, chinese);
    auto post = server_.requests().back();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.body, chinese);
    EXPECT_EQ(post.header("Content-Length"), std::to_string(chinese.size()));
    EXPECT_EQ(post.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(post.header("X-Share"), "1");
    EXPECT_FALSE(post.header("X-Number")) << "only text values are header fields";
    EXPECT_EQ(request_->headers()->get("Content-Type").str(), "text/plain");

    (void)run(Url::parse(server_.url("/echo")), std::nullopt, "POST");
    auto get = server_.requests().back();
    EXPECT_EQ(get.method, "GET") << "without params the method is not used";
    EXPECT_TRUE(get.body.empty());
}

TEST_F(ShareRequestTest, ARedirectToPlainHttpElsewhereOrAReplyPastTheBoundFails) {
    tvapp::test::OutsideHost outside;
    const std::string fits(sns::services::kServiceReplyMaxBytes, 'x');
    server_.route("/away", TestResponse::text("", 307).header("Location", outside.url("/echo")));
    server_.route("/fits", TestResponse::text(fits));
    server_.route("/past", TestResponse::text(fits + "x"));
    const struct {
        const char* path;
        bool success;
        long code;  // of the exchange's error, 0: none
    } cases[] = {
        {"/away", false, sns::services::kServiceInsecureTransportError},
        {"/fits", true, 0},
        {"/past", false, common::http::ConnectionFailureErrorType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto recorder = run(Url::parse(server_.url(c.path)), "password=secret");
        EXPECT_EQ(recorder->success, c.success);
        const platform::ErrorRef error = request_->connection()->error();
        EXPECT_EQ(error ? error->code() : 0, c.code);
    }
    EXPECT_TRUE(outside.requests().empty());
}

TEST_F(ShareRequestTest, NoCredentialQueryOrBodyIsShown) {
    platform::LogCapture log;
    const std::string url = "http://agent:pw-1234@127.0.0.1:" + std::to_string(server_.port()) + "/echo?token=tk-5678";
    (void)run(Url::parse(url), std::string("password=hunter2"), "POST");
    EXPECT_TRUE(log.contains("Start ShareRequest:\nURL: POST http://127.0.0.1/echo\nparams: 16 bytes")) << log.joined();
    const std::string description = request_->description();
    EXPECT_EQ(description,
              "method: POST\nurl: http://127.0.0.1/echo\nparams: 16 bytes\nresponse: 200 (OK)\ndata: 16 bytes");
    for (const char* secret : {"pw-1234", "tk-5678", "hunter2", "agent"}) {
        EXPECT_FALSE(log.contains(secret)) << secret;
        EXPECT_EQ(description.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
