#pragma once
// The HTTP read stream: one request/response exchange over a (possibly shared) connection,
// event driven on the run loop of the thread that schedules it. libcurl's multi interface does
// the wire work underneath, driven by that run loop's file-descriptor sources; it never follows
// redirects, decodes content, keeps cookies, speaks HTTP/2, sends "Expect:" or reads proxy
// settings from the environment — the HTTP client does those things itself.
//
// Use, all on one thread: create, set properties, setClient, schedule, open; on
// HasBytesAvailable call read() (pull reads of any size), take responseHeader() once it is
// there (always before the first body byte is readable); EndEncountered or ErrorOccurred end
// the exchange; close. Events are delivered only on the scheduling thread, one per run-loop
// turn, never from inside open(), read() or close().
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Secret.h"
#include "platform/network/HttpMessage.h"
#include "platform/network/TlsIdentity.h"

namespace platform::net {

// The platform's event numbers.
enum class StreamEvent : int { OpenCompleted = 1, HasBytesAvailable = 2, ErrorOccurred = 8, EndEncountered = 16 };
enum class StreamStatus : int { NotOpen = 0, Opening = 1, Open = 2, Reading = 3, AtEnd = 5, Closed = 6, Error = 7 };

// A request body the stream pulls from; it must be able to start again from the beginning,
// because a request on a reused connection that turns out dead is sent again.
class RequestBody {
public:
    virtual ~RequestBody();
    // Total size when known (sent as Content-Length); empty sends the body chunked unless the
    // message carries its own Content-Length.
    virtual std::optional<uint64_t> length() const = 0;
    // Bytes read (> 0), 0 at the end, kWouldBlock when nothing may be sent right now (the
    // stream asks again shortly), or kFailed (error() tells why).
    static constexpr long kWouldBlock = -2;
    static constexpr long kFailed = -1;
    virtual long read(char* buffer, size_t maxLength) = 0;
    // Back to the first byte; false when impossible.
    virtual bool rewind() = 0;
    virtual ErrorRef error() const { return nullptr; }

    static std::shared_ptr<RequestBody> fromData(std::string bytes);
    // Null when the file cannot be opened. The length is the file's size when created.
    static std::shared_ptr<RequestBody> fromFile(const std::string& path);
};
using RequestBodyRef = std::shared_ptr<RequestBody>;

// kCFStreamPropertySSLSettings.
struct TlsSettings {
    bool validatesCertificateChain = true;
    // Either of these turns chain validation off (the TLS library cannot relax them alone).
    bool allowsExpiredCertificates = false;
    bool allowsAnyRoot = false;
    // Absent: check the certificate against the URL's host. Empty text: no name check.
    std::optional<std::string> peerName;
    // Client identity, sent with its own chain and then `certificatesPem`.
    TlsIdentityRef identity;
    std::vector<std::string> certificatesPem;
};

// Credentials the stream answers NTLM challenges with by itself, so that every leg of the
// handshake runs on one connection. An empty domain sends the user name alone.
struct NtlmCredentials {
    std::string user;
    std::string domain;
    Secret password;
};

// kCFStreamPropertyHTTPProxy / kCFStreamPropertySOCKSProxy. An "https" URL through an HTTP
// proxy goes through a CONNECT tunnel.
struct ProxySettings {
    enum class Kind { None, Http, Socks } kind = Kind::None;
    std::string host{};
    int port = 0;
    // SOCKS5 user name and password (HTTP proxies authenticate through the message's
    // "Proxy-Authorization" header instead).
    std::string socksUser{};
    Secret socksPassword{};
    // An HTTP proxy that asks for NTLM.
    std::optional<NtlmCredentials> ntlm{};
};

class HttpReadStream;
using HttpReadStreamRef = std::shared_ptr<HttpReadStream>;

class HttpReadStream : public Object {
public:
    // CFReadStreamCreateForHTTPRequest (body from the message) and ...ForStreamedHTTPRequest
    // (body pulled from `body`, which wins over the message's body).
    static HttpReadStreamRef create(HttpMessageRef request, RequestBodyRef body = nullptr);

    // Properties; effective when set before open().
    // kCFStreamPropertyHTTPAttemptPersistentConnection (default false, as the platform): false
    // opens a new connection and closes it after the exchange.
    void setAttemptPersistentConnection(bool attempt);
    // The connection record this stream belongs to. A record number the scheduling thread has
    // not seen yet opens a new connection; a known one may take any idle connection to the
    // same host, scheme and port. 0 (default) always may.
    void setConnectionId(uint64_t id);
    // An idle connection older than this is not reused (default 60 s).
    void setConnectionMaxIdleSeconds(double seconds);
    void setTlsSettings(TlsSettings settings);
    void setProxy(ProxySettings proxy);
    // A server that asks for NTLM.
    void setServerNtlmCredentials(NtlmCredentials credentials);
    // Fails the stream with a time-out (-1001) after this many seconds without progress while
    // the stream waits on the server. 0 (default): no limit; the client keeps its own clock.
    void setIdleTimeout(double seconds);

    // CFReadStreamSetClient; an empty function removes the client.
    using Client = std::function<void(HttpReadStream& stream, StreamEvent event)>;
    void setClient(Client client);

    // Scheduling on a run loop (only one at a time); the stream then runs on that loop's thread
    // and every other call must come from it. Unscheduling holds back events (and, once its
    // buffer is full, the download) until scheduled again on the same loop.
    void schedule(RunLoop& loop, std::string_view mode = RunLoop::kDefaultMode);
    void unschedule();
    bool isScheduled() const;

    // Starts the exchange; without a prior schedule it schedules on the current thread's loop.
    // False when already opened or closed, or when called off the scheduling loop's thread.
    // Failures to start are reported as an error event.
    bool open();
    // Up to `maxLength` body bytes: > 0 bytes copied; 0 when nothing is buffered (status()
    // AtEnd tells the end); -1 after an error (error() tells it).
    long read(char* buffer, size_t maxLength);
    bool hasBytesAvailable() const;
    // Ends the exchange; an unfinished one closes its connection. No event follows.
    void close();

    StreamStatus status() const;
    ErrorRef error() const;
    // kCFStreamPropertyHTTPResponseHeader: the response head once complete, else null.
    HttpMessageRef responseHeader() const;
    // kCFStreamPropertyHTTPRequestBytesWrittenCount: body bytes sent so far.
    uint64_t requestBytesWritten() const;
    // The exchange ran on a connection opened earlier (for diagnostics and tests).
    bool connectionWasReused() const;
    const HttpMessageRef& request() const;

    std::string className() const override { return "CFReadStream"; }
    ~HttpReadStream() override;

    struct Impl;

private:
    HttpReadStream();
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::net
