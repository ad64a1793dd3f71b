// A request told never to be re-sent by itself: a dropped connection fails it after one
// attempt, where a default request reconnects and sends its body again.
#include <gtest/gtest.h>

#include <atomic>

#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestError.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/HttpTestServer.h"

namespace {

using common::http::HttpRequest;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

TEST(HttpRequestResendSwitch, DroppedConnectionResendsOnlyWhenAllowed) {
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "re-send allowed" : "re-send forbidden");
        std::atomic<int> seen{0};
        HttpTestServer server;
        // The body arrives, then the connection closes unanswered, once.
        server.route("/block", [&](const TestRequest& r) {
            if (seen++ == 0) return TestResponse::withFault(TestResponse::Fault::CloseWithoutReply);
            return TestResponse::text("got " + std::to_string(r.body.size()));
        });
        auto r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/block")));
        r->appendPostData(std::string(5000, 'b'));
        r->setShouldResendOnDeadConnection(allowed);
        EXPECT_EQ(tvapp::test::run(r), allowed);
        EXPECT_EQ(seen.load(), allowed ? 2 : 1);
        EXPECT_EQ(r->retryCount(), allowed ? 1 : 0);
        if (!allowed) {
            ASSERT_NE(r->error(), nullptr);
            EXPECT_EQ(r->error()->code(), common::http::ConnectionFailureErrorType);
        }
        // Copies keep the setting.
        EXPECT_EQ(r->copy()->shouldResendOnDeadConnection(), allowed);
    }
}

}  // namespace
