/*
 * Runs a loopback HTTP/1.x test server, which can also act as a TLS server, a CONNECT proxy or a
 * SOCKS5 proxy, and records every request it parses. The constructor binds an ephemeral port and
 * starts an accept thread, which gives each connection its own thread running serve(). serve()
 * does the optional TLS handshake, then either serveHttp() or serveSocks(). serveHttp() loops over
 * readRequest(), logRequest() and respond(), or serveConnect() for CONNECT, and respond() can
 * inject planned faults. Routes, the fallback handler, the request log, live descriptors and
 * thread handles are shared under mutex_. stop() uses the wake pipe and socket shutdowns to
 * unblock and join every thread.
 */
#include "tools/httpserver/HttpTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tools/httpserver/TlsTestCerts.h"

namespace tvapp::test {

namespace {

// ASCII-only lowering, used for case-insensitive header names and for Connection and
// Transfer-Encoding values.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Used only when the response has no custom reason; any status not listed gets the generic word
// "Status".
const char* reasonFor(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 407: return "Proxy Authentication Required";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        default: return "Status";
    }
}

// Window bits 15 + 16 make zlib write a gzip wrapper rather than raw zlib. The output is sized
// from deflateBound plus slack so that one Z_FINISH call can compress the whole input, and then it
// is shrunk to total_out.
std::string gzipBytes(const std::string& in) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&z, static_cast<uLong>(in.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Exact string match, so tunnels go only to these two spellings; any other name or address is
// refused by the callers.
bool isLoopbackHost(const std::string& host) { return host == "127.0.0.1" || host == "localhost"; }

int connectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Linear, case-insensitive search in which the first matching field wins; returns nothing when the
// name is absent.
std::optional<std::string> TestRequest::header(std::string_view name) const {
    std::string n = lower(name);
    for (const auto& [k, v] : headers)
        if (lower(k) == n) return v;
    return std::nullopt;
}

std::string TestRequest::path() const {
    std::string t = target;
    size_t scheme = t.find("://");
    if (scheme != std::string::npos) {
        size_t slash = t.find('/', scheme + 3);
        t = slash == std::string::npos ? "/" : t.substr(slash);
    }
    return t.substr(0, t.find('?'));
}

// Everything after the first '?' of the raw target, so absolute-form targets work too; empty when
// there is no '?'.
std::string TestRequest::query() const {
    size_t q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

// Sets only Content-Type; the framing headers are added later by responseHead().
TestResponse TestResponse::text(std::string body, int status, std::string contentType) {
    TestResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::move(contentType));
    return r;
}

// Escapes & < > and double quote; a single quote passes through. For example, "a<b" becomes
// "a&lt;b".
std::string markupEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The body is longer than truncateAt, so a TruncateBody reply sends only its first 5 bytes,
// "fault".
TestResponse TestResponse::withFault(Fault fault) {
    TestResponse r = text("fault body: this text is longer than what a truncated reply sends");
    r.fault = fault;
    r.truncateAt = 5;
    return r;
}

// Per-connection state. buf holds bytes read but not yet parsed, so pipelined requests and bytes
// sent ahead of a tunnel carry over between calls.
struct HttpTestServer::Connection {
    int fd = -1;
    SSL* ssl = nullptr;
    int number = 0;
    std::string buf;

    // Returns a byte count above 0, 0 on orderly end (a TLS close_notify counts as one), or -1 on
    // error; plain reads are retried on EINTR.
    long readSome(char* p, size_t n) {
        if (ssl) {
            int r = SSL_read(ssl, p, static_cast<int>(n));
            return r > 0 ? r : (SSL_get_error(ssl, r) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
        }
        ssize_t r;
        do r = ::recv(fd, p, n, 0);
        while (r < 0 && errno == EINTR);
        return static_cast<long>(r);
    }
    // Loops over partial writes. MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. Returns
    // false on the first failed or zero-length write.
    bool writeAll(std::string_view data) {
        while (!data.empty()) {
            long w;
            if (ssl) {
                int r = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
                w = r > 0 ? r : -1;
            } else {
                ssize_t r;
                do r = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
                while (r < 0 && errno == EINTR);
                w = static_cast<long>(r);
            }
            if (w <= 0) return false;
            data.remove_prefix(static_cast<size_t>(w));
        }
        return true;
    }
    // Reads until `buf` holds at least `n` bytes.
    bool fill(size_t n) {
        // Stops with false if the peer closes before n bytes arrive; bytes beyond n stay in buf
        // for the next parse.
        char tmp[65536];
        while (buf.size() < n) {
            long r = readSome(tmp, sizeof tmp);
            if (r <= 0) return false;
            buf.append(tmp, static_cast<size_t>(r));
        }
        return true;
    }
    // Reads until `buf` contains `marker` at or after `from`; its position or npos.
    size_t fillUntil(std::string_view marker, size_t from = 0) {
        char tmp[65536];
        for (;;) {
            size_t p = buf.find(marker, from);
            if (p != std::string::npos) return p;
            // Gives up once more than 1 MiB is buffered without the marker and returns npos, the
            // same result as a closed connection.
            if (buf.size() > 1024 * 1024) return std::string::npos;
            long r = readSome(tmp, sizeof tmp);
            if (r <= 0) return std::string::npos;
            buf.append(tmp, static_cast<size_t>(r));
        }
    }
};

// Delegates with default-constructed Options.
HttpTestServer::HttpTestServer() : HttpTestServer(Options{}) {}

// SIGPIPE is ignored process-wide, and the wake pipe exists before any thread can poll it.
HttpTestServer::HttpTestServer(Options options) : options_(std::move(options)) {
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The zeroed port asks the kernel for a free ephemeral port, which getsockname then reads back
    // into port_.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 64) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t len = sizeof a;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);

    // Expired and SelfSigned choose their own key pairs; any other TLS mode uses the shared server
    // pair.
    if (options_.tls != Tls::None) {
        const auto& certs = TlsTestCerts::shared();
        const TlsKeyPair& pair = options_.tls == Tls::SelfSigned ? certs.selfSigned
                                 : options_.tls == Tls::Expired  ? certs.expired
                                                                 : certs.server;
        // Certificate and key are parsed from in-memory PEM; the context keeps its own references,
        // so the local ones are freed straight away.
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        BIO* cb = BIO_new_mem_buf(pair.certPem.data(), static_cast<int>(pair.certPem.size()));
        X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
        BIO_free(cb);
        BIO* kb = BIO_new_mem_buf(pair.keyPem.data(), static_cast<int>(pair.keyPem.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
        BIO_free(kb);
        SSL_CTX_use_certificate(ctx, cert);
        SSL_CTX_use_PrivateKey(ctx, key);
        X509_free(cert);
        EVP_PKEY_free(key);
        // Peers must present a certificate that chains to the shared test CA, or the handshake
        // fails.
        if (options_.requireClientCertificate) {
            BIO* ab = BIO_new_mem_buf(certs.ca.certPem.data(), static_cast<int>(certs.ca.certPem.size()));
            X509* ca = PEM_read_bio_X509(ab, nullptr, nullptr, nullptr);
            BIO_free(ab);
            X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), ca);
            X509_free(ca);
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
            // TLS 1.2, so a refused client is refused inside the handshake (TLS 1.3 refuses
            // after the client already thinks it is connected, which races with its request).
            SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
        }
        sslCtx_ = ctx;
    }
    // Started last: serve threads read sslCtx_ and options_ without the lock, so both must be
    // final before any connection is accepted.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// stop() can run twice; the second call finds nothing left to do.
HttpTestServer::~HttpTestServer() { stop(); }

std::string HttpTestServer::baseUrl() const {
    return std::string(options_.tls != Tls::None ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string HttpTestServer::url(std::string_view pathAndQuery) const { return baseUrl() + std::string(pathAndQuery); }

// The response is copied into the lambda, and each request gets its own copy of it.
void HttpTestServer::route(const std::string& path, TestResponse response) {
    route(path, [response](const TestRequest&) { return response; });
}

// Matched exactly against TestRequest::path(), which has no query; a second route for the same
// path replaces the first.
void HttpTestServer::route(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(handler);
}

// Used by answer() when no route matches the path.
void HttpTestServer::setHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    fallback_ = std::move(handler);
}

// Returns a snapshot copy; later requests do not change it.
std::vector<TestRequest> HttpTestServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

size_t HttpTestServer::requestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_.size();
}

// Woken by logRequest() and by serveSocks(). Returns false if fewer than n requests are logged
// since the last clearLog() when the timeout ends.
bool HttpTestServer::waitForRequests(size_t n, double timeoutSeconds) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return log_.size() >= n; });
}

// Wakes no waiters, so a pending waitForRequests() keeps waiting for the new count.
void HttpTestServer::clearLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

// Binds an ephemeral port, reads its number, then closes it, so a connect to that port normally
// gets refused.
int HttpTestServer::closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Only the first call writes to the wake pipe. The accept thread is joined before threads_ is read
// so no new connection thread can be added. shutdown() breaks blocked reads in the serve threads,
// and those threads are joined outside the lock because each one takes mutex_ as it exits.
void HttpTestServer::stop() {
    if (!stopping_.exchange(true)) {
        char x = 'x';
        (void)!::write(wakePipe_[1], &x, 1);
    }
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : liveFds_) ::shutdown(fd, SHUT_RDWR);
        threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    if (sslCtx_) SSL_CTX_free(static_cast<SSL_CTX*>(sslCtx_));
    sslCtx_ = nullptr;
    for (int& fd : wakePipe_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

// True when the wake pipe became readable before ms passed. The pipe is never drained, so after
// stop() every call returns at once.
bool HttpTestServer::sleepInterruptible(int ms) {
    pollfd p{wakePipe_[0], POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

// number counts accepted connections from 1 and becomes TestRequest::connection. The TLS handshake
// happens later in the serve thread, so a slow client does not hold up accepting.
void HttpTestServer::acceptLoop() {
    int number = 0;
    for (;;) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake pipe or the stopping flag ends the loop even when a connection is waiting.
        if (p[1].revents || stopping_) return;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ++accepts_;
        auto c = std::make_shared<Connection>();
        c->fd = fd;
        c->number = ++number;
        // The descriptor is registered before the thread starts so that stop() can shut it down.
        // Thread handles stay in threads_ until stop().
        std::lock_guard<std::mutex> lock(mutex_);
        liveFds_.insert(fd);
        threads_.emplace_back([this, c] { serve(c); });
    }
}

// A failed handshake closes the socket without logging any request. Exceptions, including
// resetConnection(), mark a reset so no close_notify is sent. The descriptor leaves liveFds_ under
// the lock before it closes, so stop() never shuts down a reused number.
void HttpTestServer::serve(std::shared_ptr<Connection> c) {
    bool reset = false;
    if (sslCtx_) {
        c->ssl = SSL_new(static_cast<SSL_CTX*>(sslCtx_));
        SSL_set_fd(c->ssl, c->fd);
        if (SSL_accept(c->ssl) <= 0) {
            SSL_free(c->ssl);
            c->ssl = nullptr;
            ERR_clear_error();
            std::lock_guard<std::mutex> lock(mutex_);
            liveFds_.erase(c->fd);
            ::close(c->fd);
            return;
        }
    }
    try {
        if (options_.socks5) serveSocks(*c);
        else serveHttp(*c);
    } catch (const std::exception&) {
        reset = true;
    }
    if (c->ssl) {
        if (c->fd >= 0 && !reset) SSL_shutdown(c->ssl);
        SSL_free(c->ssl);
        ERR_clear_error();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (c->fd >= 0) {
        liveFds_.erase(c->fd);
        ::close(c->fd);
    }
}

// The handler is copied under the lock and called outside it, so handlers may call route() or
// requests(). With no route and no fallback the reply is 404 "not found"; a throwing handler gives
// a 500 carrying the exception text.
TestResponse HttpTestServer::answer(const TestRequest& r) {
    Handler h;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = routes_.find(r.path());
        if (it != routes_.end()) h = it->second;
        else h = fallback_;
    }
    if (!h) return TestResponse::text("not found", 404);
    try {
        return h(r);
    } catch (const std::exception& e) {
        return TestResponse::text(std::string("handler failed: ") + e.what(), 500);
    }
}

namespace {

using Connection = HttpTestServer::Connection;
using Fault = TestResponse::Fault;

// "METHOD target VERSION"; false when the line has fewer than three parts.
bool parseRequestLine(const std::string& line, TestRequest& r) {
    // Splits on the first and last space, so a target containing spaces stays whole: "GET /a b
    // HTTP/1.1" gives the target "/a b".
    size_t s1 = line.find(' '), s2 = line.rfind(' ');
    if (s1 == std::string::npos || s2 == s1) return false;
    r.method = line.substr(0, s1);
    r.target = line.substr(s1 + 1, s2 - s1 - 1);
    r.version = line.substr(s2 + 1);
    return true;
}

// The "Name: value" lines of the head from `pos` on; lines without a colon are passed over.
void parseHeaderFields(const std::string& head, size_t pos, TestRequest& r) {
    // Keeps field order, duplicates and the name as sent. Only leading spaces of the value are
    // removed.
    while (pos < head.size()) {
        size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string v = line.substr(colon + 1);
            while (!v.empty() && v.front() == ' ') v.erase(0, 1);
            r.headers.emplace_back(line.substr(0, colon), v);
        }
        pos = e + 2;
    }
}

// The request line and header fields up to the blank line; false when the connection ends first
// or the request line is malformed.
bool readHead(Connection& c, TestRequest& r) {
    // The head and its blank line are removed from buf, so any body bytes already read stay at its
    // front.
    size_t end = c.fillUntil("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::string head = c.buf.substr(0, end);
    c.buf.erase(0, end + 4);
    size_t lineEnd = head.find("\r\n");
    if (!parseRequestLine(head.substr(0, lineEnd), r)) return false;
    parseHeaderFields(head, lineEnd == std::string::npos ? head.size() : lineEnd + 2, r);
    return true;
}

// The chunks' bytes up to the zero chunk, its trailer fields read and dropped.
bool readChunkedBody(Connection& c, std::string& body) {
    for (;;) {
        size_t le = c.fillUntil("\r\n");
        if (le == std::string::npos) return false;
        // strtoul stops at a ';' extension; an unreadable size parses as 0 and ends the body. The
        // CRLF after each chunk's data is read and discarded without a check.
        size_t size = std::strtoul(c.buf.substr(0, le).c_str(), nullptr, 16);
        c.buf.erase(0, le + 2);
        if (size == 0) break;
        if (!c.fill(size + 2)) return false;
        body.append(c.buf, 0, size);
        c.buf.erase(0, size + 2);
    }
    // Trailer lines are consumed until the empty line, where the CRLF sits at position 0.
    for (;;) {
        size_t te = c.fillUntil("\r\n");
        if (te == std::string::npos) return false;
        c.buf.erase(0, te + 2);
        if (te == 0) return true;
    }
}

// The body the head announces (chunked, or by Content-Length; none otherwise).
bool readBody(Connection& c, TestRequest& r) {
    // Chunked wins over Content-Length. Without either header the body is empty, and an unreadable
    // length parses as 0.
    auto te = r.header("Transfer-Encoding");
    if (te && lower(*te).find("chunked") != std::string::npos) return readChunkedBody(c, r.body);
    if (auto cl = r.header("Content-Length")) {
        size_t n = std::strtoull(cl->c_str(), nullptr, 10);
        if (!c.fill(n)) return false;
        r.body = c.buf.substr(0, n);
        c.buf.erase(0, n);
    }
    return true;
}

// The next request on the connection, or nothing when it ends or is malformed.
std::optional<TestRequest> readRequest(Connection& c, int index) {
    // index counts requests on this connection from 1.
    TestRequest r;
    r.connection = c.number;
    r.indexOnConnection = index;
    if (!readHead(c, r) || !readBody(c, r)) return std::nullopt;
    return r;
}

// These statuses never carry a body, so responseHead() gives them no framing header and respond()
// sends no body.
bool statusWithoutBody(int status) { return status == 204 || status == 304 || (status >= 100 && status < 200); }

// Whether the connection stays open after this response: the response frames its body, asks no
// close and plans no fault, and the client neither asks a close nor speaks plain HTTP/1.0.
bool keepsAlive(const TestRequest& r, const TestResponse& resp) {
    const std::string connection = lower(r.header("Connection").value_or(""));
    const bool clientClose = connection == "close";
    const bool http10 = r.version == "HTTP/1.0" && connection != "keep-alive";
    return !resp.close && !clientClose && !http10 && !resp.noContentLength && !resp.contentLength &&
           resp.fault == Fault::None;
}

// The status line and header fields, with the body's framing and the connection's fate.
std::string responseHead(const TestRequest& r, const TestResponse& resp, size_t bodySize, bool keep) {
    std::string out = resp.version + " " + std::to_string(resp.status) + " " +
                      (resp.reason.empty() ? reasonFor(resp.status) : resp.reason) + "\r\n";
    for (const auto& [k, v] : resp.headers) out.append(k).append(": ").append(v).append("\r\n");
    if (resp.gzip) out += "Content-Encoding: gzip\r\n";
    if (!statusWithoutBody(resp.status)) {
        if (resp.chunked) out += "Transfer-Encoding: chunked\r\n";
        else if (resp.contentLength) out += "Content-Length: " + std::to_string(*resp.contentLength) + "\r\n";
        else if (!resp.noContentLength) out += "Content-Length: " + std::to_string(bodySize) + "\r\n";
    }
    // Faulty or oddly framed replies close without announcing it; an HTTP/1.0 client that stays
    // open is told keep-alive.
    if (!keep && resp.fault == Fault::None && !resp.noContentLength && !resp.contentLength)
        out += "Connection: close\r\n";
    else if (keep && r.version == "HTTP/1.0") out += "Connection: keep-alive\r\n";
    return out + "\r\n";
}

// A chunkSize of 0 means 4096. For example, 10000 bytes go out as chunks of sizes 1000, 1000 and
// 710 in hex, then the zero chunk; an empty body sends only the terminator.
bool writeChunked(Connection& c, std::string_view body, size_t chunkSize) {
    const size_t step = chunkSize ? chunkSize : 4096;
    for (size_t i = 0; i < body.size(); i += step) {
        size_t n = std::min(step, body.size() - i);
        char hex[32];
        std::snprintf(hex, sizeof hex, "%zx\r\n", n);
        if (!c.writeAll(hex) || !c.writeAll(body.substr(i, n)) || !c.writeAll("\r\n")) return false;
    }
    return c.writeAll("0\r\n\r\n");
}

// Resets the connection (RST, not FIN): the throw leaves serve() without a TLS close.
[[noreturn]] void resetConnection(Connection& c) {
    // A zero linger time makes close() send RST. The exception is caught in serve(), which then
    // skips SSL_shutdown.
    linger l{1, 0};
    setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    throw std::runtime_error("reset");
}

}  // namespace

// Each request is logged before it is answered, so waitForRequests() may return before the reply
// is written. CONNECT is treated as a proxy request only when connectProxy is set.
void HttpTestServer::serveHttp(Connection& c) {
    for (int index = 1;; ++index) {
        std::optional<TestRequest> r = readRequest(c, index);
        if (!r) return;
        logRequest(*r);
        const bool goesOn =
            r->method == "CONNECT" && options_.connectProxy ? serveConnect(c, *r) : respond(c, *r, index);
        if (!goesOn) return;
    }
}

void HttpTestServer::logRequest(const TestRequest& r) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(r);
    }
    changed_.notify_all();
}

// A non-2xx gate reply is sent as a normal response and the connection may carry on; a 2xx reply
// falls through to the tunnel. Without a gate, a wrong or missing Proxy-Authorization gets a 407
// and the connection stays open, so the client can retry on it.
bool HttpTestServer::serveConnect(Connection& c, const TestRequest& r) {
    if (options_.connectGate) {
        const TestResponse gate = options_.connectGate(r);
        if (gate.status / 100 != 2) {
            const bool keep = keepsAlive(r, gate);
            return c.writeAll(responseHead(r, gate, gate.body.size(), keep)) && c.writeAll(gate.body) && keep;
        }
    } else if (!options_.proxyAuthorization.empty() && r.header("Proxy-Authorization") != options_.proxyAuthorization) {
        c.writeAll(
            "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
            "Content-Length: 0\r\n\r\n");
        return true;
    }
    // rfind splits "localhost:8080" into the host "localhost" and port 8080. A target without a
    // colon gives port 0 and a 403.
    size_t colon = r.target.rfind(':');
    std::string host = r.target.substr(0, colon);
    int port = colon == std::string::npos ? 0 : std::atoi(r.target.c_str() + colon + 1);
    if (!isLoopbackHost(host) || port <= 0) {
        c.writeAll("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    // After the tunnel ends, the connection is finished, so serveHttp() stops.
    tunnel(c, host, port);
    return false;
}

// The steps run in this order: close at once, read until the peer leaves, a raw head, then normal
// framing. gzip runs before the head so Content-Length counts the compressed bytes. With
// closeAfterRequests set to 2, the second reply carries no close header, but the connection still
// ends after it.
bool HttpTestServer::respond(Connection& c, const TestRequest& r, int index) {
    TestResponse resp = answer(r);
    if (resp.fault == Fault::CloseWithoutReply) return false;
    if (resp.fault == Fault::NoReply) {
        drain(c);
        return false;
    }
    if (resp.rawHead) {
        if (c.writeAll(*resp.rawHead)) c.writeAll(resp.body);
        return false;
    }
    const std::string body = resp.gzip ? gzipBytes(resp.body) : resp.body;
    const bool keep = keepsAlive(r, resp);
    if (!c.writeAll(responseHead(r, resp, body.size(), keep))) return false;
    if (resp.fault == Fault::ResetAfterHeaders) resetConnection(c);
    if (r.method != "HEAD" && !statusWithoutBody(resp.status) && !writeBody(c, resp, body)) return false;
    const bool silentClose = options_.closeAfterRequests > 0 && index >= options_.closeAfterRequests;
    return keep && !silentClose;
}

// Reads and discards until the peer closes, an error occurs, or stop() shuts the socket down.
void HttpTestServer::drain(Connection& c) {
    char tmp[4096];
    while (!stopping_ && c.readSome(tmp, sizeof tmp) > 0) {}
}

// TruncateBody sends at most truncateAt bytes and then ends the connection. SlowDrip writes
// dripBytes at a time with pauses, and stop() cuts the pauses short.
bool HttpTestServer::writeBody(Connection& c, const TestResponse& resp, std::string_view body) {
    if (resp.fault == Fault::TruncateBody) {
        c.writeAll(body.substr(0, std::min(resp.truncateAt, body.size())));
        return false;
    }
    if (resp.fault == Fault::SlowDrip) {
        for (size_t i = 0; i < body.size(); i += resp.dripBytes) {
            if (!c.writeAll(body.substr(i, resp.dripBytes))) return false;
            if (sleepInterruptible(resp.dripDelayMs)) return false;
        }
        return true;
    }
    if (resp.chunked) return writeChunked(c, body, resp.chunkSize);
    return c.writeAll(body);
}

// host is not used: connectLoopback() always dials 127.0.0.1. The target socket goes into liveFds_
// so stop() can break the poll below. Bytes the client sent after its request are forwarded first.
// The relay ends when either side closes or errors, or when stopping_ is seen between wakeups.
void HttpTestServer::tunnel(Connection& c, const std::string& host, int port) {
    (void)host;
    int target = connectLoopback(port);
    if (target < 0) {
        c.writeAll("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        liveFds_.insert(target);
    }
    // The success reply goes out only after the target connection has been made.
    bool ok = options_.socks5 ? c.writeAll(std::string("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10))
                              : c.writeAll("HTTP/1.1 200 Connection established\r\n\r\n");
    if (ok && !c.buf.empty()) ok = ::send(target, c.buf.data(), c.buf.size(), MSG_NOSIGNAL) >= 0;
    c.buf.clear();
    char tmp[65536];
    while (ok && !stopping_) {
        pollfd p[2] = {{c.fd, POLLIN, 0}, {target, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (p[0].revents) {
            ssize_t n = ::recv(c.fd, tmp, sizeof tmp, 0);
            if (n <= 0 || ::send(target, tmp, static_cast<size_t>(n), MSG_NOSIGNAL) < 0) break;
        }
        if (p[1].revents) {
            ssize_t n = ::recv(target, tmp, sizeof tmp, 0);
            if (n <= 0 || ::send(c.fd, tmp, static_cast<size_t>(n), MSG_NOSIGNAL) < 0) break;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    liveFds_.erase(target);
    ::close(target);
}

// With no credentials configured, the greeting must offer method 0; otherwise it must offer method
// 2, whose sub-negotiation carries a user name and password compared as "user:password". Any other
// greeting gets a refusal and the connection ends.
void HttpTestServer::serveSocks(Connection& c) {
    // Greeting: version 5, methods.
    if (!c.fill(2) || c.buf[0] != 5) return;
    size_t nMethods = static_cast<unsigned char>(c.buf[1]);
    if (!c.fill(2 + nMethods)) return;
    std::string methods = c.buf.substr(2, nMethods);
    c.buf.erase(0, 2 + nMethods);
    const std::string& creds = options_.proxyAuthorization;  // "user:password" for SOCKS
    if (creds.empty()) {
        if (methods.find('\x00') == std::string::npos) {
            c.writeAll(std::string("\x05\xff", 2));
            return;
        }
        c.writeAll(std::string("\x05\x00", 2));
    } else {
        if (methods.find('\x02') == std::string::npos) {
            c.writeAll(std::string("\x05\xff", 2));
            return;
        }
        c.writeAll(std::string("\x05\x02", 2));
        if (!c.fill(2)) return;
        // The layout is a version byte, then the user length, user, password length and password.
        // For user "u" and password "pw" the fills ask for 2, then 4, then 6 bytes.
        size_t ulen = static_cast<unsigned char>(c.buf[1]);
        if (!c.fill(2 + ulen + 1)) return;
        size_t plen = static_cast<unsigned char>(c.buf[2 + ulen]);
        if (!c.fill(3 + ulen + plen)) return;
        std::string given = c.buf.substr(2, ulen) + ":" + c.buf.substr(3 + ulen, plen);
        c.buf.erase(0, 3 + ulen + plen);
        bool ok = given == creds;
        c.writeAll(std::string(ok ? "\x01\x00" : "\x01\x01", 2));
        if (!ok) return;
    }
    // Request: 5, CONNECT, 0, address type, address, port.
    if (!c.fill(4) || c.buf[0] != 5 || c.buf[1] != 1) return;
    // Type 1 is a four-byte IPv4 address written as dotted text; type 3 is a name with a length
    // prefix. Any other type gets a fixed ten-byte refusal.
    int atyp = c.buf[3];
    std::string host;
    size_t used = 4;
    if (atyp == 1) {
        if (!c.fill(4 + 4 + 2)) return;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, c.buf.data() + 4, text, sizeof text);
        host = text;
        used += 4;
    } else if (atyp == 3) {
        if (!c.fill(5)) return;
        size_t n = static_cast<unsigned char>(c.buf[4]);
        if (!c.fill(5 + n + 2)) return;
        host = c.buf.substr(5, n);
        used += 1 + n;
    } else {
        c.writeAll(std::string("\x05\x08\x00\x01\x00\x00\x00\x00\x00\x00", 10));
        return;
    }
    // The two bytes after the address form a big-endian port: 0x1F 0x90 gives 8080.
    int port = (static_cast<unsigned char>(c.buf[used]) << 8) | static_cast<unsigned char>(c.buf[used + 1]);
    c.buf.erase(0, used + 2);
    // Logged as method "SOCKS5" with target "host:port", so tests can check what the client asked
    // for.
    TestRequest r;
    r.method = "SOCKS5";
    r.target = host + ":" + std::to_string(port);
    r.connection = c.number;
    r.indexOnConnection = 1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(r);
    }
    changed_.notify_all();
    // The request is logged before this check, so refused non-loopback targets still show up in
    // the log.
    if (!isLoopbackHost(host)) {
        c.writeAll(std::string("\x05\x02\x00\x01\x00\x00\x00\x00\x00\x00", 10));
        return;
    }
    tunnel(c, host, port);
}

}  // namespace tvapp::test
