/*
 * Gives tests one loopback HTTP server that can stand in for several hosts of an outside service.
 * Routes are keyed by method, Host name and path, and all of them run through one handler
 * installed on the server, answer, which picks the route naming most of the request. When no route
 * matches, the fallback answers. routes_ and fallback_ are read and changed under lock_, so tests
 * may add routes while requests are being served. The static helpers build replies carrying the
 * server's faults: no reply, slow drip, or reset after headers.
 */
#include "tests/support/providers/LoopbackPeer.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace tvapp::test {

namespace {

// Without TLS the server keeps its default options; with it, the certificate is signed by the test
// CA.
HttpTestServer::Options loopbackPeerOptions(bool tls) {
    HttpTestServer::Options options;
    if (tls) options.tls = HttpTestServer::Tls::CaSigned;
    return options;
}

}  // namespace

std::string peerHostOf(const TestRequest& request) {
    std::string host = request.header("Host").value_or("");
    // Drops the port after the last colon, so "Api.Example.localhost:8443" becomes
    // "Api.Example.localhost" before lower-casing. With no colon, rfind gives npos and the whole
    // name stays. A bracketed IPv6 host keeps its brackets and port.
    if (!host.empty() && host.front() != '[') host = host.substr(0, host.rfind(':'));
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host;
}

LoopbackPeer::LoopbackPeer(bool tls) : server_(loopbackPeerOptions(tls)) {
    // Every request reaches answer, so routes added after construction take effect at once.
    server_.setHandler([this](const TestRequest& request) { return answer(request); });
}

std::string LoopbackPeer::url(std::string_view host, std::string_view pathAndQuery) const {
    const std::string base = server_.baseUrl();
    return base.substr(0, base.find("//") + 2) + std::string(host) + ":" + std::to_string(server_.port()) +
           std::string(pathAndQuery);
}

void LoopbackPeer::script(std::string method, std::string host, std::string path, std::vector<TestResponse> replies) {
    // The queue and its mutex are shared by every copy of the handler, so all requests on this
    // route consume one script.
    auto queue = std::make_shared<std::deque<TestResponse>>(replies.begin(), replies.end());
    auto queueLock = std::make_shared<platform::Mutex>();
    handle(std::move(method), std::move(host), std::move(path), [queue, queueLock](const TestRequest&) {
        const platform::MutexLock lock(*queueLock);
        if (queue->empty()) return TestResponse::text("no reply scripted", 500);
        TestResponse reply = queue->front();
        // The last reply is never popped, so it repeats: replies A, B answer A, B, B, B and so on.
        // An empty script answers 500.
        if (queue->size() > 1) queue->pop_front();
        return reply;
    });
}

void LoopbackPeer::handle(std::string method, std::string host, std::string path, HttpTestServer::Handler handler) {
    const platform::MutexLock lock(lock_);
    // Removing a route with the same method, host and path first makes a later script or handler
    // replace the earlier one instead of shadowing it.
    std::erase_if(routes_, [&](const Route& r) { return r.method == method && r.host == host && r.path == path; });
    routes_.push_back({std::move(method), std::move(host), std::move(path), std::move(handler)});
}

void LoopbackPeer::setFallback(HttpTestServer::Handler handler) {
    const platform::MutexLock lock(lock_);
    fallback_ = std::move(handler);
}

TestResponse LoopbackPeer::answer(const TestRequest& request) {
    const std::string host = peerHostOf(request);
    const std::string path = request.path();
    HttpTestServer::Handler chosen;
    {
        const platform::MutexLock lock(lock_);
        chosen = fallback_;
        int best = -1;
        for (const Route& r : routes_) {
            // The path must match exactly, while an empty method or host matches any request.
            if (r.path != path || !(r.method.empty() || r.method == request.method) ||
                !(r.host.empty() || r.host == host))
                continue;
            // Host counts 2 and method 1, so a host-only route (2) beats a method-only route (1).
            // Best starts at -1, so any matching route beats the fallback.
            const int naming = (r.host.empty() ? 0 : 2) + (r.method.empty() ? 0 : 1);
            if (naming > best) {
                best = naming;
                chosen = r.handler;
            }
        }
    }
    // Chosen is a copy, so the handler below runs after lock_ is released.
    if (!chosen) return TestResponse::text("no route for " + request.method + " " + host + path, 404);
    return chosen(request);
}

TestResponse LoopbackPeer::redirect(std::string location, int status) {
    // The body is empty; the status defaults to 302 in the declaration.
    return TestResponse::text("", status).header("Location", std::move(location));
}

TestResponse LoopbackPeer::stall() { return TestResponse::withFault(TestResponse::Fault::NoReply); }

TestResponse LoopbackPeer::slow(std::string body, int delayMs) {
    TestResponse reply = TestResponse::text(std::move(body));
    reply.fault = TestResponse::Fault::SlowDrip;
    reply.dripDelayMs = delayMs;
    return reply;
}

TestResponse LoopbackPeer::reset() { return TestResponse::withFault(TestResponse::Fault::ResetAfterHeaders); }

}  // namespace tvapp::test
