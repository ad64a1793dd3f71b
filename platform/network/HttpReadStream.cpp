#include "platform/network/HttpReadStream.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "platform/network/NetErrors.h"

namespace platform::net {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The download is paused once this much is buffered and not read, and resumed below half.
constexpr size_t kHighWater = 1024 * 1024;
constexpr size_t kLowWater = kHighWater / 2;
// How soon a body that answered "would block" is asked again.
constexpr double kBodyRetrySeconds = 0.02;

void ensureCurl() {
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // libcurl is told not to touch signals (it runs on several threads), so a write to a
        // connection the peer closed must not end the process: report EPIPE instead.
        std::signal(SIGPIPE, SIG_IGN);
    });
}

// A monotonic timer as a file descriptor, so the run loop wakes for it in real time whatever
// clock the loop's own timers follow (libcurl's deadlines are real time).
struct TimerFd {
    int fd = -1;
    TimerFd() { fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC); }
    ~TimerFd() {
        if (fd >= 0) ::close(fd);
    }
    TimerFd(const TimerFd&) = delete;
    TimerFd& operator=(const TimerFd&) = delete;
    // Fires at `at` on the monotonic clock (the steady clock's).
    void armAt(SteadyClock::time_point at) {
        itimerspec spec{};
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
        if (ns <= 0) ns = 1;
        spec.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
        spec.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
        timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr);
    }
    void arm(double seconds) {
        itimerspec spec{};
        if (seconds <= 0) seconds = 1e-9;
        auto whole = static_cast<time_t>(seconds);
        spec.it_value.tv_sec = whole;
        spec.it_value.tv_nsec = static_cast<long>((seconds - static_cast<double>(whole)) * 1e9);
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
        timerfd_settime(fd, 0, &spec, nullptr);
    }
    void disarm() {
        itimerspec spec{};
        timerfd_settime(fd, 0, &spec, nullptr);
    }
    void clear() {
        uint64_t n;
        while (::read(fd, &n, sizeof n) > 0) {
        }
    }
};

class DataBody final : public RequestBody {
public:
    explicit DataBody(std::string bytes) : bytes_(std::move(bytes)) {}
    std::optional<uint64_t> length() const override { return bytes_.size(); }
    long read(char* buffer, size_t maxLength) override {
        size_t n = std::min(maxLength, bytes_.size() - pos_);
        std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        return static_cast<long>(n);
    }
    bool rewind() override {
        pos_ = 0;
        return true;
    }

private:
    std::string bytes_;
    size_t pos_ = 0;
};

class FileBody final : public RequestBody {
public:
    FileBody(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~FileBody() override { ::close(fd_); }
    std::optional<uint64_t> length() const override { return size_; }
    long read(char* buffer, size_t maxLength) override {
        ssize_t n;
        do n = ::read(fd_, buffer, maxLength);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            error_ = posixError(bsdErrno(errno));
            return kFailed;
        }
        return static_cast<long>(n);
    }
    bool rewind() override { return ::lseek(fd_, 0, SEEK_SET) == 0; }
    ErrorRef error() const override { return error_; }

private:
    int fd_;
    uint64_t size_;
    ErrorRef error_;
};

class Driver;

}  // namespace

RequestBody::~RequestBody() = default;

std::shared_ptr<RequestBody> RequestBody::fromData(std::string bytes) { return std::make_shared<DataBody>(std::move(bytes)); }

std::shared_ptr<RequestBody> RequestBody::fromFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<FileBody>(fd, static_cast<uint64_t>(st.st_size));
}

struct HttpReadStream::Impl : std::enable_shared_from_this<HttpReadStream::Impl> {
    // Configuration.
    HttpMessageRef request;
    RequestBodyRef body;
    bool persistent = false;
    uint64_t connectionId = 0;
    double maxIdle = 60.0;
    TlsSettings tls;
    ProxySettings proxy;
    double idleTimeout = 0;
    Client client;
    HttpReadStream* outer = nullptr;

    // Scheduling.
    RunLoop* loop = nullptr;
    std::string mode;
    bool scheduled = false;
    bool signalPending = false;

    // Transfer.
    std::shared_ptr<Driver> driver;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_slist* proxyHeaderList = nullptr;
    std::string urlText, proxyText, caBundle, p12;
    char errorText[CURL_ERROR_SIZE] = {0};
    bool inMulti = false;
    bool tunneling = false;
    bool plainHttp = false;  // no TLS on this transfer
    bool recvPaused = false, sendPaused = false;
    bool bodyBlocked = false;
    SteadyClock::time_point bodyRetryAt, lastActivity;
    std::unique_ptr<TimerFd> timer;
    RunLoop::SourceId timerSource = 0;
    ErrorRef bodyError;

    // Results.
    StreamStatus status = StreamStatus::NotOpen;
    HttpMessageRef parsing, response, connectResponse;
    std::string buffer;
    size_t readPos = 0;
    bool transferDone = false, doneOk = false, finalDelivered = false;
    bool openEventDue = false, bytesEventDue = false;
    bool closed = false;
    ErrorRef error;
    uint64_t bytesWritten = 0;
    bool reused = false;

    ~Impl();
    size_t buffered() const { return buffer.size() - readPos; }
    void touch() { lastActivity = SteadyClock::now(); }
    ErrorRef configure();
    void signal();
    void deliver();
    bool eventDue() const {
        return openEventDue || (bytesEventDue && buffered() > 0) || (transferDone && buffered() == 0 && !finalDelivered);
    }
    void onDone(CURLcode rc);
    void fail(ErrorRef err);
    void removeFromMulti();
    void applyPause();
    void armTimer();
    void onTimer();
    void shutdown();
    void releaseEasy();

    static size_t headerCallback(char* p, size_t size, size_t n, void* ud);
    static size_t writeCallback(char* p, size_t size, size_t n, void* ud);
    static size_t readCallback(char* p, size_t size, size_t n, void* ud);
    static int seekCallback(void* ud, curl_off_t offset, int origin);
};

namespace {

// One libcurl multi handle per (thread, run-loop mode): its connection cache is what lets
// consecutive streams share connections.
class Driver : public std::enable_shared_from_this<Driver> {
public:
    static std::shared_ptr<Driver> forLoop(RunLoop& loop, const std::string& mode) {
        thread_local std::map<std::string, std::shared_ptr<Driver>> drivers;
        auto& d = drivers[mode];
        if (!d) {
            d = std::shared_ptr<Driver>(new Driver(loop, mode));
            d->start();
        }
        return d;
    }

    ~Driver() {
        // Only at thread exit or after the last stream: the loop may be gone, so no loop calls.
        dying_ = true;
        for (CURL* e : spare_) curl_easy_cleanup(e);
        curl_multi_cleanup(multi_);
    }

    // Transfer handles are kept for the next stream: making one costs more than a small
    // exchange. Only a handle that never spoke TLS (it would hold sessions) and never saw a
    // system error (the error number is not cleared) is kept; reset, it is as new.
    CURL* takeEasy() {
        if (spare_.empty()) return curl_easy_init();
        CURL* e = spare_.back();
        spare_.pop_back();
        return e;
    }
    void giveBack(CURL* e, bool keepable) {
        long osErrno = 0;
        if (keepable) curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osErrno);
        if (keepable && osErrno == 0 && !dying_ && spare_.size() < kSpareEasies &&
            std::this_thread::get_id() == owner_) {
            curl_easy_reset(e);
            spare_.push_back(e);
        } else {
            curl_easy_cleanup(e);
        }
    }

    void add(HttpReadStream::Impl* s) {
        ++depth_;
        curl_multi_add_handle(multi_, s->easy);
        --depth_;
    }
    void remove(HttpReadStream::Impl* s) {
        ++depth_;
        curl_multi_remove_handle(multi_, s->easy);
        --depth_;
    }
    bool inCallback() const { return depth_ > 0; }
    // Whether a connection record number was seen before on this thread (and remembers it).
    bool knowsConnection(uint64_t id) { return !knownIds_.insert(id).second; }
    void pause(CURL* easy, int bits) {
        ++depth_;
        curl_easy_pause(easy, bits);
        --depth_;
        drainMessages();
    }
    RunLoop& loop() { return loop_; }
    const std::string& mode() const { return mode_; }

private:
    Driver(RunLoop& loop, std::string mode) : loop_(loop), mode_(std::move(mode)) {
        ensureCurl();
        multi_ = curl_multi_init();
    }

    void start() {
        std::weak_ptr<Driver> weak = shared_from_this();
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Driver::socketCallback);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Driver::timerCallback);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        timerSource_ = loop_.addFdSource(
            timer_.fd, POLLIN,
            [weak](short) {
                if (auto d = weak.lock()) d->onTimer();
            },
            mode_);
    }

    static int socketCallback(CURL*, curl_socket_t s, int what, void* userp, void*) {
        auto* d = static_cast<Driver*>(userp);
        if (d->dying_) return 0;
        auto it = d->sockets_.find(s);
        if (what == CURL_POLL_REMOVE) {
            if (it != d->sockets_.end()) {
                d->loop_.removeFdSource(it->second);
                d->sockets_.erase(it);
            }
            return 0;
        }
        short events = static_cast<short>(((what & CURL_POLL_IN) ? POLLIN : 0) | ((what & CURL_POLL_OUT) ? POLLOUT : 0));
        if (it != d->sockets_.end()) {
            d->loop_.updateFdSource(it->second, events);
        } else {
            std::weak_ptr<Driver> weak = d->shared_from_this();
            d->sockets_[s] = d->loop_.addFdSource(
                s, events,
                [weak, s](short revents) {
                    if (auto dd = weak.lock()) dd->onSocket(s, revents);
                },
                d->mode_);
        }
        return 0;
    }

    // libcurl moves its deadline on nearly every call. Setting a kernel timer each time costs
    // more than the transfer, so the timer is only set when it would fire too late (or not at
    // all); firing early just sets it again. "Now" goes through a posted task instead.
    static int timerCallback(CURLM*, long timeoutMs, void* userp) {
        auto* d = static_cast<Driver*>(userp);
        if (d->dying_) return 0;
        if (timeoutMs < 0) {
            d->deadline_.reset();
            return 0;
        }
        auto now = SteadyClock::now();
        d->deadline_ = now + std::chrono::milliseconds(timeoutMs);
        if (timeoutMs == 0) {
            if (!d->immediatePending_) {
                d->immediatePending_ = true;
                std::weak_ptr<Driver> weak = d->shared_from_this();
                d->loop_.post(
                    [weak] {
                        if (auto dd = weak.lock()) {
                            dd->immediatePending_ = false;
                            dd->onDeadline();
                        }
                    },
                    d->mode_);
            }
            return 0;
        }
        if (!d->armedAt_ || *d->armedAt_ > *d->deadline_) {
            d->timer_.armAt(*d->deadline_);
            d->armedAt_ = d->deadline_;
        }
        return 0;
    }

    void onSocket(curl_socket_t s, short revents) {
        if (revents & POLLNVAL) {
            // Closed without a word to us: forget it rather than wake for it forever.
            auto it = sockets_.find(s);
            if (it != sockets_.end()) {
                loop_.removeFdSource(it->second);
                sockets_.erase(it);
            }
        }
        int flags = 0;
        if (revents & POLLIN) flags |= CURL_CSELECT_IN;
        if (revents & POLLOUT) flags |= CURL_CSELECT_OUT;
        if (revents & (POLLERR | POLLHUP | POLLNVAL)) flags |= CURL_CSELECT_ERR;
        auto keep = shared_from_this();
        int running = 0;
        ++depth_;
        curl_multi_socket_action(multi_, s, flags, &running);
        --depth_;
        drainMessages();
    }

    void onTimer() {
        timer_.clear();
        armedAt_.reset();
        onDeadline();
    }

    void onDeadline() {
        if (!deadline_) return;
        if (*deadline_ > SteadyClock::now()) {
            // Moved later since the timer was set.
            if (!armedAt_ || *armedAt_ > *deadline_) {
                timer_.armAt(*deadline_);
                armedAt_ = deadline_;
            }
            return;
        }
        deadline_.reset();
        auto keep = shared_from_this();
        int running = 0;
        ++depth_;
        curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
        --depth_;
        drainMessages();
    }

    void drainMessages() {
        if (depth_ > 0) return;
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            HttpReadStream::Impl* s = nullptr;
            curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &s);
            CURLcode rc = m->data.result;
            if (s) {
                auto keep = s->shared_from_this();
                s->onDone(rc);
            }
        }
    }

    RunLoop& loop_;
    std::string mode_;
    CURLM* multi_ = nullptr;
    TimerFd timer_;
    RunLoop::SourceId timerSource_ = 0;
    std::optional<SteadyClock::time_point> deadline_;  // libcurl's, when it wants one
    std::optional<SteadyClock::time_point> armedAt_;   // when timer_ fires, while set
    bool immediatePending_ = false;
    std::unordered_map<curl_socket_t, RunLoop::SourceId> sockets_;
    std::set<uint64_t> knownIds_;
    static constexpr size_t kSpareEasies = 8;
    std::vector<CURL*> spare_;
    std::thread::id owner_ = std::this_thread::get_id();
    int depth_ = 0;
    bool dying_ = false;
};

ErrorRef tlsVerifyError(long verifyResult) {
    switch (verifyResult) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT: return sslError(kSslNoRootCert);
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY: return sslError(kSslUnknownRootCert);
    case X509_V_ERR_CERT_HAS_EXPIRED: return sslError(kSslCertExpired);
    case X509_V_ERR_CERT_NOT_YET_VALID: return sslError(kSslCertNotYetValid);
    default: return sslError(kSslXCertChainInvalid);
    }
}

// libcurl's result in the platform's numbers.
ErrorRef mapCurlError(CURLcode rc, long osErrno, long verifyResult, bool sawResponse) {
    switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL: return networkError(kNetErrorUnsupportedUrl);
    case CURLE_URL_MALFORMAT: return networkError(kNetErrorBadUrl);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return networkError(kNetErrorCannotFindHost);
    case CURLE_COULDNT_CONNECT:
        if (osErrno == ECONNREFUSED) return posixError(kPosixConnectionRefused);
        return networkError(kNetErrorCannotConnectToHost);
    case CURLE_OPERATION_TIMEDOUT: return networkError(kNetErrorTimedOut);
    case CURLE_PEER_FAILED_VERIFICATION: return tlsVerifyError(verifyResult);
    case CURLE_SSL_CERTPROBLEM: return sslError(kSslBadCert);
    case CURLE_SSL_CIPHER: return sslError(kSslBadCipherSuite);
    case CURLE_SSL_CONNECT_ERROR:
        if (osErrno == ECONNRESET || osErrno == EPIPE) return sslError(kSslClosedAbort);
        return sslError(kSslProtocol);
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_SHUTDOWN_FAILED: return sslError(kSslProtocol);
    case CURLE_SEND_ERROR:
        if (osErrno == EPIPE) return posixError(kPosixBrokenPipe);
        if (osErrno == ECONNRESET) return posixError(kPosixConnectionReset);
        if (osErrno == ENOTCONN) return posixError(kPosixNotConnected);
        return networkError(kNetErrorNetworkConnectionLost);
    case CURLE_RECV_ERROR:
        if (osErrno == ECONNRESET) return posixError(kPosixConnectionReset);
        if (osErrno == ENOTCONN) return posixError(kPosixNotConnected);
        return networkError(kNetErrorNetworkConnectionLost);
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return networkError(kNetErrorNetworkConnectionLost);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WRITE_ERROR: return networkError(sawResponse ? kNetErrorBadServerResponse : kNetErrorCannotParseResponse);
    case CURLE_PROXY: return networkError(kNetErrorSocksFailure);
    default: return networkError(kNetErrorNetworkConnectionLost);
    }
}

}  // namespace

// ---- Impl ----

HttpReadStream::Impl::~Impl() { releaseEasy(); }

void HttpReadStream::Impl::releaseEasy() {
    if (easy) {
        if (inMulti && driver) driver->remove(this);
        inMulti = false;
        if (driver) driver->giveBack(easy, plainHttp);
        else curl_easy_cleanup(easy);
        easy = nullptr;
    }
    curl_slist_free_all(headerList);
    curl_slist_free_all(proxyHeaderList);
    headerList = proxyHeaderList = nullptr;
    if (timer && loop && timerSource) loop->removeFdSource(timerSource);
    timerSource = 0;
    timer.reset();
}

ErrorRef HttpReadStream::Impl::configure() {
    const auto& url = request->url();
    if (!url) return networkError(kNetErrorBadUrl);
    std::string scheme = url->schemeLower();
    if (scheme != "http" && scheme != "https") return networkError(kNetErrorUnsupportedUrl);
    if (!url->encodedHost() || url->encodedHost()->empty()) return networkError(kNetErrorBadUrl);

    // The URL without user information (the client authenticates itself) and fragment.
    const std::string& host = *url->encodedHost();
    urlText = scheme + "://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host);
    if (url->port()) urlText += ":" + std::to_string(*url->port());
    urlText += url->pathAndQuery();

    plainHttp = scheme == "http";
    easy = driver->takeEasy();
    if (!easy) return networkError(kNetErrorUnknown);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_URL, urlText.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_TRANSFER_DECODING, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     request->version() == kHttpVersion1_0 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);

    // Method and body.
    RequestBodyRef source = body;
    if (!source && !request->body().empty()) source = RequestBody::fromData(request->body());
    const std::string& method = request->method();
    if (!source && (method == "POST" || method == "PUT")) source = RequestBody::fromData({});
    body = source;
    std::optional<uint64_t> length = source ? source->length() : std::nullopt;
    if (source && !length) {
        if (auto cl = request->headerField("Content-Length")) {
            char* end = nullptr;
            unsigned long long v = std::strtoull(cl->c_str(), &end, 10);
            if (end && *end == '\0' && !cl->empty()) length = v;
        }
    }
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (source) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Impl::readCallback);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Impl::seekCallback);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, length ? static_cast<curl_off_t>(*length) : curl_off_t(-1));
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        if (method != "GET") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // Header fields exactly as the message has them; libcurl adds Host, Content-Length and
    // Transfer-Encoding, and is told to leave out its own Expect and Content-Type.
    bool https = scheme == "https";
    tunneling = https && proxy.kind == ProxySettings::Kind::Http;
    bool sawExpect = false, sawContentType = false;
    for (const auto& [name, value] : request->headerFields()) {
        if (name == "Content-Length" || name == "Transfer-Encoding") continue;
        if (name == "Expect") sawExpect = true;
        if (name == "Content-Type") sawContentType = true;
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        if (name == "Proxy-Authorization" && tunneling) proxyHeaderList = curl_slist_append(proxyHeaderList, line.c_str());
        else headerList = curl_slist_append(headerList, line.c_str());
    }
    if (!sawExpect) headerList = curl_slist_append(headerList, "Expect:");
    if (!sawContentType && source) headerList = curl_slist_append(headerList, "Content-Type:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    if (proxyHeaderList) {
        curl_easy_setopt(easy, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
        curl_easy_setopt(easy, CURLOPT_PROXYHEADER, proxyHeaderList);
    }

    // TLS.
    bool validate = tls.validatesCertificateChain && !tls.allowsAnyRoot && !tls.allowsExpiredCertificates;
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, validate ? 1L : 0L);
    bool checkName = validate && !(tls.peerName && tls.peerName->empty());
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, checkName ? 2L : 0L);
    caBundle = TlsTrust::caBundle();
    if (!caBundle.empty()) {
        curl_blob blob{caBundle.data(), caBundle.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (tls.identity) {
        p12 = tls.identity->pkcs12For(tls.certificatesPem);
        if (p12.empty()) return sslError(kSslBadCert);
        curl_blob blob{p12.data(), p12.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(easy, CURLOPT_SSLCERT_BLOB, &blob);
        curl_easy_setopt(easy, CURLOPT_SSLCERTTYPE, "P12");
        curl_easy_setopt(easy, CURLOPT_KEYPASSWD, tls.identity->passphrase().reveal().c_str());
    }

    // Proxy: always set, so libcurl never falls back to the environment's proxy variables.
    if (proxy.kind == ProxySettings::Kind::None || proxy.host.empty() || proxy.port <= 0) {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        tunneling = false;
    } else {
        std::string h = proxy.host.find(':') != std::string::npos ? "[" + proxy.host + "]" : proxy.host;
        if (proxy.kind == ProxySettings::Kind::Socks) {
            proxyText = "socks5h://" + h + ":" + std::to_string(proxy.port);
            if (!proxy.socksUser.empty()) {
                curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.socksUser.c_str());
                curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.socksPassword.reveal().c_str());
            }
        } else {
            proxyText = "http://" + h + ":" + std::to_string(proxy.port);
        }
        curl_easy_setopt(easy, CURLOPT_PROXY, proxyText.c_str());
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 0L);
    }

    // Connection reuse.
    if (!persistent || maxIdle <= 0) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    } else {
        if (connectionId != 0 && !driver->knowsConnection(connectionId))
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, std::max(1L, static_cast<long>(std::ceil(maxIdle))));
    }
    return nullptr;
}

void HttpReadStream::Impl::signal() {
    if (!scheduled || signalPending || closed || !loop) return;
    signalPending = true;
    std::weak_ptr<Impl> weak = shared_from_this();
    loop->post(
        [weak] {
            if (auto s = weak.lock()) s->deliver();
        },
        mode);
}

void HttpReadStream::Impl::deliver() {
    signalPending = false;
    if (!scheduled || closed) return;
    StreamEvent event;
    if (openEventDue) {
        openEventDue = false;
        if (status == StreamStatus::Opening) status = StreamStatus::Open;
        event = StreamEvent::OpenCompleted;
    } else if (bytesEventDue && buffered() > 0) {
        bytesEventDue = false;
        event = StreamEvent::HasBytesAvailable;
    } else if (transferDone && buffered() == 0 && !finalDelivered) {
        finalDelivered = true;
        status = doneOk ? StreamStatus::AtEnd : StreamStatus::Error;
        event = doneOk ? StreamEvent::EndEncountered : StreamEvent::ErrorOccurred;
    } else {
        return;
    }
    auto keep = shared_from_this();
    if (client && outer) {
        Client c = client;
        c(*outer, event);
    }
    if (!closed && eventDue()) signal();
}

void HttpReadStream::Impl::removeFromMulti() {
    if (inMulti && driver) driver->remove(this);
    inMulti = false;
    if (timer) timer->disarm();
}

void HttpReadStream::Impl::onDone(CURLcode rc) {
    long osErrno = 0, verify = 0, connectCode = 0, connects = 0;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify);
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    bytesWritten = static_cast<uint64_t>(uploaded);
    reused = connects == 0;
    removeFromMulti();
    transferDone = true;
    if (rc == CURLE_OK && response) {
        doneOk = true;
    } else if (tunneling && connectResponse && connectResponse->isHeaderComplete() && connectCode >= 300) {
        // The proxy refused the tunnel: its answer is the response (407 lets the client
        // authenticate with the proxy).
        response = connectResponse;
        buffer.clear();
        readPos = 0;
        doneOk = true;
    } else if (rc == CURLE_ABORTED_BY_CALLBACK && bodyError) {
        error = bodyError;
    } else if ((rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR) && std::strstr(errorText, "SSL routines") &&
               std::strstr(errorText, "alert")) {
        // The server ended the TLS session with an alert (a refused client certificate, for one).
        error = sslError(kSslFatalAlert);
    } else {
        error = mapCurlError(rc == CURLE_OK ? CURLE_GOT_NOTHING : rc, osErrno, verify, response != nullptr);
    }
    signal();
}

void HttpReadStream::Impl::fail(ErrorRef err) {
    if (transferDone) return;
    if (easy) {
        curl_off_t uploaded = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        bytesWritten = static_cast<uint64_t>(uploaded);
    }
    removeFromMulti();
    transferDone = true;
    error = std::move(err);
    signal();
}

void HttpReadStream::Impl::applyPause() {
    if (!inMulti || !easy) return;
    if (driver->inCallback()) {
        // Not from inside libcurl's own callbacks: on the next turn instead.
        std::weak_ptr<Impl> weak = shared_from_this();
        loop->post(
            [weak] {
                if (auto s = weak.lock()) s->applyPause();
            },
            mode);
        return;
    }
    int bits = (recvPaused ? CURLPAUSE_RECV : 0) | (sendPaused ? CURLPAUSE_SEND : 0);
    driver->pause(easy, bits);
}

void HttpReadStream::Impl::armTimer() {
    if (!inMulti) return;
    auto now = SteadyClock::now();
    double next = -1;
    auto consider = [&](SteadyClock::time_point at) {
        double d = std::chrono::duration<double>(at - now).count();
        if (next < 0 || d < next) next = std::max(d, 0.0);
    };
    if (bodyBlocked) consider(bodyRetryAt);
    if (idleTimeout > 0) consider(lastActivity + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(idleTimeout)));
    if (next < 0) return;
    if (!timer) {
        timer = std::make_unique<TimerFd>();
        std::weak_ptr<Impl> weak = shared_from_this();
        timerSource = loop->addFdSource(
            timer->fd, POLLIN,
            [weak](short) {
                if (auto s = weak.lock()) s->onTimer();
            },
            mode);
    }
    timer->arm(next);
}

void HttpReadStream::Impl::onTimer() {
    if (timer) timer->clear();
    if (!inMulti) return;
    auto now = SteadyClock::now();
    if (bodyBlocked && now >= bodyRetryAt) {
        bodyBlocked = false;
        sendPaused = false;
        touch();
        applyPause();
        if (!inMulti) return;
    }
    // Waiting on our own reader (full buffer) or on the body is not the server's silence.
    if (idleTimeout > 0 && !recvPaused && !bodyBlocked &&
        std::chrono::duration<double>(now - lastActivity).count() >= idleTimeout) {
        fail(networkError(kNetErrorTimedOut));
        return;
    }
    if (recvPaused) touch();
    armTimer();
}

void HttpReadStream::Impl::shutdown() {
    closed = true;
    outer = nullptr;
    client = nullptr;
    releaseEasy();
    if (status != StreamStatus::NotOpen) status = StreamStatus::Closed;
}

size_t HttpReadStream::Impl::headerCallback(char* p, size_t size, size_t n, void* ud) {
    auto* s = static_cast<Impl*>(ud);
    size_t len = size * n;
    std::string_view line(p, len);
    s->touch();
    if (s->tunneling) {
        curl_off_t appConnect = 0;
        curl_easy_getinfo(s->easy, CURLINFO_APPCONNECT_TIME_T, &appConnect);
        if (appConnect == 0) {
            // Still the proxy's answer to CONNECT.
            if (line.substr(0, 5) == "HTTP/") s->connectResponse = HttpMessage::createEmptyResponse();
            if (s->connectResponse) s->connectResponse->appendHeaderLine(line);
            return len;
        }
    }
    if (s->response) return len;  // trailer fields after a chunked body
    if (!s->parsing) s->parsing = HttpMessage::createEmptyResponse();
    if (!s->parsing->appendHeaderLine(line)) return 0;
    if (s->parsing->isHeaderComplete() && s->parsing->statusCode() != 0) {
        s->response = s->parsing;
        s->parsing.reset();
    }
    return len;
}

size_t HttpReadStream::Impl::writeCallback(char* p, size_t size, size_t n, void* ud) {
    auto* s = static_cast<Impl*>(ud);
    size_t len = size * n;
    if (s->buffered() >= kHighWater) {
        s->recvPaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Bytes already read are dropped only when the buffer would otherwise grow, so a large
    // download does not move what is left after every read.
    if (s->readPos > 0 && s->buffer.size() + len > s->buffer.capacity()) {
        s->buffer.erase(0, s->readPos);
        s->readPos = 0;
    }
    s->buffer.append(p, len);
    s->touch();
    s->bytesEventDue = true;
    s->signal();
    return len;
}

size_t HttpReadStream::Impl::readCallback(char* p, size_t size, size_t n, void* ud) {
    auto* s = static_cast<Impl*>(ud);
    long r = s->body->read(p, size * n);
    if (r > 0) {
        s->touch();
        return static_cast<size_t>(r);
    }
    if (r == 0) return 0;
    if (r == RequestBody::kWouldBlock) {
        s->bodyBlocked = true;
        s->sendPaused = true;
        s->bodyRetryAt = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                  std::chrono::duration<double>(kBodyRetrySeconds));
        s->armTimer();
        return CURL_READFUNC_PAUSE;
    }
    s->bodyError = s->body->error();
    if (!s->bodyError) s->bodyError = posixError(kPosixIoError);
    return CURL_READFUNC_ABORT;
}

int HttpReadStream::Impl::seekCallback(void* ud, curl_off_t offset, int origin) {
    auto* s = static_cast<Impl*>(ud);
    if (origin == SEEK_SET && offset == 0 && s->body && s->body->rewind()) return CURL_SEEKFUNC_OK;
    return CURL_SEEKFUNC_CANTSEEK;
}

// ---- HttpReadStream ----

HttpReadStream::HttpReadStream() : impl_(std::make_shared<Impl>()) { impl_->outer = this; }

HttpReadStream::~HttpReadStream() {
    if (!impl_->loop || impl_->loop->isCurrent() || !impl_->easy) {
        impl_->shutdown();
        return;
    }
    // Another thread drops the last reference: finish on the stream's own thread.
    impl_->outer = nullptr;
    impl_->client = nullptr;
    std::shared_ptr<Impl> impl = impl_;
    impl_->loop->post([impl] { impl->shutdown(); }, RunLoop::kCommonModes);
}

HttpReadStreamRef HttpReadStream::create(HttpMessageRef request, RequestBodyRef body) {
    if (!request || !request->isRequest()) return nullptr;
    auto s = HttpReadStreamRef(new HttpReadStream());
    s->impl_->request = std::move(request);
    s->impl_->body = std::move(body);
    return s;
}

void HttpReadStream::setAttemptPersistentConnection(bool attempt) { impl_->persistent = attempt; }
void HttpReadStream::setConnectionId(uint64_t id) { impl_->connectionId = id; }
void HttpReadStream::setConnectionMaxIdleSeconds(double seconds) { impl_->maxIdle = seconds; }
void HttpReadStream::setTlsSettings(TlsSettings settings) { impl_->tls = std::move(settings); }
void HttpReadStream::setProxy(ProxySettings proxy) { impl_->proxy = std::move(proxy); }
void HttpReadStream::setIdleTimeout(double seconds) {
    impl_->idleTimeout = seconds;
    if (impl_->inMulti) {
        impl_->touch();
        impl_->armTimer();
    }
}
void HttpReadStream::setClient(Client client) { impl_->client = std::move(client); }

void HttpReadStream::schedule(RunLoop& loop, std::string_view mode) {
    auto& s = *impl_;
    if (s.loop && s.loop != &loop) return;  // a stream lives on one loop
    if (s.loop && s.mode != mode && s.status != StreamStatus::NotOpen) return;
    s.loop = &loop;
    s.mode = std::string(mode);
    if (s.scheduled) return;
    s.scheduled = true;
    if (s.eventDue()) s.signal();
}

void HttpReadStream::unschedule() { impl_->scheduled = false; }
bool HttpReadStream::isScheduled() const { return impl_->scheduled; }

bool HttpReadStream::open() {
    auto& s = *impl_;
    if (s.status != StreamStatus::NotOpen || s.closed) return false;
    if (!s.loop) schedule(RunLoop::current());
    // The transfer belongs to the scheduling loop's thread; opening from elsewhere would race it.
    if (!s.loop->isCurrent()) return false;
    s.status = StreamStatus::Opening;
    s.openEventDue = true;
    s.driver = Driver::forLoop(*s.loop, s.mode);
    s.touch();
    if (ErrorRef err = s.configure()) {
        s.transferDone = true;
        s.error = err;
    } else {
        s.inMulti = true;
        s.driver->add(&s);
        s.armTimer();
    }
    s.signal();
    return true;
}

long HttpReadStream::read(char* buffer, size_t maxLength) {
    auto& s = *impl_;
    if (s.closed) return -1;
    size_t avail = s.buffered();
    if (avail == 0) {
        if (s.transferDone && !s.doneOk) return -1;
        return 0;
    }
    size_t n = std::min(avail, maxLength);
    std::memcpy(buffer, s.buffer.data() + s.readPos, n);
    s.readPos += n;
    if (s.readPos == s.buffer.size()) {
        s.buffer.clear();
        s.readPos = 0;
    }
    if (s.status == StreamStatus::Open || s.status == StreamStatus::Opening) s.status = StreamStatus::Reading;
    if (s.recvPaused && s.buffered() < kLowWater) {
        s.recvPaused = false;
        s.touch();
        s.applyPause();
    }
    if (s.buffered() > 0) s.bytesEventDue = true;
    if (s.eventDue()) s.signal();
    return static_cast<long>(n);
}

bool HttpReadStream::hasBytesAvailable() const { return impl_->buffered() > 0; }

void HttpReadStream::close() { impl_->shutdown(); }

StreamStatus HttpReadStream::status() const {
    auto& s = *impl_;
    if (s.status == StreamStatus::Reading || s.status == StreamStatus::Open) {
        if (s.transferDone && s.buffered() == 0) return s.doneOk ? StreamStatus::AtEnd : StreamStatus::Error;
    }
    return s.status;
}

ErrorRef HttpReadStream::error() const { return impl_->transferDone && !impl_->doneOk ? impl_->error : nullptr; }
HttpMessageRef HttpReadStream::responseHeader() const { return impl_->response; }

uint64_t HttpReadStream::requestBytesWritten() const {
    auto& s = *impl_;
    if (s.inMulti && s.easy) {
        curl_off_t uploaded = 0;
        curl_easy_getinfo(s.easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        return static_cast<uint64_t>(uploaded);
    }
    return s.bytesWritten;
}

bool HttpReadStream::connectionWasReused() const { return impl_->reused; }
const HttpMessageRef& HttpReadStream::request() const { return impl_->request; }

}  // namespace platform::net
