#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 (ephemeral port) for network tests: routes or a
// handler answer each request; keep-alive, "Connection: close", chunked and gzip bodies; TLS
// with certificates made at test time; an accept counter and a log of every request as
// received; faults on demand. It can also act as an HTTP proxy (CONNECT tunnels) or a SOCKS5
// proxy towards other loopback servers. Each connection has its own thread; the destructor
// closes everything and joins them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tvapp::test {

struct TestRequest {
    std::string method;
    std::string target;                                        // as on the request line (absolute form through a proxy)
    std::string version;                                       // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    std::string body;                                          // body bytes (chunk framing removed, nothing decoded)
    int connection = 0;                                        // 1-based number of the connection on this server
    int indexOnConnection = 0;                                 // 1 for the first request on its connection

    // Case-insensitive look-up of the first field with that name.
    std::optional<std::string> header(std::string_view name) const;
    // The target's path without query ("/a/b" also for "http://host:1/a/b?x").
    std::string path() const;
    std::string query() const;
};

struct TestResponse {
    int status = 200;
    std::string reason;  // empty: the usual phrase for the status
    std::string version = "HTTP/1.1";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    bool chunked = false;
    size_t chunkSize = 4096;
    bool gzip = false;             // compress the body and add "Content-Encoding: gzip"
    bool close = false;            // add "Connection: close" and close after the response
    bool noContentLength = false;  // no length at all: the body ends when the connection closes

    enum class Fault {
        None,
        CloseWithoutReply,  // close right after reading the request
        NoReply,            // keep the connection open and answer nothing
        ResetAfterHeaders,  // send the head, then reset the connection
        TruncateBody,       // full Content-Length, only `truncateAt` body bytes, then close
        SlowDrip,           // the body in `dripBytes` pieces, `dripDelayMs` apart
    };
    Fault fault = Fault::None;
    size_t truncateAt = 0;
    std::optional<uint64_t> contentLength;  // a Content-Length other than the body's (then close)
    size_t dripBytes = 1;
    int dripDelayMs = 5;
    // Hostile replies: when set, these bytes go out as they are in place of the status line and
    // header fields (the blank line after them included), then the body, then the connection
    // closes.
    std::optional<std::string> rawHead;

    static TestResponse text(std::string body, int status = 200, std::string contentType = "text/plain");
    static TestResponse withFault(Fault fault);
    TestResponse& header(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

class HttpTestServer {
public:
    enum class Tls { None, CaSigned, SelfSigned, Expired };
    using Handler = std::function<TestResponse(const TestRequest&)>;
    struct Options {
        Tls tls = Tls::None;
        bool requireClientCertificate = false;  // TLS: a certificate signed by the test CA
        int closeAfterRequests = 0;             // close each connection silently after N requests
        bool connectProxy = false;              // answer CONNECT by tunnelling to 127.0.0.1
        std::string proxyAuthorization{};       // CONNECT needs this "Proxy-Authorization" value
        // When set, asked first about each CONNECT (in place of `proxyAuthorization`): a 2xx
        // answer opens the tunnel, any other goes back as the reply.
        Handler connectGate{};
        bool socks5 = false;  // the listener speaks SOCKS5 instead of HTTP
    };

    HttpTestServer();
    explicit HttpTestServer(Options options);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" ("https://..." with TLS).
    std::string baseUrl() const;
    std::string url(std::string_view pathAndQuery) const;

    // Answers for a path (without query), any method. Later routes for a path replace earlier.
    // Handlers run on the server's threads until the server is destroyed, so whatever they
    // capture by reference is declared before the server (a late retry otherwise finds it gone).
    void route(const std::string& path, TestResponse response);
    void route(const std::string& path, Handler handler);
    // Answers every request no route takes (default: 404).
    void setHandler(Handler handler);

    int acceptCount() const { return accepts_.load(); }
    std::vector<TestRequest> requests() const;
    size_t requestCount() const;
    // Waits (real time) until at least `n` requests were logged.
    bool waitForRequests(size_t n, double timeoutSeconds = 10.0) const;
    void clearLog();

    // Stops accepting, closes every connection and joins the threads (the destructor does it).
    void stop();

    // A loopback port with nothing listening (connections are refused).
    static int closedPort();

    struct Connection;

private:
    void acceptLoop();
    void serve(std::shared_ptr<Connection> c);
    // Requests on one connection in turn, until one is answered without keep-alive or fails.
    void serveHttp(Connection& c);
    void logRequest(const TestRequest& r);
    // Each answers one request; true when the connection takes another.
    bool serveConnect(Connection& c, const TestRequest& r);
    bool respond(Connection& c, const TestRequest& r, int index);
    // The body as the response's fault says: false when the connection ends with it.
    bool writeBody(Connection& c, const TestResponse& resp, std::string_view body);
    // Reads and drops everything until the peer closes or the server stops.
    void drain(Connection& c);
    void serveSocks(Connection& c);
    void tunnel(Connection& c, const std::string& host, int port);
    TestResponse answer(const TestRequest& r);
    bool sleepInterruptible(int ms);

    Options options_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    int port_ = 0;
    void* sslCtx_ = nullptr;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepts_{0};

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::thread> threads_;
    std::set<int> liveFds_;
    std::vector<TestRequest> log_;
    std::map<std::string, Handler> routes_;
    Handler fallback_;
};

// The text with '&', '<', '>' and '"' written as entities, for markup a test server answers.
std::string markupEscape(std::string_view text);

}  // namespace tvapp::test
