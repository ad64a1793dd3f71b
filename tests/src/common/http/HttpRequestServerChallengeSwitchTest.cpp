// A request that carries its own authorization is told not to answer server challenges: a 401
// ends it like any reply, with status and body, and its Basic credentials are not remembered
// as having worked. A default request still treats the 401 as a challenge.
#include <gtest/gtest.h>

#include "src/common/http/HttpCredentials.h"
#include "src/common/http/HttpRequest.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/HttpTestServer.h"

namespace {

using common::http::HttpRequest;
using tvapp::test::HttpTestServer;
using tvapp::test::TestResponse;

TEST(HttpRequestServerChallengeSwitch, A401EndsTheRequestOnlyWhenChallengesAreNotAnswered) {
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "challenges answered" : "challenges passed through");
        HttpRequest::sessionCredentialsStore().clear();
        HttpTestServer server;
        server.route(
            "/signed",
            TestResponse::text("signature does not match", 401).header("WWW-Authenticate", "Basic realm=\"api\""));
        auto r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/signed")));
        r->setUsername("user");
        r->setPassword(platform::Secret("wrong"));
        r->setAuthenticationScheme("Basic");  // sent before any challenge
        r->setShouldAnswerServerChallenges(answered);

        EXPECT_EQ(tvapp::test::run(r), !answered);
        if (!answered) {
            EXPECT_EQ(r->responseStatusCode(), 401);
            EXPECT_EQ(r->responseString(), "signature does not match");
            ASSERT_EQ(server.requestCount(), 1u);
            EXPECT_TRUE(server.requests()[0].header("Authorization"));
            EXPECT_TRUE(HttpRequest::sessionCredentialsStore().records().empty());
        }
        // Copies keep the setting.
        EXPECT_EQ(r->copy()->shouldAnswerServerChallenges(), answered);
    }
    HttpRequest::sessionCredentialsStore().clear();
}

}  // namespace
