#pragma once
// The base of every outside service's stand-in: a loopback server (TLS with the test CA when
// asked) whose routes are chosen by method, path and Host, so one peer can be several hosts
// of a service ("api.<name>.localhost" and the like reach it through libcurl's loopback rule).
// A route answers from a script: the replies in turn, the last one repeated. Every request is
// kept raw; the secrets a peer hands out come from its canaries, so a test can prove its log
// shows none of them. Peers are written from the services' public descriptions and use only
// the server core, never the code under test.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "tests/support/SecretCanaries.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tvapp::test {

class LoopbackPeer {
public:
    explicit LoopbackPeer(bool tls = false);
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    // "scheme://host:port" + pathAndQuery; the host is one of kTlsPeerHostNames or "127.0.0.1".
    std::string url(std::string_view host, std::string_view pathAndQuery) const;

    // Replies for `method` ("" any) and `path` on `host` ("" any), given in turn, the last one
    // repeated. A later script for the same key replaces the earlier one; a request takes the
    // route that names most of it (host, then method).
    void script(std::string method, std::string host, std::string path, std::vector<TestResponse> replies);
    void handle(std::string method, std::string host, std::string path, HttpTestServer::Handler handler);
    // Answers what no route takes (404 naming the request unless set).
    void setFallback(HttpTestServer::Handler handler);

    std::vector<TestRequest> requests() const { return server_.requests(); }
    HttpTestServer& server() { return server_; }
    const HttpTestServer& server() const { return server_; }
    SecretCanaries& canaries() { return canaries_; }

    // Scripted replies.
    static TestResponse redirect(std::string location, int status = 302);
    static TestResponse stall();
    static TestResponse slow(std::string body, int delayMs = 20);
    static TestResponse reset();

private:
    struct Route {
        std::string method, host, path;
        HttpTestServer::Handler handler;
    };
    TestResponse answer(const TestRequest& request);

    HttpTestServer server_;
    SecretCanaries canaries_;
    mutable platform::Mutex lock_;
    std::vector<Route> routes_ GUARDED_BY(lock_);
    HttpTestServer::Handler fallback_ GUARDED_BY(lock_);
};

// The Host header's name without its port, in lower case.
std::string peerHostOf(const TestRequest& request);

}  // namespace tvapp::test
