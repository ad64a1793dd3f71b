#pragma once
// Recording delegates and helpers shared by the HTTP request tests.
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Object.h"
#include "platform/network/Url.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestDelegate.h"
#include "src/common/http/HttpRequestError.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"

namespace tvapp::test {

// Three loopback servers for the proxy tests: an origin answering "origin" at "/x", an HTTP
// proxy answering "via proxy <target>" to everything, and a SOCKS5 proxy.
struct ProxyServers {
    ProxyServers() : socks(socksOptions()) {
        origin.route("/x", TestResponse::text("origin"));
        httpProxy.setHandler([](const TestRequest& r) { return TestResponse::text("via proxy " + r.target); });
    }
    static HttpTestServer::Options socksOptions() {
        HttpTestServer::Options o;
        o.socks5 = true;
        return o;
    }
    HttpTestServer origin;
    HttpTestServer httpProxy;
    HttpTestServer socks;
};

// Callbacks in the order they arrived, from any thread.
class CallLog {
public:
    void add(std::string entry) {
        std::lock_guard lock(m_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(m_);
        return entries_;
    }
    size_t count(const std::string& entry) const {
        std::lock_guard lock(m_);
        size_t n = 0;
        for (const auto& e : entries_) n += e == entry;
        return n;
    }

private:
    mutable std::mutex m_;
    std::vector<std::string> entries_;
};

// Records start, headers, finish and failure under a name ("delegate", "queue").
class RecordingDelegate : public platform::Object, public common::http::HttpRequestDelegate {
public:
    RecordingDelegate(std::shared_ptr<CallLog> log, std::string name) : log_(std::move(log)), name_(std::move(name)) {}
    void requestStarted(common::http::HttpRequest&) override { log_->add(name_ + ":started"); }
    void requestDidReceiveResponseHeaders(common::http::HttpRequest&, const platform::DictRef&) override {
        log_->add(name_ + ":headers");
    }
    void requestFinished(common::http::HttpRequest&) override { log_->add(name_ + ":finished"); }
    void requestFailed(common::http::HttpRequest&) override { log_->add(name_ + ":failed"); }

private:
    std::shared_ptr<CallLog> log_;
    std::string name_;
};

// Delegate, queue and blocks all recording into one log.
struct Recorder {
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>(log, "delegate");
    std::shared_ptr<RecordingDelegate> queue = std::make_shared<RecordingDelegate>(log, "queue");

    void attach(common::http::HttpRequest& r) const {
        r.setDelegate(delegate);
        r.setQueue(queue);
        auto l = log;
        r.setStartedBlock([l] { l->add("block:started"); });
        r.setHeadersReceivedBlock([l](const platform::DictRef&) { l->add("block:headers"); });
        r.setCompletionBlock([l] { l->add("block:finished"); });
        r.setFailedBlock([l] { l->add("block:failed"); });
    }
    bool ended() const { return log->count("block:finished") + log->count("block:failed") > 0; }
};

inline platform::net::Url url(const std::string& text) { return *platform::net::Url::parse(text); }

// Runs a request on the network thread, where connections are shared, to its end; true when it
// finished (not failed). A request that may wait out longer limits of its own (a time-out, a
// proxy script's deadline) is waited for longer than they add up to.
inline bool run(const common::http::HttpRequestRef& r, double waitSeconds = kEventWaitSeconds) {
    Recorder rec;
    rec.attach(*r);
    r->startAsynchronous();
    EXPECT_TRUE(pumpUntil([&] { return rec.ended() && r->isFinished(); }, waitSeconds));
    pumpPending();
    const bool finished = rec.log->count("block:finished") == 1;
    // Callers expect failures too; the reason is printed so that an unexpected one says why.
    if (!finished && r->error()) std::cerr << "request failed: " << r->error()->localizedDescription() << "\n";
    return finished;
}

// A request through a proxy that always answers 407 (Basic) and that may present the
// credentials dialog, where nothing can show it: it fails with code 3 after one proxy request,
// never waiting for an answer.
inline void expectProxyChallengeFailsAtOnce() {
    HttpTestServer proxy;
    proxy.setHandler([](const TestRequest&) {
        return TestResponse::text("who?", 407).header("Proxy-Authenticate", "Basic realm=\"gate\"");
    });
    auto r = common::http::HttpRequest::requestWithURL(url("http://127.0.0.1:9/x"));
    r->setProxyHost("127.0.0.1");
    r->setProxyPort(proxy.port());
    ASSERT_TRUE(r->shouldPresentProxyAuthenticationDialog());
    EXPECT_FALSE(run(r));
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code(), common::http::AuthenticationErrorType);
    EXPECT_EQ(proxy.requestCount(), 1u);
}

}  // namespace tvapp::test
