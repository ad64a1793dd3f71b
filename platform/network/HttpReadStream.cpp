#include "platform/network/HttpReadStream.h"

#include <fcntl.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/foundation/Handle.h"
#include "platform/network/CurlMultiDriver.h"
#include "platform/network/HttpBodyLength.h"
#include "platform/network/NetErrors.h"
#include "platform/network/Url.h"

namespace platform::net {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The download is paused once this much is buffered and not read, and resumed below half.
constexpr size_t kHighWater = size_t{1024} * 1024;
constexpr size_t kLowWater = kHighWater / 2;
// How soon a body that answered "would block" is asked again.
constexpr double kBodyRetrySeconds = 0.02;

SteadyClock::duration secondsAsDuration(double seconds) {
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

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
    FileBody(platform::UniqueFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}
    std::optional<uint64_t> length() const override { return size_; }
    long read(char* buffer, size_t maxLength) override {
        ssize_t n;
        do n = ::read(fd_.get(), buffer, maxLength);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            error_ = posixError(bsdErrno(errno));
            return kFailed;
        }
        return static_cast<long>(n);
    }
    bool rewind() override { return ::lseek(fd_.get(), 0, SEEK_SET) == 0; }
    ErrorRef error() const override { return error_; }

private:
    platform::UniqueFd fd_;
    uint64_t size_;
    ErrorRef error_;
};

}  // namespace

RequestBody::~RequestBody() = default;

std::shared_ptr<RequestBody> RequestBody::fromData(std::string bytes) {
    return std::make_shared<DataBody>(std::move(bytes));
}

std::shared_ptr<RequestBody> RequestBody::fromFile(const std::string& path) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return nullptr;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    const auto size = static_cast<uint64_t>(st.st_size);
    return std::make_shared<FileBody>(std::move(fd), size);
}

// Where the exchange stands. Success or failure of an ended transfer is `error` (set only
// on failure); the events owed to the client are kept beside the phase.
enum class StreamPhase {
    Idle,          // created, not opened
    Transferring,  // the easy handle is in the driver's multi handle
    Ended,         // the transfer is over; the final event is still owed
    Finished,      // the final event (end or error) went to the client
    Closed,        // closed by its owner: no event follows
};

struct HttpReadStream::Impl : CurlTransfer, std::enable_shared_from_this<HttpReadStream::Impl> {
    // Configuration.
    HttpMessageRef request;
    RequestBodyRef body;
    bool persistent = false;
    uint64_t connectionId = 0;
    double maxIdle = 60.0;
    TlsSettings tls;
    ProxySettings proxy;
    std::optional<NtlmCredentials> serverNtlm;
    double idleTimeout = 0;
    // Shared, so that a delivery holds the client it calls (the client may replace or remove
    // itself inside the call) without copying the function.
    std::shared_ptr<const Client> client;
    // The stream handed to the client. Weak, so that a stream whose last reference goes away on
    // another thread is never called through: deliver() holds it for the length of a callback.
    // Set once in create(), before the stream is shared.
    std::weak_ptr<HttpReadStream> outer;

    // Scheduling.
    RunLoop* loop = nullptr;
    std::string mode;
    bool scheduled = false;
    bool signalPending = false;

    // Transfer.
    StreamPhase phase = StreamPhase::Idle;
    std::shared_ptr<CurlMultiDriver> driver;
    CurlEasyHandle easy;
    CurlHeaderList headerList;
    CurlHeaderList proxyHeaderList;
    std::string urlText, proxyText, caBundle, p12;
    char errorText[CURL_ERROR_SIZE] = {0};
    bool tunneling = false;
    bool plainHttp = false;  // no TLS on this transfer
    // Flow control: receiving paused while our buffer is full; sending paused while the body
    // answers "would block" (asked again at bodyRetryAt).
    bool recvPaused = false;
    bool bodyBlocked = false;
    SteadyClock::time_point bodyRetryAt, lastActivity;
    std::unique_ptr<MonotonicTimerFd> timer;
    RunLoop::SourceId timerSource = 0;
    ErrorRef bodyError;
    ErrorRef headError;  // the response head was refused
    uint64_t bodyBytesReceived = 0;

    // Results.
    StreamStatus status = StreamStatus::NotOpen;
    HttpMessageRef parsing, response, connectResponse;
    std::string buffer;
    size_t readPos = 0;
    bool openEventDue = false, bytesEventDue = false;
    ErrorRef error;  // set when the transfer ended in failure
    uint64_t bytesWritten = 0;
    bool reused = false;

    ~Impl() override;
    size_t buffered() const { return buffer.size() - readPos; }
    void touch() { lastActivity = SteadyClock::now(); }
    bool inMulti() const { return phase == StreamPhase::Transferring; }
    bool finalEventDue() const { return phase == StreamPhase::Ended && buffered() == 0; }
    bool eventDue() const { return openEventDue || (bytesEventDue && buffered() > 0) || finalEventDue(); }

    // Setting up the easy handle.
    ErrorRef configure();
    void setBasicOptions();
    RequestBodyRef setMethodAndBody();
    void setHeaderLines(bool withBody);
    ErrorRef setTlsOptions();
    void setProxyOptions();
    void setNtlmOptions();
    bool isNtlmLeg(const HttpMessage& head) const;
    void setReuseOptions();

    // Events.
    void signal();
    void deliver();
    std::optional<StreamEvent> takeDueEvent();

    // Transfer.
    std::shared_ptr<void> retainForCompletion() override { return shared_from_this(); }
    void onTransferDone(CURLcode rc) override;
    ErrorRef checkBodyComplete() const;
    void endTransfer();
    void fail(ErrorRef err);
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
        // Only http and https URLs reach libcurl, so this is a reply in no HTTP it speaks (a bad
        // status line).
        case CURLE_UNSUPPORTED_PROTOCOL: return networkError(kNetErrorBadServerResponse);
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
        case CURLE_WEIRD_SERVER_REPLY: return networkError(kNetErrorBadServerResponse);
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_WRITE_ERROR:
            return networkError(sawResponse ? kNetErrorBadServerResponse : kNetErrorCannotParseResponse);
        case CURLE_PROXY: return networkError(kNetErrorSocksFailure);
        default: return networkError(kNetErrorNetworkConnectionLost);
    }
}

}  // namespace

// ---- Impl: setting up ----

HttpReadStream::Impl::~Impl() { releaseEasy(); }

void HttpReadStream::Impl::releaseEasy() {
    if (easy) {
        if (inMulti() && driver) driver->remove(easy.get());
        if (driver) driver->giveBack(std::move(easy), plainHttp);
        easy.reset();
    }
    headerList.reset();
    proxyHeaderList.reset();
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
    urlText = scheme + "://" + authorityHost(host);
    if (url->port()) urlText += ":" + std::to_string(*url->port());
    urlText += url->pathAndQuery();

    plainHttp = scheme == "http";
    tunneling = scheme == "https" && proxy.kind == ProxySettings::Kind::Http;
    easy = driver->takeEasy();
    if (!easy) return networkError(kNetErrorUnknown);
    setBasicOptions();
    body = setMethodAndBody();
    setHeaderLines(body != nullptr);
    if (ErrorRef err = setTlsOptions()) return err;
    setProxyOptions();
    setNtlmOptions();
    setReuseOptions();
    return nullptr;
}

void HttpReadStream::Impl::setBasicOptions() {
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_PRIVATE, static_cast<CurlTransfer*>(this));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_URL, urlText.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_TRANSFER_DECODING, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                     request->version() == kHttpVersion1_0 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::headerCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::writeCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
}

// The body pulled from, if any: the stream's own, else the message's; POST and PUT always
// send one (empty when nothing else).
RequestBodyRef HttpReadStream::Impl::setMethodAndBody() {
    CURL* e = easy.get();
    RequestBodyRef source = body;
    if (!source && !request->body().empty()) source = RequestBody::fromData(request->body());
    const std::string& method = request->method();
    if (!source && (method == "POST" || method == "PUT")) source = RequestBody::fromData({});
    std::optional<uint64_t> length = source ? source->length() : std::nullopt;
    if (source && !length) {
        if (auto cl = request->headerField("Content-Length")) {
            char* end = nullptr;
            unsigned long long v = std::strtoull(cl->c_str(), &end, 10);
            if (end && *end == '\0' && !cl->empty()) length = v;
        }
    }
    if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (source) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &Impl::readCallback);
        curl_easy_setopt(e, CURLOPT_READDATA, this);
        curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Impl::seekCallback);
        curl_easy_setopt(e, CURLOPT_SEEKDATA, this);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, length ? static_cast<curl_off_t>(*length) : curl_off_t(-1));
        if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        if (method != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    return source;
}

// Header fields exactly as the message has them; libcurl adds Host, Content-Length and
// Transfer-Encoding, and is told to leave out its own Expect and Content-Type.
void HttpReadStream::Impl::setHeaderLines(bool withBody) {
    bool sawExpect = false, sawContentType = false;
    for (const auto& [name, value] : request->headerFields()) {
        if (name == "Content-Length" || name == "Transfer-Encoding") continue;
        if (name == "Expect") sawExpect = true;
        if (name == "Content-Type") sawContentType = true;
        std::string line = name;
        line += value.empty() ? ";" : ": ";
        line += value;
        appendHeaderLine(name == "Proxy-Authorization" && tunneling ? proxyHeaderList : headerList, line);
    }
    if (!sawExpect) appendHeaderLine(headerList, "Expect:");
    if (!sawContentType && withBody) appendHeaderLine(headerList, "Content-Type:");
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headerList.get());
    if (proxyHeaderList) {
        curl_easy_setopt(easy.get(), CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
        curl_easy_setopt(easy.get(), CURLOPT_PROXYHEADER, proxyHeaderList.get());
    }
}

ErrorRef HttpReadStream::Impl::setTlsOptions() {
    CURL* e = easy.get();
    bool validate = tls.validatesCertificateChain && !tls.allowsAnyRoot && !tls.allowsExpiredCertificates;
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, validate ? 1L : 0L);
    bool checkName = validate && !(tls.peerName && tls.peerName->empty());
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, checkName ? 2L : 0L);
    caBundle = TlsTrust::caBundle();
    if (!caBundle.empty()) {
        curl_blob blob{caBundle.data(), caBundle.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (tls.identity) {
        p12 = tls.identity->pkcs12For(tls.certificatesPem);
        if (p12.empty()) return sslError(kSslBadCert);
        curl_blob blob{p12.data(), p12.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(e, CURLOPT_SSLCERT_BLOB, &blob);
        curl_easy_setopt(e, CURLOPT_SSLCERTTYPE, "P12");
        curl_easy_setopt(e, CURLOPT_KEYPASSWD, tls.identity->passphrase().reveal().c_str());
    }
    return nullptr;
}

// Always set, so libcurl never falls back to the environment's proxy variables.
void HttpReadStream::Impl::setProxyOptions() {
    CURL* e = easy.get();
    if (proxy.kind == ProxySettings::Kind::None || proxy.host.empty() || proxy.port <= 0) {
        curl_easy_setopt(e, CURLOPT_PROXY, "");
        tunneling = false;
        return;
    }
    const std::string h = authorityHost(proxy.host);
    if (proxy.kind == ProxySettings::Kind::Socks) {
        proxyText = "socks5h://" + h + ":" + std::to_string(proxy.port);
        if (!proxy.socksUser.empty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxy.socksUser.c_str());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxy.socksPassword.reveal().c_str());
        }
    } else {
        proxyText = "http://" + h + ":" + std::to_string(proxy.port);
    }
    curl_easy_setopt(e, CURLOPT_PROXY, proxyText.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 0L);
}

namespace {
std::string ntlmAccount(const NtlmCredentials& c) { return c.domain.empty() ? c.user : c.domain + "\\" + c.user; }
}  // namespace

// libcurl runs the NTLM legs inside one transfer, on one connection.
void HttpReadStream::Impl::setNtlmOptions() {
    CURL* e = easy.get();
    if (serverNtlm) {
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_NTLM);
        curl_easy_setopt(e, CURLOPT_USERNAME, ntlmAccount(*serverNtlm).c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, serverNtlm->password.reveal().c_str());
    }
    if (proxy.kind == ProxySettings::Kind::Http && proxy.ntlm) {
        curl_easy_setopt(e, CURLOPT_PROXYAUTH, CURLAUTH_NTLM);
        curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, ntlmAccount(*proxy.ntlm).c_str());
        curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxy.ntlm->password.reveal().c_str());
    }
}

// A challenge carrying an NTLM token (the server's challenge message) while the stream holds
// NTLM credentials for that side: libcurl sends the next leg itself. A bare "NTLM" challenge
// after the last leg is a refusal, and the response.
bool HttpReadStream::Impl::isNtlmLeg(const HttpMessage& head) const {
    const bool server = head.statusCode() == 401 && serverNtlm;
    const bool viaProxy = head.statusCode() == 407 && proxy.kind == ProxySettings::Kind::Http && proxy.ntlm;
    if (!server && !viaProxy) return false;
    for (const auto& value : head.rawHeaderValues(server ? "WWW-Authenticate" : "Proxy-Authenticate")) {
        std::string_view v(value);
        if (v.size() > 5 && (v.substr(0, 5) == "NTLM " || v.substr(0, 5) == "ntlm ")) return true;
    }
    return false;
}

void HttpReadStream::Impl::setReuseOptions() {
    CURL* e = easy.get();
    if (!persistent || maxIdle <= 0) {
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        return;
    }
    if (connectionId != 0 && !driver->knowsConnection(connectionId)) curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, std::max(1L, static_cast<long>(std::ceil(maxIdle))));
}

// ---- Impl: events ----

void HttpReadStream::Impl::signal() {
    if (!scheduled || signalPending || phase == StreamPhase::Closed || !loop) return;
    signalPending = true;
    std::weak_ptr<Impl> weak = shared_from_this();
    loop->post(
        [weak] {
            if (auto s = weak.lock()) s->deliver();
        },
        mode);
}

// The next event owed, in the order open, bytes, end; the phase and status move with it.
std::optional<StreamEvent> HttpReadStream::Impl::takeDueEvent() {
    if (openEventDue) {
        openEventDue = false;
        if (status == StreamStatus::Opening) status = StreamStatus::Open;
        return StreamEvent::OpenCompleted;
    }
    if (bytesEventDue && buffered() > 0) {
        bytesEventDue = false;
        return StreamEvent::HasBytesAvailable;
    }
    if (finalEventDue()) {
        phase = StreamPhase::Finished;
        status = error ? StreamStatus::Error : StreamStatus::AtEnd;
        return error ? StreamEvent::ErrorOccurred : StreamEvent::EndEncountered;
    }
    return std::nullopt;
}

// Every event already owed goes out in this one task (a small exchange owes open, bytes and end
// at once), each after the client returned from the one before; the client may close or
// unschedule the stream in between. A nested run inside a callback is still fed: a signal made
// meanwhile posts a delivery of its own, which takes the next event in order.
void HttpReadStream::Impl::deliver() {
    signalPending = false;
    auto keep = shared_from_this();
    // Bounded, so that bytes arriving inside the callbacks cannot hold the loop.
    constexpr int kEventsPerTask = 3;
    for (int i = 0; i < kEventsPerTask; ++i) {
        if (!scheduled || phase == StreamPhase::Closed) return;
        std::optional<StreamEvent> event = takeDueEvent();
        if (!event) return;
        HttpReadStreamRef stream = outer.lock();
        if (!stream) return;
        if (std::shared_ptr<const Client> c = client) (*c)(*stream, *event);
    }
    if (scheduled && phase != StreamPhase::Closed && eventDue()) signal();
}

// ---- Impl: transfer ----

// Out of the multi handle with its timer stopped; the transfer is over.
void HttpReadStream::Impl::endTransfer() {
    if (inMulti() && driver) driver->remove(easy.get());
    if (timer) timer->disarm();
    phase = StreamPhase::Ended;
}

void HttpReadStream::Impl::onTransferDone(CURLcode rc) {
    long osErrno = 0, verify = 0, connectCode = 0, connects = 0;
    curl_off_t uploaded = 0;
    CURL* e = easy.get();
    curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osErrno);
    curl_easy_getinfo(e, CURLINFO_SSL_VERIFYRESULT, &verify);
    curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    curl_easy_getinfo(e, CURLINFO_NUM_CONNECTS, &connects);
    curl_easy_getinfo(e, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    bytesWritten = static_cast<uint64_t>(uploaded);
    reused = connects == 0;
    endTransfer();
    if (rc == CURLE_OK && response) {
        error = checkBodyComplete();
    } else if (headError) {
        error = headError;
    } else if (tunneling && connectResponse && connectResponse->isHeaderComplete() && connectCode >= 300) {
        // The proxy refused the tunnel: its answer is the response (407 lets the client
        // authenticate with the proxy).
        response = connectResponse;
        buffer.clear();
        readPos = 0;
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

// libcurl ends a transfer well when the connection closes after a body whose length it could
// not read; the bytes that arrived are held against the announced length all the same.
ErrorRef HttpReadStream::Impl::checkBodyComplete() const {
    const HttpBodyLength length = HttpBodyLength::of(*response, request->method());
    if (length.kind == HttpBodyLength::Kind::Invalid) return networkError(kNetErrorBadServerResponse);
    if (length.kind == HttpBodyLength::Kind::Exact && bodyBytesReceived != length.bytes)
        return networkError(kNetErrorNetworkConnectionLost);
    return nullptr;
}

void HttpReadStream::Impl::fail(ErrorRef err) {
    if (!inMulti()) return;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_SIZE_UPLOAD_T, &uploaded);
    bytesWritten = static_cast<uint64_t>(uploaded);
    endTransfer();
    error = std::move(err);
    signal();
}

void HttpReadStream::Impl::applyPause() {
    if (!inMulti() || !easy) return;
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
    int bits = (recvPaused ? CURLPAUSE_RECV : 0) | (bodyBlocked ? CURLPAUSE_SEND : 0);
    driver->pause(easy.get(), bits);
}

void HttpReadStream::Impl::armTimer() {
    if (!inMulti()) return;
    auto now = SteadyClock::now();
    double next = -1;
    auto consider = [&](SteadyClock::time_point at) {
        double d = std::chrono::duration<double>(at - now).count();
        if (next < 0 || d < next) next = std::max(d, 0.0);
    };
    if (bodyBlocked) consider(bodyRetryAt);
    if (idleTimeout > 0) consider(lastActivity + secondsAsDuration(idleTimeout));
    if (next < 0) return;
    if (!timer) {
        timer = std::make_unique<MonotonicTimerFd>();
        std::weak_ptr<Impl> weak = shared_from_this();
        timerSource = loop->addFdSource(
            timer->fd(), POLLIN,
            [weak](short) {
                if (auto s = weak.lock()) s->onTimer();
            },
            mode);
    }
    timer->arm(next);
}

void HttpReadStream::Impl::onTimer() {
    if (timer) timer->clear();
    if (!inMulti()) return;
    auto now = SteadyClock::now();
    if (bodyBlocked && now >= bodyRetryAt) {
        bodyBlocked = false;
        touch();
        applyPause();
        if (!inMulti()) return;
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
    client = nullptr;
    releaseEasy();
    phase = StreamPhase::Closed;
    if (status != StreamStatus::NotOpen) status = StreamStatus::Closed;
}

size_t HttpReadStream::Impl::headerCallback(char* p, size_t size, size_t n, void* ud) {
    auto* s = static_cast<Impl*>(ud);
    size_t len = size * n;
    std::string_view line(p, len);
    s->touch();
    if (s->tunneling) {
        curl_off_t appConnect = 0;
        curl_easy_getinfo(s->easy.get(), CURLINFO_APPCONNECT_TIME_T, &appConnect);
        if (appConnect == 0) {
            // Still the proxy's answer to CONNECT.
            if (line.substr(0, 5) == "HTTP/") s->connectResponse = HttpMessage::createEmptyResponse();
            if (s->connectResponse) s->connectResponse->appendHeaderLine(line);
            return len;
        }
    }
    if (s->response) return len;  // trailer fields after a chunked body
    if (!s->parsing) s->parsing = HttpMessage::createEmptyResponse();
    if (!s->parsing->appendHeaderLine(line)) {
        s->headError = networkError(kNetErrorBadServerResponse);
        return 0;
    }
    if (s->parsing->isHeaderComplete() && s->parsing->statusCode() != 0) {
        if (HttpBodyLength::of(*s->parsing, s->request->method()).kind == HttpBodyLength::Kind::Invalid) {
            s->headError = networkError(kNetErrorBadServerResponse);
            return 0;
        }
        // A challenge in the middle of an NTLM handshake is libcurl's to answer, not the response.
        if (!s->isNtlmLeg(*s->parsing)) s->response = s->parsing;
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
    s->bodyBytesReceived += len;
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
        s->bodyRetryAt = SteadyClock::now() + secondsAsDuration(kBodyRetrySeconds);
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

HttpReadStream::HttpReadStream() : impl_(std::make_shared<Impl>()) {}

HttpReadStream::~HttpReadStream() {
    if (!impl_->loop || impl_->loop->isCurrent()) {
        impl_->shutdown();
        return;
    }
    // Another thread drops the last reference: the stream's state belongs to its own thread,
    // so it is finished there and not touched here. Until then deliveries find no stream.
    std::shared_ptr<Impl> impl = impl_;
    impl_->loop->post([impl] { impl->shutdown(); }, RunLoop::kCommonModes);
}

HttpReadStreamRef HttpReadStream::create(HttpMessageRef request, RequestBodyRef body) {
    if (!request || !request->isRequest()) return nullptr;
    auto s = HttpReadStreamRef(new HttpReadStream());
    s->impl_->outer = s;
    s->impl_->request = std::move(request);
    s->impl_->body = std::move(body);
    return s;
}

void HttpReadStream::setAttemptPersistentConnection(bool attempt) { impl_->persistent = attempt; }
void HttpReadStream::setConnectionId(uint64_t id) { impl_->connectionId = id; }
void HttpReadStream::setConnectionMaxIdleSeconds(double seconds) { impl_->maxIdle = seconds; }
void HttpReadStream::setTlsSettings(TlsSettings settings) { impl_->tls = std::move(settings); }
void HttpReadStream::setProxy(ProxySettings proxy) { impl_->proxy = std::move(proxy); }
void HttpReadStream::setServerNtlmCredentials(NtlmCredentials credentials) {
    impl_->serverNtlm = std::move(credentials);
}
void HttpReadStream::setIdleTimeout(double seconds) {
    impl_->idleTimeout = seconds;
    if (impl_->inMulti()) {
        impl_->touch();
        impl_->armTimer();
    }
}
void HttpReadStream::setClient(Client client) {
    impl_->client = client ? std::make_shared<const Client>(std::move(client)) : nullptr;
}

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
    if (s.status != StreamStatus::NotOpen || s.phase != StreamPhase::Idle) return false;
    if (!s.loop) schedule(RunLoop::current());
    // The transfer belongs to the scheduling loop's thread; opening from elsewhere would race it.
    if (!s.loop->isCurrent()) return false;
    s.status = StreamStatus::Opening;
    s.openEventDue = true;
    s.driver = CurlMultiDriver::forLoop(*s.loop, s.mode);
    s.touch();
    if (ErrorRef err = s.configure()) {
        s.phase = StreamPhase::Ended;
        s.error = err;
    } else {
        s.driver->add(s.easy.get());
        s.phase = StreamPhase::Transferring;
        s.armTimer();
        s.driver->startAdded();
    }
    s.signal();
    return true;
}

long HttpReadStream::read(char* buffer, size_t maxLength) {
    auto& s = *impl_;
    if (s.phase == StreamPhase::Closed) return -1;
    size_t avail = s.buffered();
    if (avail == 0) {
        if (s.error) return -1;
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
        if (s.finalEventDue()) return s.error ? StreamStatus::Error : StreamStatus::AtEnd;
    }
    return s.status;
}

ErrorRef HttpReadStream::error() const { return impl_->error; }
HttpMessageRef HttpReadStream::responseHeader() const { return impl_->response; }

uint64_t HttpReadStream::requestBytesWritten() const {
    auto& s = *impl_;
    if (s.inMulti() && s.easy) {
        curl_off_t uploaded = 0;
        curl_easy_getinfo(s.easy.get(), CURLINFO_SIZE_UPLOAD_T, &uploaded);
        return static_cast<uint64_t>(uploaded);
    }
    return s.bytesWritten;
}

bool HttpReadStream::connectionWasReused() const { return impl_->reused; }
const HttpMessageRef& HttpReadStream::request() const { return impl_->request; }

}  // namespace platform::net
