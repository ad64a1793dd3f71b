// The peers' base through the connectors' exchange: routes chosen by method, path and Host
// (the most specific wins), what no route takes, scripted replies in turn with the last
// repeated, and the raw capture of what was sent.
#include "tests/support/providers/LoopbackPeer.h"

#include <gtest/gtest.h>

#include "src/sns/connectorkit/ServiceConnection.h"

namespace {

using sns::services::ServiceConnection;
using sns::services::ServiceExchange;
using tvapp::test::LoopbackPeer;
using tvapp::test::TestResponse;

// Routes overlap on /p, and an empty method or host matches any. In the third row, POST to that
// host matches both the method-only route and the host-only route, and the host-only one answers.
// A fully specified route beats both, and a path no route lists gets 404.
TEST(LoopbackPeerTest, RoutesByMethodPathAndHost) {
    LoopbackPeer peer;
    peer.script("", "", "/p", {TestResponse::text("any")});
    peer.script("POST", "", "/p", {TestResponse::text("post")});
    peer.script("", "renren.localhost", "/p", {TestResponse::text("renren")});
    peer.script("GET", "renren.localhost", "/p", {TestResponse::text("renren get")});
    const struct {
        const char* method;
        const char* host;
        const char* path;
        int status;
        const char* body;
    } cases[] = {
        {"GET", "127.0.0.1", "/p", 200, "any"},
        {"POST", "flickr.localhost", "/p", 200, "post"},
        {"POST", "renren.localhost", "/p", 200, "renren"},
        {"GET", "renren.localhost", "/p?x=1", 200, "renren get"},
        {"GET", "renren.localhost", "/q", 404, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.host + c.path);
        // The call reads method, URL, headers, body and a time-out of 10 seconds.
        const ServiceExchange exchange =
            ServiceConnection::sendSynchronously({c.method, peer.url(c.host, c.path), {}, "", 10});
        EXPECT_EQ(exchange.status, c.status);
        if (c.body) EXPECT_EQ(exchange.body, c.body);
    }
    // Every request is captured, including the one answered with 404.
    ASSERT_EQ(peer.requests().size(), std::size(cases));
    EXPECT_EQ(tvapp::test::peerHostOf(peer.requests()[3]), "renren.localhost");
    // Routing matched on "/p", but the captured target keeps the query.
    EXPECT_EQ(peer.requests()[3].target, "/p?x=1");
}

// The fallback gets any request no route takes. That includes a scripted path sent with the wrong
// method, and the fallback's own status is passed through.
TEST(LoopbackPeerTest, WhatNoRouteTakesGoesToTheFallback) {
    LoopbackPeer peer;
    peer.script("GET", "", "/p", {TestResponse::text("routed")});
    peer.setFallback([](const tvapp::test::TestRequest& r) { return TestResponse::text("else " + r.path(), 203); });
    const struct {
        const char* method;
        const char* path;
        int status;
        const char* body;
    } cases[] = {
        {"GET", "/p", 200, "routed"},
        {"POST", "/p", 203, "else /p"},
        {"GET", "/q", 203, "else /q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        const ServiceExchange exchange =
            ServiceConnection::sendSynchronously({c.method, peer.url("127.0.0.1", c.path), {}, "", 10});
        EXPECT_EQ(exchange.status, c.status);
        EXPECT_EQ(exchange.body, c.body);
    }
}

// The scripted replies are served in order: a 503, a 302 to a custom scheme, a dropped connection,
// then "fine". Once they run out, the last reply keeps repeating.
TEST(LoopbackPeerTest, ScriptedRepliesComeInTurnAndTheLastRepeats) {
    LoopbackPeer peer;
    peer.script("GET", "", "/s",
                {TestResponse::text("busy", 503), LoopbackPeer::redirect("tvapp-test://done#t=1"),
                 LoopbackPeer::reset(), TestResponse::text("fine")});
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        const ServiceExchange exchange =
            ServiceConnection::sendSynchronously({"GET", peer.url("127.0.0.1", "/s"), {}, "", 10});
        seen.push_back(std::to_string(exchange.status) + (exchange.error ? " error" : " " + exchange.body));
    }
    EXPECT_EQ(seen[0], "503 busy");
    // The redirect is not followed, so the status itself is the 302. Only the status is checked.
    EXPECT_EQ(seen[1].substr(0, 3), "302");
    // A reset comes back as an error, whatever status accompanies it. Only the " error" suffix is
    // checked.
    EXPECT_EQ(seen[2].substr(seen[2].size() - 5), "error");
    EXPECT_EQ(seen[3], "200 fine");
    EXPECT_EQ(seen[4], "200 fine");
}

}  // namespace
