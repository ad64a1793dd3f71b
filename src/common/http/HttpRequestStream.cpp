// The stream side of a request: creating and scheduling the read stream, sharing persistent
// connections through the class-wide pool, reading headers and body, finishing, redirects, one
// reconnect for a dead reused connection, and answering from the download cache.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/foundation/Check.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/network/Charset.h"
#include "platform/network/HttpCookieStorage.h"
#include "platform/network/NetErrors.h"
#include "src/common/http/HttpBodyLimits.h"
#include "src/common/http/HttpFileWriter.h"
#include "src/common/http/HttpInputStream.h"
#include "src/common/http/HttpRequestDelegate.h"
#include "src/common/http/HttpRequestEngine.h"
#include "src/common/http/HttpRequestError.h"
#include "src/common/http/HttpRequestShared.h"
#include "src/common/http/HttpTemporaryFiles.h"
#include "src/common/utils/GzipDecompressor.h"

namespace common::http {

using platform::Clock;
using platform::DictRef;
using platform::ErrorRef;
using platform::FileUtil;
using platform::net::HttpReadStream;
using platform::net::StreamEvent;

namespace {

std::string streamTemporaryFilePath() { return HttpTemporaryFiles::newDownloadPath(); }

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string streamHeaderValue(const DictRef& headers, std::string_view name) {
    if (!headers) return {};
    platform::Value v = headers->get(name);
    return v.isString() ? v.str() : std::string();
}

bool hasHeader(const DictRef& headers, std::string_view name) { return headers && headers->has(name); }

// What inflation reports for a gzip stream that stops before its end.
constexpr int kInflateStreamCutShort = -5;

constexpr const char* kPartLengthFormat =
    "The server's part of the download does not hold the %llu bytes its Content-Range names";

// "Content-Length" is decimal whatever its leading zeros ("010" is ten), as servers mean it.
unsigned long long contentLengthValue(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

ErrorRef bodyTooLargeError(uint64_t bound) {
    return HttpRequestError::make(
        ConnectionFailureErrorType,
        platform::fmt("The response is larger than the %llu bytes a response kept in memory may hold",
                      static_cast<unsigned long long>(bound)));
}

// A compressed body kept to be inflated when it is read must inflate within the bounds; one
// that does not inflate at all is left as it was (it reads as no data).
ErrorRef bodyInMemoryPastLimits(const std::shared_ptr<std::string>& body, bool inflatedLater, uint64_t requestBound) {
    if (!body || !inflatedLater) return nullptr;
    ErrorRef err;
    bool pastLimit = false;
    utils::HttpDataDecompressor::inflatedSize(*body, HttpBodyLimits::inflateLimits(true, requestBound), &err,
                                              &pastLimit);
    return pastLimit ? err : nullptr;
}

// Scheme, host and port (the scheme's default when none is written) all equal.
bool isSameOrigin(const platform::net::Url& a, const platform::net::Url& b) {
    auto port = [](const platform::net::Url& u) {
        if (u.port()) return *u.port();
        const std::string scheme = u.schemeLower();
        return scheme == "https" ? 443 : scheme == "http" ? 80 : 0;
    };
    return a.schemeLower() == b.schemeLower() && lower(a.host().value_or("")) == lower(b.host().value_or("")) &&
           port(a) == port(b);
}

void removeHeaderIgnoringCase(const DictRef& headers, std::string_view name) {
    if (!headers) return;
    std::vector<std::string> names;
    for (const auto& e : headers->entries())
        if (lower(e.key) == lower(std::string(name))) names.push_back(e.key);
    for (const auto& n : names) headers->remove(n);
}

ErrorRef moveFileError(const std::string& from, const std::string& to, int e) {
    return HttpRequestError::make(FileManagementError, platform::fmt(HttpRequestError::kCannotMoveFileFormat, from, to),
                                  platform::net::posixError(platform::net::bsdErrno(e)));
}

// A download is put in place only over a file: a folder there is the caller's, kept whole.
ErrorRef placeFileError(const std::string& from, const std::string& to, int e) {
    if (e != EISDIR) return moveFileError(from, to, e);
    return HttpRequestError::make(
        FileManagementError, platform::fmt("A folder stands at '%@', where the download was to go; it is kept", to),
        platform::net::posixError(platform::net::bsdErrno(e)));
}

ErrorRef linkRefusedError(const std::string& path) {
    return HttpRequestError::make(
        FileManagementError,
        platform::fmt("The download's temporary path '%@' is a symbolic link; nothing is written through it", path),
        platform::net::posixError(platform::net::bsdErrno(ELOOP)));
}

// Why a download's file could not be opened: a link or something other than a file stands at
// the path (it is left as it is), or the file system's own reason.
ErrorRef openFileError(const std::string& path, const ErrorRef& cause) {
    struct stat st {};
    const bool standing = ::lstat(path.c_str(), &st) == 0;
    if (standing && S_ISLNK(st.st_mode)) return linkRefusedError(path);
    if (standing && !S_ISREG(st.st_mode))
        return HttpRequestError::make(
            FileManagementError,
            platform::fmt("The download's temporary path '%@' is not a file; it is left as it is", path), cause);
    return HttpRequestError::make(FileManagementError, platform::fmt(HttpRequestError::kNoFileAttributesFormat, path),
                                  cause);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The engine's life

HttpRequestEngine::HttpRequestEngine(HttpRequest& face) : face_(face) {}

// Destroyed with the face, on whichever thread let the face go: shutDown has moved the stream
// to its own thread by then.
HttpRequestEngine::~HttpRequestEngine() = default;

void HttpRequestEngine::shutDown(platform::RunLoop* requestLoop, const std::string& mode) {
    // The last reference to the face is gone: no step can run any more, on any thread.
    postBodyReadStream_.reset();
    if (!readStream_) return;
    // The last running stream going away still owes the delayed hide.
    if (readStreamIsScheduled_ && HttpRequest::shared().connections.streamStopped())
        HttpRequest::hideNetworkActivityIndicatorAfterDelay();
    // The stream belongs to the request's thread: it is let go there, never from the thread
    // that happens to drop the last reference (its events may be arriving meanwhile; the
    // client finds no request by then).
    auto letGo = [stream = std::move(readStream_), close = !face_.connectionCanBeReused_] {
        stream->setClient({});
        if (close) stream->close();
    };
    if (!requestLoop || requestLoop->isCurrent()) letGo();
    else requestLoop->post(std::move(letGo), mode);
}

bool HttpRequestEngine::hasMessage() const {
    sequence_.check();
    return face_.request_ != nullptr;
}

// ---------------------------------------------------------------------------------------------
// A load's message and its answer from the cache

void HttpRequestEngine::runFromCacheOnMainThread() {
    answeringFromCacheOnMain_ = true;
    run();
}

void HttpRequestEngine::run() {
    sequence_.check();
    // Taken at once: when the cache cannot answer, the network thread runs this engine again
    // as soon as it is handed over, so nothing here may touch the flag after that.
    const bool answeringFromCacheOnMain = std::exchange(answeringFromCacheOnMain_, false);
    HttpRequest& r = face_;
    if (!r.requestLoop_ || !r.isSynchronous_) r.requestLoop_ = &platform::RunLoop::current();

    // Background tasks: none here (isMultitaskingSupported answers NO).

    if (r.error()) {
        r.complete_ = true;
        r.deliverPendingFailure();
        r.markAsFinished();
        return;
    }
    r.complete_ = false;
    r.didUseCachedResponse_ = false;

    if (!r.url_) {
        r.failWithError(HttpRequestError::unableToCreateRequest());
        return;
    }

    HttpRequestRef head = r.mainRequest();
    if (!head) {
        r.buildPostBody();
        if (r.error()) return;
    }

    if (r.requestMethod_ != "GET") r.setDownloadCache(nullptr);

    platform::net::HttpMessageRef message = platform::net::HttpMessage::createRequest(
        r.requestMethod_, *r.url_,
        r.useHTTPVersionOne_ ? platform::net::kHttpVersion1_0 : platform::net::kHttpVersion1_1);
    {
        platform::MutexLock lock(r.cancelledLock_);
        r.request_ = message;
    }
    if (!message) {
        r.failWithError(HttpRequestError::unableToCreateRequest());
        return;
    }

    if (head) head->buildRequestHeaders();
    r.buildRequestHeaders();

    sentCacheValidators_ = false;
    if (auto cache = r.downloadCache()) {
        if (r.cachePolicy_ == UseDefaultCachePolicy) r.setCachePolicy(cache->defaultCachePolicy());
        if (auto usable = usableCachedResponse(*cache)) {
            useDataFromCache(std::move(*usable));
            return;
        }
        if ((r.cachePolicy_ & (RevalidateWhenStaleCachePolicy | AlwaysRevalidateCachePolicy)) &&
            !withoutCacheValidators_) {
            if (DictRef stored = cache->cachedResponseHeadersForURL(*r.url_)) {
                platform::Value etag = stored->get("Etag");
                if (etag.isString()) r.addRequestHeader("If-None-Match", etag.str());
                platform::Value lastModified = stored->get("Last-Modified");
                if (lastModified.isString()) r.addRequestHeader("If-Modified-Since", lastModified.str());
                sentCacheValidators_ = etag.isString() || lastModified.isString();
            }
        }
    }
    if (answeringFromCacheOnMain) {
        // Nothing of a load exists yet: the engine goes to the network thread with the request.
        sequence_.detach();
        r.continueOnNetworkThread();
        return;
    }

    applyAuthorizationHeader();

    if (DictRef headers = r.requestHeaders()) {
        for (const auto& e : headers->entries()) message->setHeaderField(e.key, e.value.description());
    }

    if (!configureProxies()) return;
    startRequest();
}

// ---------------------------------------------------------------------------------------------
// Starting a load

void HttpRequestEngine::startRequest() {
    sequence_.check();
    HttpRequest& r = face_;
    if (r.isCancelled()) return;

    r.load_.begin();
    r.requestStarted();
    resetForNewLoad();
    freezeSettings();
    closeAbandonedDownloadWriters();
    releaseEarlierStream();
    if (!createReadStream()) {
        r.failWithError(
            HttpRequestError::make(InternalErrorWhileBuildingRequestType, HttpRequestError::kUnableToCreateReadStream));
        return;
    }
    applyTlsSettings();
    applyProxySettings();
    if (auto ntlm = ntlmCredentialsForStream(false)) readStream_->setServerNtlmCredentials(std::move(*ntlm));
    const platform::net::HttpReadStreamRef previous = takeConnection();
    scheduleOrHoldBack();
    if (!openReadStream(previous)) return;
    resetProgressForNewLoad();
    r.setLastActivityTime(Clock::now());
    r.startStatusTimer();
}

// The settings this load reads, in one look under the face's lock. A proxy without a type is an
// HTTP proxy, and a URL without host or scheme cannot share a connection: both are written back.
void HttpRequestEngine::freezeSettings() {
    HttpRequest& r = face_;
    platform::MutexLock lock(r.cancelledLock_);
    LoadSettings& s = settings_;
    s.host = r.url_->host();
    s.scheme = r.url_->scheme();
    s.port = r.url_->port().value_or(0);
    s.https = r.url_->schemeLower() == "https";
    s.message = r.request_;
    s.streamFromDisk = r.shouldStreamPostDataFromDisk_;
    s.bodyFilePath = r.postBodyFilePath_;
    s.compressedBodyFilePath = r.compressedPostBodyFilePath_;
    s.bodyBytes = r.shouldCompressRequestBody_ && r.compressedPostBody_ ? r.compressedPostBody_ : r.postBody_;
    s.postLength = r.postLength_;
    s.timeOutSeconds = r.timeOutSeconds_;
    s.validatesSecureCertificate = r.validatesSecureCertificate_;
    s.clientIdentity = r.clientCertificateIdentity_;
    s.clientCertificates = r.clientCertificates_;
    if (r.proxyHost_ && r.proxyPort_ && !r.proxyType_) r.proxyType_ = std::string("HTTP");
    s.proxyHost = r.proxyHost_;
    s.proxyType = r.proxyType_;
    s.proxyPort = r.proxyPort_;
    if (!s.host || !s.scheme) r.shouldAttemptPersistentConnection_ = false;
    s.attemptPersistentConnection = r.shouldAttemptPersistentConnection_;
    s.persistentConnectionTimeoutSeconds = r.persistentConnectionTimeoutSeconds_;
}

void HttpRequestEngine::resetForNewLoad() {
    HttpRequest& r = face_;
    r.downloadComplete_ = false;
    r.complete_ = false;
    r.totalBytesRead_ = 0;
    lastBytesRead_ = 0;
    if (lastBytesSent_ > 0) removeUploadProgressSoFar();
    lastBytesSent_ = 0;
    publishProgressCounters();
    r.contentLength_ = 0;
    platform::MutexLock lock(r.cancelledLock_);
    if (r.load_.redirectCount() == 0) r.originalURL_ = r.url_;
    r.responseHeaders_.reset();
    // A download's reply that is not the download keeps its body here; a new load starts empty.
    r.rawResponseData_ = r.downloadDestinationPath_ ? nullptr : std::make_shared<std::string>();
    r.downloadCompletedByLeftover_ = false;
    downloadReply_.reset();
    partBytesReceived_ = 0;
    // A body read again (a reconnect, a time-out retry) is inflated from its own start.
    dataDecompressor_.reset();
}

// A time-out retry leaves the download writers of the abandoned load open: close them so the
// file holds every byte received, and ask for what follows those bytes when resuming (the
// first chunk then appends), else the file is written again from the start.
void HttpRequestEngine::closeAbandonedDownloadWriters() {
    if (!fileDownloadOutputStream_ && !inflatedFileDownloadOutputStream_) return;
    closeDownloadWriters();
    const platform::net::HttpMessageRef& message = settings_.message;
    if (face_.allowResumeForFileDownloads_ && message && message->headerField("Range")) {
        face_.updatePartialDownloadSize();
        message->setHeaderField("Range", platform::fmt("bytes=%llu-", face_.partialDownloadSize_.load()));
    }
}

// A stream left from an earlier load of this request (a time-out retry or an authentication
// restart) is replaced; one that is not its connection's last stream is closed here, the
// others when the new stream is open.
void HttpRequestEngine::releaseEarlierStream() {
    if (readStream_) {
        unscheduleReadStream();
        if (!connectionInfo_ || connectionInfo_->stream != readStream_) {
            readStream_->setClient({});
            readStream_->close();
        }
        readStream_.reset();
    }
    readStreamIsScheduled_ = false;
}

// The body stream (from the file, the compressed file, or the data in memory) and the read
// stream over it; false when either cannot be made.
bool HttpRequestEngine::createReadStream() {
    const LoadSettings& s = settings_;
    HttpRequestRef me = self();
    postBodyReadStream_.reset();
    if (s.streamFromDisk && s.bodyFilePath && FileUtil::fileExists(*s.bodyFilePath)) {
        const std::string& path = s.compressedBodyFilePath && FileUtil::fileExists(*s.compressedBodyFilePath)
                                      ? *s.compressedBodyFilePath
                                      : *s.bodyFilePath;
        postBodyReadStream_ = HttpInputStream::inputStreamWithFileAtPath(path, me);
        if (!postBodyReadStream_) return false;
    } else if (s.bodyBytes && !s.bodyBytes->empty()) {
        postBodyReadStream_ = HttpInputStream::inputStreamWithData(*s.bodyBytes, me);
    }
    readStream_ = HttpReadStream::create(s.message, postBodyReadStream_);
    return readStream_ != nullptr;
}

void HttpRequestEngine::applyTlsSettings() {
    const LoadSettings& s = settings_;
    if (!s.https) return;
    platform::net::TlsSettings tls;
    bool set = false;
    if (!s.validatesSecureCertificate) {
        tls.allowsExpiredCertificates = true;
        tls.allowsAnyRoot = true;
        tls.validatesCertificateChain = false;
        tls.peerName = std::string();
        set = true;
    }
    if (s.clientIdentity) {
        tls.identity = s.clientIdentity;
        tls.certificatesPem = s.clientCertificates;
        set = true;
    }
    if (set) readStream_->setTlsSettings(std::move(tls));
}

void HttpRequestEngine::applyProxySettings() {
    const LoadSettings& s = settings_;
    if (!s.proxyHost || !s.proxyPort) return;
    platform::net::ProxySettings proxy;
    proxy.kind = lower(s.proxyType.value_or("HTTP")).find("socks") != std::string::npos
                     ? platform::net::ProxySettings::Kind::Socks
                     : platform::net::ProxySettings::Kind::Http;
    proxy.host = *s.proxyHost;
    proxy.port = s.proxyPort;
    proxy.ntlm = ntlmCredentialsForStream(true);
    readStream_->setProxy(std::move(proxy));
}

// Connections. Only the network thread shares them: a stream belongs to the thread that
// schedules it, so a synchronous request on its own thread keeps to its own connections.
// Answers the stream last opened on the connection taken, to be closed once the new one is open.
platform::net::HttpReadStreamRef HttpRequestEngine::takeConnection() {
    expirePersistentConnections();
    const LoadSettings& s = settings_;
    const bool onNetworkThread = HttpRequest::threadForRequest(&face_).isCurrent();
    if (!s.attemptPersistentConnection || !onNetworkThread) {
        connectionInfo_.reset();
        face_.connectionId_ = 0;
        return nullptr;
    }
    HttpConnectionPool::Claim claim;
    claim.current = connectionInfo_;
    claim.requestId = requestID_;
    claim.host = *s.host;
    claim.scheme = *s.scheme;
    claim.port = s.port;
    claim.now = Clock::now();
    HttpConnectionPool& pool = HttpRequest::shared().connections;
    HttpConnectionPool::Grant grant = pool.claim(claim, readStream_);
    connectionInfo_ = grant.record;
    requestID_ = grant.requestId;
    const uint64_t connectionId = pool.idOf(connectionInfo_);
    face_.requestID_ = requestID_;
    face_.connectionId_ = connectionId;
    readStream_->setAttemptPersistentConnection(true);
    readStream_->setConnectionMaxIdleSeconds(s.persistentConnectionTimeoutSeconds);
    readStream_->setConnectionId(connectionId);
    return grant.previousStream;
}

// Throttling may hold the stream back until its wake-up time: it is then bound to the
// request's loop (open would otherwise schedule it) but not scheduled.
void HttpRequestEngine::scheduleOrHoldBack() {
    if (HttpRequest::shared().bandwidth.shouldHoldBack(Clock::now())) {
        readStream_->schedule(*face_.requestLoop_.load(), face_.runLoopMode_);
        readStream_->unschedule();
    } else {
        scheduleReadStream();
    }
}

bool HttpRequestEngine::openReadStream(const platform::net::HttpReadStreamRef& previous) {
    std::weak_ptr<HttpRequest> weak = self();
    readStream_->setClient([weak](HttpReadStream& stream, StreamEvent event) {
        if (auto r = weak.lock()) {
            HttpRequestEngine& engine = *r->engine_;
            if (engine.readStream_.get() == &stream) engine.handleNetworkEvent(event);
        }
    });
    const bool opened = readStream_->open();
    if (previous && previous != readStream_) {
        previous->setClient({});
        previous->close();
    }
    if (opened) return true;
    face_.setConnectionCanBeReused(false);
    destroyReadStream();
    face_.failWithError(
        HttpRequestError::make(InternalErrorWhileBuildingRequestType, HttpRequestError::kUnableToStartConnection));
    return false;
}

void HttpRequestEngine::resetProgressForNewLoad() {
    HttpRequest& r = face_;
    if (r.mainRequest()) return;
    if (r.shouldResetUploadProgress_) {
        r.incrementUploadSizeBy(r.showAccurateProgress_ ? static_cast<long long>(settings_.postLength) : 1);
        r.deliverBytes(true, 0, 0, 1, 0);
    }
    if (r.shouldResetDownloadProgress_ && r.partialDownloadSize_ == 0) r.deliverBytes(false, 0, 0, 1, 0);
}

void HttpRequestEngine::expirePersistentConnections() {
    std::vector<platform::net::HttpReadStreamRef> toClose = HttpRequest::shared().connections.expire(Clock::now());
    if (toClose.empty()) return;
    // Pool streams belong to the network thread.
    auto closeAll = [toClose] {
        for (const auto& s : toClose) {
            s->setClient({});
            s->close();
        }
    };
    if (HttpRequest::threadForRequest().isCurrent()) closeAll();
    else HttpRequest::threadForRequest().perform(closeAll);
}

void HttpRequest::expirePersistentConnections() { HttpRequestEngine::expirePersistentConnections(); }

uint64_t HttpRequest::connectionID() const { return connectionId_; }

bool HttpRequest::isNetworkInUse() { return shared().connections.isNetworkInUse(); }

void HttpRequestEngine::scheduleReadStream() {
    if (!readStream_ || readStreamIsScheduled_) return;
    if (HttpRequest::shared().connections.streamStarted()) HttpRequest::showNetworkActivityIndicator();
    face_.setLastActivityTime(Clock::now());
    readStream_->schedule(*face_.requestLoop_.load(), face_.runLoopMode_);
    readStreamIsScheduled_ = true;
}

void HttpRequestEngine::unscheduleReadStream() {
    if (!readStream_ || !readStreamIsScheduled_) return;
    if (HttpRequest::shared().connections.streamStopped()) HttpRequest::hideNetworkActivityIndicatorAfterDelay();
    readStream_->unschedule();
    readStreamIsScheduled_ = false;
}

void HttpRequestEngine::destroyReadStream() {
    if (!readStream_) return;
    unscheduleReadStream();
    if (!face_.connectionCanBeReused()) {
        readStream_->setClient({});
        readStream_->close();
    }
    readStream_.reset();
}

void HttpRequestEngine::connectionAfterFailure(bool drop) {
    // The connection is not used again, so its stream is closed, not left for reuse.
    if (drop) face_.setConnectionCanBeReused(false);
    // Before the first load nothing is held (a request may fail before it starts, on the
    // caller's thread).
    if (!readStream_ && !connectionInfo_) return;
    sequence_.check();
    HttpConnectionPool& pool = HttpRequest::shared().connections;
    if (drop) {
        pool.drop(connectionInfo_);
        destroyReadStream();
    } else if (face_.connectionCanBeReused() && connectionInfo_) {
        pool.setExpiry(connectionInfo_, Clock::now() + settings_.persistentConnectionTimeoutSeconds);
    }
}

// ---------------------------------------------------------------------------------------------
// Stream events

void HttpRequestEngine::handleNetworkEvent(StreamEvent event) {
    sequence_.check();
    HttpRequestRef keep = self();
    HttpRequest& r = face_;
    if (!r.complete_ && !r.isCancelled()) {
        switch (event) {
            case StreamEvent::HasBytesAvailable: handleBytesAvailable(); break;
            case StreamEvent::ErrorOccurred: handleStreamError(); break;
            case StreamEvent::EndEncountered: handleStreamComplete(); break;
            default: break;
        }
        performThrottling();
    }
    if (r.downloadComplete_ && r.needsRedirect_) {
        if (!willAskDelegateToConfirmRedirect()) performRedirect();
    } else if (r.downloadComplete_ && r.authenticationNeeded_) {
        attemptToApplyCredentialsAndResume();
    }
}

bool HttpRequestEngine::readResponseHeaders() {
    HttpRequest& r = face_;
    r.authenticationNeeded_ = 0;
    if (!readStream_) return true;
    platform::net::HttpMessageRef head = readStream_->responseHeader();
    if (!head || !head->isHeaderComplete()) return true;

    {
        DictRef headers = head->headerFieldsDictionary();
        std::optional<std::string> statusLine = head->statusLine();
        platform::MutexLock lock(r.cancelledLock_);
        r.responseHeaders_ = std::move(headers);
        r.responseStatusMessage_ = std::move(statusLine);
    }
    r.responseStatusCode_ = head->statusCode();

    if (auto cache = r.downloadCache()) {
        if (auto usable = usableCachedResponse(*cache)) {
            cache->updateExpiryForRequest(r, r.secondsToCache_);
            useDataFromCache(std::move(*usable));
            return true;
        }
        if (r.responseStatusCode_ == 304 && sentCacheValidators_) {
            sendAgainWithoutCacheValidators();
            return false;
        }
    }

    if (r.responseStatusCode_ == 401 && r.shouldAnswerServerChallenges_) r.authenticationNeeded_ = 1;
    if (r.responseStatusCode_ == 407) r.authenticationNeeded_ = 2;
    storeBasicCredentialsAfterSuccess();

    r.parseStringEncodingFromHeaders();

    storeResponseCookies();
    if (!willRedirect()) countResponseSize();
    decideConnectionReuse(head->version() == platform::net::kHttpVersion1_0);

    r.requestReceivedResponseHeaders(r.responseHeaders_ ? r.responseHeaders_->copy() : nullptr);
    return true;
}

// The server says the stored copy is current, but that copy went after the validators were
// sent: a 304 answers nothing, so the request goes again without them and gets the body.
void HttpRequestEngine::sendAgainWithoutCacheValidators() {
    HttpRequest& r = face_;
    withoutCacheValidators_ = true;
    if (DictRef headers = r.requestHeaders()) {
        DictRef kept = headers->mutableCopy();
        kept->remove("If-None-Match");
        kept->remove("If-Modified-Since");
        r.setRequestHeaders(kept);
    }
    giveUpConnection();
    r.load_.cancel();
    run();
}

void HttpRequestEngine::storeResponseCookies() {
    HttpRequest& r = face_;
    if (!r.url_) return;
    std::vector<CookieRef> cookies =
        platform::net::HttpCookie::cookiesWithResponseHeaderFields(r.responseHeaders_, *r.url_, Clock::now());
    r.setResponseCookies(cookies);
    if (!r.useCookiePersistence_) return;
    platform::net::HttpCookieStorage::shared().setCookies(cookies, *r.url_);
    for (const auto& c : cookies) HttpRequest::addSessionCookie(c);
}

// The body's size goes to the main request of a HEAD request. Whether the size counts is this
// request's own choice: a queue clears the main request's reset flag when it adds the HEAD
// request, so that only the HEAD request reports the size.
void HttpRequestEngine::countResponseSize() {
    HttpRequest& r = face_;
    HttpRequestRef head = r.mainRequest();
    HttpRequest& target = head ? *head : r;
    const bool countSize = r.showAccurateProgress_ && r.shouldResetDownloadProgress_;
    if (!hasHeader(r.responseHeaders_, "Content-Length")) {
        if (!countSize) return;
        target.setShowAccurateProgress(false);
        target.incrementDownloadSizeBy(1);
        return;
    }
    const unsigned long long n = contentLengthValue(streamHeaderValue(r.responseHeaders_, "Content-Length"));
    if (head && r.allowCompressedResponse_ && n == 20 && countSize) {
        // The size of an empty gzip body: the real size is unknown.
        target.setShowAccurateProgress(false);
        target.incrementDownloadSizeBy(1);
        return;
    }
    target.contentLength_ = n;
    if (countSize) target.incrementDownloadSizeBy(static_cast<long long>(n + target.partialDownloadSize_));
}

// Each response decides anew: an earlier one in the same request (before a redirect) does not
// speak for this one. A "Keep-Alive" field allows reuse only for more than 5 requests, and sets
// the idle time.
void HttpRequestEngine::decideConnectionReuse(bool http10) {
    HttpRequest& r = face_;
    r.setConnectionCanBeReused(false);
    if (!settings_.attemptPersistentConnection) return;
    const std::string connection = lower(streamHeaderValue(r.responseHeaders_, "Connection"));
    if ((http10 && connection != "keep-alive") || connection == "close") return;
    if (!hasHeader(r.responseHeaders_, "Keep-Alive")) {
        r.setConnectionCanBeReused(true);
        return;
    }
    const std::string keepAlive = streamHeaderValue(r.responseHeaders_, "Keep-Alive");
    long timeout = 0, max = 0;
    const size_t t = keepAlive.find("timeout=");
    if (t != std::string::npos) timeout = std::strtol(keepAlive.c_str() + t + 8, nullptr, 10);
    const size_t m = keepAlive.find("max=", t == std::string::npos ? 0 : t);
    if (m != std::string::npos) max = std::strtol(keepAlive.c_str() + m + 4, nullptr, 10);
    if (max > 5) {
        r.setConnectionCanBeReused(true);
        settings_.persistentConnectionTimeoutSeconds = static_cast<double>(timeout);
        r.setPersistentConnectionTimeoutSeconds(static_cast<double>(timeout));
    }
}

void HttpRequest::parseStringEncodingFromHeaders() {
    std::string mime, charset;
    parseMimeType(&mime, &charset, streamHeaderValue(responseHeaders(), "Content-Type"));
    std::optional<platform::net::Charset> cs;
    if (!charset.empty()) cs = platform::net::Charset::named(charset);
    platform::MutexLock lock(cancelledLock_);
    responseEncoding_ = cs ? cs->name() : defaultResponseEncoding_;
}

void HttpRequest::parseMimeType(std::string* mimeType, std::string* charset, const std::string& contentType) {
    auto trim = [](const std::string& s) {
        size_t b = s.find_first_not_of(" \t\r\n");
        size_t e = s.find_last_not_of(" \t\r\n");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    if (mimeType) mimeType->clear();
    if (charset) charset->clear();
    if (contentType.empty()) return;
    size_t semi = contentType.find(';');
    if (semi == std::string::npos || semi + 1 >= contentType.size()) {
        if (mimeType) *mimeType = trim(contentType);
        return;
    }
    if (mimeType) *mimeType = trim(contentType.substr(0, semi));
    std::string rest = contentType.substr(semi + 1);
    size_t cs = rest.find("charset=");
    if (cs == std::string::npos) return;
    std::string name = rest.substr(cs + 8);
    size_t end = name.find(';');
    if (end != std::string::npos) name = name.substr(0, end);
    if (charset) *charset = name;
}

bool HttpRequest::isResponseCompressed() const {
    platform::MutexLock lock(cancelledLock_);
    return streamHeaderValue(responseHeaders_, "Content-Encoding").find("gzip") != std::string::npos;
}

std::optional<std::string> HttpRequest::responseData() const {
    std::shared_ptr<std::string> raw;
    bool inflateNow = false;
    {
        platform::MutexLock lock(cancelledLock_);
        if (!rawResponseData_) return std::nullopt;
        inflateNow = shouldWaitToInflateCompressedResponses_ &&
                     streamHeaderValue(responseHeaders_, "Content-Encoding").find("gzip") != std::string::npos;
        if (!inflateNow) return *rawResponseData_;
        raw = rawResponseData_;
    }
    // Inflated outside the lock: the body in memory is complete and no longer written.
    return utils::HttpDataDecompressor::uncompressData(*raw, nullptr,
                                                       HttpBodyLimits::inflateLimits(true, maxBodyInMemory_));
}

std::optional<std::string> HttpRequest::responseString() const {
    std::optional<std::string> data = responseData();
    if (!data) return std::nullopt;
    std::string encoding = responseEncoding();
    if (encoding.empty()) encoding = defaultResponseEncoding();
    std::optional<platform::net::Charset> cs = platform::net::Charset::named(encoding);
    if (!cs) cs = platform::net::Charset::isoLatin1();
    return cs->decode(*data);
}

void HttpRequestEngine::handleBytesAvailable() {
    HttpRequest& r = face_;
    if (!r.responseHeaders_ && !readResponseHeaders()) return;
    if (r.complete_ || !readStream_ || !readStream_->hasBytesAvailable()) return;

    const size_t bufferSize = readBufferSize();
    // Read into a per-thread scratch area and copy out only what arrived: a fresh zero-filled
    // buffer per read cost more than the read itself for small replies.
    thread_local std::vector<char> scratch;
    if (scratch.size() < bufferSize) scratch.resize(bufferSize);
    long n = readStream_->read(scratch.data(), bufferSize);
    if (n < 0) {
        handleStreamError();
        return;
    }
    if (n == 0) return;
    std::string buffer(scratch.data(), static_cast<size_t>(n));

    std::optional<std::string> inflated;
    const bool inflating = r.isResponseCompressed() && !r.shouldWaitToInflateCompressedResponses_;
    if (inflating && !inflateChunk(buffer, inflated)) return;

    // Stamped before the count that other threads read: whoever sees the bytes sees their time.
    r.setLastActivityTime(Clock::now());
    r.totalBytesRead_ += static_cast<unsigned long long>(n);
    HttpRequest::incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(n));

    if (r.needsRedirect_ && r.shouldRedirect_ && r.allowResumeForFileDownloads_) return;

    const std::string& chunk = inflating ? *inflated : buffer;
    if (r.wantsReceivedData()) r.passOnReceivedData(chunk);
    keepBytes(chunk, buffer, inflated, inflating);
}

// The bytes go to the body in memory, or to the download's file (and the inflated file beside
// it while inflating as they arrive).
void HttpRequestEngine::keepBytes(const std::string& chunk, const std::string& received,
                                  const std::optional<std::string>& inflated, bool inflating) {
    HttpRequest& r = face_;
    if (!r.downloadDestinationPath_) {
        keepBytesInMemory(chunk);
        return;
    }
    const HttpDownloadReply& reply = downloadReply();
    if (!reply.writesFile()) {
        // Not the download: a page the caller may read stays in memory, a part of no use goes.
        if (reply.kind() == HttpDownloadReply::Kind::NotTheDownload) keepBytesInMemory(chunk);
        return;
    }
    if (!fileDownloadOutputStream_) {
        if (ErrorRef err = openDownloadWriters(inflating)) {
            r.failWithError(err);
            return;
        }
    }
    if (ErrorRef err = countPartBytes(received.size())) {
        r.failWithError(err);
        return;
    }
    fileDownloadOutputStream_->write(received);
    if (inflating && inflatedFileDownloadOutputStream_) inflatedFileDownloadOutputStream_->write(*inflated);
}

void HttpRequestEngine::keepBytesInMemory(const std::string& chunk) {
    HttpRequest& r = face_;
    const uint64_t bound = HttpBodyLimits::maxBodyInMemory(r.maxBodyInMemory_);
    {
        platform::MutexLock lock(r.cancelledLock_);
        if (!r.rawResponseData_) r.rawResponseData_ = std::make_shared<std::string>();
        if (r.rawResponseData_->size() + chunk.size() <= bound) {
            r.rawResponseData_->append(chunk);
            return;
        }
    }
    r.failWithError(bodyTooLargeError(bound));
}

// Larger reads for larger bodies, cut by the bandwidth limit.
size_t HttpRequestEngine::readBufferSize() const {
    size_t bufferSize = 16384;
    if (face_.contentLength_ > 262144) bufferSize = 262144;
    else if (face_.contentLength_ > 65536) bufferSize = 65536;
    return HttpRequest::shared().bandwidth.downloadReadLength(bufferSize);
}

// False (and the request failed) when the bytes do not inflate.
bool HttpRequestEngine::inflateChunk(const std::string& bytes, std::optional<std::string>& inflated) {
    if (!dataDecompressor_) {
        dataDecompressor_ = utils::HttpDataDecompressor::decompressor();
        dataDecompressor_->setLimits(
            HttpBodyLimits::inflateLimits(!face_.downloadDestinationPath_, face_.maxBodyInMemory_));
    }
    ErrorRef err;
    inflated = dataDecompressor_->uncompressBytes(bytes.data(), bytes.size(), &err);
    if (err) {
        face_.failWithError(err);
        return false;
    }
    if (!inflated) inflated.emplace();
    return true;
}

// Judged from the head: the status, whether a redirect or a challenge follows, whether the
// request asked for a range, and for a resume the part the server says it sent against the
// kept file's size.
const HttpDownloadReply& HttpRequestEngine::downloadReply() {
    if (downloadReply_) return *downloadReply_;
    const HttpRequest& r = face_;
    HttpDownloadReply::Facts facts;
    facts.status = r.responseStatusCode_;
    facts.redirectPending = r.needsRedirect_;
    facts.challengePending = r.authenticationNeeded_ != 0;
    facts.errorReplyIsTheDownload = face_.errorReplyIsTheDownload(r.responseStatusCode_);
    facts.resumingFrom = keptPartialSize();
    // A resume's range or the caller's own: the message holds either, whatever its case.
    facts.askedForRange = settings_.message && settings_.message->headerField("Range");
    if (hasHeader(r.responseHeaders_, "Content-Range"))
        facts.contentRange = streamHeaderValue(r.responseHeaders_, "Content-Range");
    downloadReply_ = HttpDownloadReply::judge(facts);
    return *downloadReply_;
}

std::optional<uint64_t> HttpRequestEngine::keptPartialSize() const {
    const HttpRequest& r = face_;
    if (!r.allowResumeForFileDownloads_ || !r.temporaryFileDownloadPath_) return std::nullopt;
    if (!settings_.message || !settings_.message->headerField("Range")) return std::nullopt;
    struct stat st {};
    if (::lstat(r.temporaryFileDownloadPath_->c_str(), &st) != 0) return 0;
    // Anything but a plain file (a link) is refused when it is opened or moved.
    return S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : r.partialDownloadSize_.load();
}

// The download's file (appended to for the rest of a kept partial file) and, while inflating as
// it arrives, the inflated file beside it. The error when either cannot be opened.
ErrorRef HttpRequestEngine::openDownloadWriters(bool inflating) {
    HttpRequest& r = face_;
    const bool append = downloadReply().kind() == HttpDownloadReply::Kind::Continuation;
    if (!r.temporaryFileDownloadPath_) {
        r.setTemporaryFileDownloadPath(streamTemporaryFilePath());
    } else if (!append && keptPartialSize()) {
        // The server sent the whole body instead of the rest: start the file again.
        r.incrementDownloadSizeBy(-static_cast<long long>(r.partialDownloadSize_));
        r.partialDownloadSize_ = 0;
    }
    const std::string path = *r.temporaryFileDownloadPath_;
    ErrorRef err;
    fileDownloadOutputStream_ = HttpFileWriter::open(path, append, &err);
    if (!fileDownloadOutputStream_) {
        // What stands there is not a file of the request's: it is left as it is.
        r.setTemporaryFileDownloadPath(std::nullopt);
        return openFileError(path, err);
    }
    if (!inflating) return nullptr;
    if (ErrorRef inflatedError = openInflatedWriter(append)) {
        // The body's file just opened goes too, unless it is kept for a later resume.
        fileDownloadOutputStream_.reset();
        dropTemporaryDownloadUnlessResumable();
        return inflatedError;
    }
    return nullptr;
}

// The inflated file, at the caller's path or a new one. What stands at the path and cannot be
// opened as a file is left as it is.
ErrorRef HttpRequestEngine::openInflatedWriter(bool append) {
    HttpRequest& r = face_;
    if (!r.temporaryUncompressedDataDownloadPath_)
        r.setTemporaryUncompressedDataDownloadPath(streamTemporaryFilePath());
    const std::string path = *r.temporaryUncompressedDataDownloadPath_;
    ErrorRef err;
    inflatedFileDownloadOutputStream_ = HttpFileWriter::open(path, append, &err);
    if (inflatedFileDownloadOutputStream_) return nullptr;
    r.setTemporaryUncompressedDataDownloadPath(std::nullopt);
    return openFileError(path, err);
}

void HttpRequestEngine::handleStreamComplete() {
    HttpRequest& r = face_;
    r.load_.end();
    r.stopStatusTimer();
    r.downloadComplete_ = true;
    if (!r.responseHeaders_ && !readResponseHeaders()) return;

    lastBytesSent_ = r.totalBytesSent_.load();
    if (readStream_) r.totalBytesSent_ = readStream_->requestBytesWritten();
    publishProgressCounters();
    r.complete_ = true;
    if (r.contentLength_ == 0) r.contentLength_ = r.totalBytesRead_.load();
    updateProgressIndicators();

    postBodyReadStream_.reset();
    // A gzip stream inflated while reading that stops before its end is cut short.
    const bool inflatedToTheEnd = !dataDecompressor_ || dataDecompressor_->streamEnded();
    dataDecompressor_.reset();
    if (r.didCreateTemporaryPostDataFile_ && !r.authenticationNeeded_) {
        r.removeTemporaryUploadFile();
        r.removeTemporaryCompressedUploadFile();
    }
    const ErrorRef fileError = finishDownload(inflatedToTheEnd);

    const bool reusable = r.connectionCanBeReused();
    if (!reusable) unscheduleReadStream();
    HttpRequest::shared().connections.release(connectionInfo_, reusable, settings_.persistentConnectionTimeoutSeconds,
                                              Clock::now());
    if (!r.authenticationNeeded_) destroyReadStream();

    if (!r.needsRedirect_ && !r.authenticationNeeded_ && !r.didUseCachedResponse_) {
        if (fileError) r.failWithError(fileError);
        else r.requestFinished();
        // A subclass's finish hook may have sent the request again (a store's "try again"
        // reply): that load runs on, with its status checks, and ends the request itself.
        if (r.load_.phase() == HttpLoadState::Phase::Idle) r.markAsFinished();
    }
}

// Puts what the reply made of the download in place (HttpDownloadReply) and hands the response
// to the cache. A download that failed on the way to its file is not stored.
ErrorRef HttpRequestEngine::finishDownload(bool inflatedToTheEnd) {
    HttpRequest& r = face_;
    const bool inflatedLater = r.shouldWaitToInflateCompressedResponses_ && r.isResponseCompressed();
    ErrorRef fileError = bodyInMemoryPastLimits(r.rawResponseData(), inflatedLater, r.maxBodyInMemory_);
    if (!fileError && r.downloadDestinationPath_ && !r.didUseCachedResponse_) {
        switch (downloadReply().kind()) {
            case HttpDownloadReply::Kind::Download:
            case HttpDownloadReply::Kind::Continuation:
            case HttpDownloadReply::Kind::ErrorPage: fileError = putBodyInPlace(inflatedToTheEnd, inflatedLater); break;
            case HttpDownloadReply::Kind::LeftoverWhole: fileError = putLeftoverInPlace(); break;
            case HttpDownloadReply::Kind::NotTheDownload: break;
            case HttpDownloadReply::Kind::Refused: fileError = downloadReply().error(); break;
        }
    }
    const std::shared_ptr<HttpCacheDelegate> cache = r.downloadCache();
    if (cache && !r.didUseCachedResponse_ && !fileError) cache->storeResponseForRequest(r, r.secondsToCache_);
    return fileError;
}

// Moves the file this reply wrote to the destination. A download into one of the cache's body
// files goes to a file beside it and is put in place only for a response the cache keeps
// (never an error page over a good body). A reply that wrote nothing moves nothing, so a file
// left at a caller's temporary path never stands in for a download.
ErrorRef HttpRequestEngine::putBodyInPlace(bool inflatedToTheEnd, bool inflatedLater) {
    HttpRequest& r = face_;
    // A success with no byte opened no file: open it now, so that the destination holds this
    // response's empty body rather than an earlier file.
    if (!fileDownloadOutputStream_ && downloadReply().kind() != HttpDownloadReply::Kind::ErrorPage &&
        emptyBodyGoesToItsFile()) {
        if (ErrorRef err = openDownloadWriters(r.isResponseCompressed() && !inflatedLater)) return err;
    }
    if (!fileDownloadOutputStream_) return nullptr;
    if (ErrorRef err = writeError()) return err;
    if (ErrorRef err = partLengthError()) return err;
    std::optional<std::string> cacheTemporaryPath;
    const std::shared_ptr<HttpCacheDelegate> cache = r.downloadCache();
    if (cache) cacheTemporaryPath = cache->temporaryPathForDownloadDestination(r);
    const std::string target = cacheTemporaryPath ? *cacheTemporaryPath : *r.downloadDestinationPath_;
    ErrorRef fileError =
        r.isResponseCompressed() ? placeInflatedDownload(target, inflatedToTheEnd) : placeDownload(target);
    closeDownloadWriters();
    if (cacheTemporaryPath) cache->commitDownloadForRequest(r, *cacheTemporaryPath, !fileError);
    return fileError;
}

// The server says the kept partial file is already the whole body: it becomes the download,
// with nothing of the reply added. It is put in place as the file opened here: a link there
// is refused, never moved into place.
ErrorRef HttpRequestEngine::putLeftoverInPlace() {
    HttpRequest& r = face_;
    const std::string kept = *r.temporaryFileDownloadPath_;
    const std::string& target = *r.downloadDestinationPath_;
    const platform::UniqueFd file = FileUtil::openRegularFile(kept, FileUtil::Links::Refuse);
    if (!file.valid()) return openFileError(kept, platform::net::posixError(platform::net::bsdErrno(errno)));
    if (!placeWrittenFile(file.get(), kept, target)) return placeFileError(kept, target, errno);
    r.setTemporaryFileDownloadPath(std::nullopt);
    r.downloadCompletedByLeftover_ = true;
    return nullptr;
}

// A successful final response, not taken from the cache, whose empty body is the download. A
// HEAD's, and an error reply without a body, leave an earlier file at the destination as it was.
bool HttpRequestEngine::emptyBodyGoesToItsFile() const {
    const HttpRequest& r = face_;
    if (!r.downloadDestinationPath_ || r.didUseCachedResponse_ || r.error()) return false;
    if (r.needsRedirect_ || r.authenticationNeeded_) return false;
    const int status = r.responseStatusCode_;
    return status >= 200 && status <= 299 && settings_.message && settings_.message->method() != "HEAD";
}

// A body whose file, or inflated file, could not take every byte is not put in place. The
// inflated file goes; the body's stays for a later resume when resuming is allowed (it holds
// what came before the failed write).
ErrorRef HttpRequestEngine::writeError() {
    for (const auto* writer : {&fileDownloadOutputStream_, &inflatedFileDownloadOutputStream_}) {
        if (!*writer || !(*writer)->error()) continue;
        const ErrorRef cause = (*writer)->error();
        const std::string path = (*writer)->path();
        closeDownloadWriters();
        face_.removeTemporaryUncompressedDownloadFile();
        dropTemporaryDownloadUnlessResumable();
        return HttpRequestError::make(FileManagementError,
                                      platform::fmt(HttpRequestError::kNoFileAttributesFormat, path), cause);
    }
    return nullptr;
}

// Counts a continuation's bytes as they come: past the part its range names they are not the
// download, and the kept file goes back to what it was.
ErrorRef HttpRequestEngine::countPartBytes(size_t received) {
    const std::optional<HttpDownloadReply::Part> part = downloadReply().part();
    if (!part) return nullptr;
    partBytesReceived_ += received;
    return partBytesReceived_ > part->length ? refusePart(*part) : nullptr;
}

// A continuation ends holding exactly the part its range names, or it is not the download.
ErrorRef HttpRequestEngine::partLengthError() {
    const std::optional<HttpDownloadReply::Part> part = downloadReply().part();
    if (!part || partBytesReceived_ == part->length) return nullptr;
    return refusePart(*part);
}

ErrorRef HttpRequestEngine::refusePart(const HttpDownloadReply::Part& part) {
    if (fileDownloadOutputStream_) (void)fileDownloadOutputStream_->truncate(part.from);
    closeDownloadWriters();
    face_.removeTemporaryUncompressedDownloadFile();
    return HttpRequestError::make(ConnectionFailureErrorType,
                                  platform::fmt(kPartLengthFormat, static_cast<unsigned long long>(part.length)));
}

void HttpRequestEngine::closeDownloadWriters() {
    for (auto* writer : {&fileDownloadOutputStream_, &inflatedFileDownloadOutputStream_}) {
        if (*writer) (*writer)->close();
        writer->reset();
    }
}

// Puts a file the request holds open at the target through its descriptor, never by its path:
// whatever another process puts at that path meanwhile is never what lands at the target.
bool HttpRequestEngine::placeWrittenFile(int fd, const std::string& path, const std::string& target) {
    if (face_.beforePlacingDownload_) face_.beforePlacingDownload_();
    return FileUtil::placeOpenFile(fd, path, target);
}

// Both ways of inflating end in a whole inflated file that is then put in place, so a body
// that fails to inflate leaves the destination as it was.
ErrorRef HttpRequestEngine::placeInflatedDownload(const std::string& target, bool inflatedToTheEnd) {
    HttpRequest& r = face_;
    ErrorRef fileError;
    if (r.shouldWaitToInflateCompressedResponses_) fileError = inflateDownload();
    else if (!inflatedToTheEnd) fileError = utils::HttpDataDecompressor::inflateErrorWithCode(kInflateStreamCutShort);
    if (!fileError) {
        TVAPP_DCHECK(inflatedFileDownloadOutputStream_);
        const HttpFileWriter& inflated = *inflatedFileDownloadOutputStream_;
        if (placeWrittenFile(inflated.fd(), inflated.path(), target))
            r.setTemporaryUncompressedDataDownloadPath(std::nullopt);
        else fileError = placeFileError(inflated.path(), target, errno);
    }
    closeDownloadWriters();
    r.removeTemporaryUncompressedDownloadFile();
    r.removeTemporaryDownloadFile();
    return fileError;
}

// Inflates the body's file into the inflated file, reading and writing through the
// descriptors the request holds.
ErrorRef HttpRequestEngine::inflateDownload() {
    if (ErrorRef err = openInflatedWriter(false)) return err;
    const HttpFileWriter& body = *fileDownloadOutputStream_;
    const HttpFileWriter& inflated = *inflatedFileDownloadOutputStream_;
    ErrorRef err;
    if (!utils::HttpDataDecompressor::uncompressOpenFile(body.fd(), inflated.fd(), body.path(), inflated.path(), &err,
                                                         HttpBodyLimits::inflateLimits(false)))
        return err;
    return nullptr;
}

// Puts the body's file at the target, replacing a file there, never a folder. A body that
// cannot go there stays for a later resume when resuming is allowed, and is removed otherwise.
ErrorRef HttpRequestEngine::placeDownload(const std::string& target) {
    HttpRequest& r = face_;
    const HttpFileWriter& body = *fileDownloadOutputStream_;
    if (placeWrittenFile(body.fd(), body.path(), target)) {
        r.setTemporaryFileDownloadPath(std::nullopt);
        return nullptr;
    }
    ErrorRef fileError = placeFileError(body.path(), target, errno);
    dropTemporaryDownloadUnlessResumable();
    return fileError;
}

// Without resuming, a body that will not be put in place is of no use: it goes at once (no
// error of its own is reported over the one that stopped it).
void HttpRequestEngine::dropTemporaryDownloadUnlessResumable() {
    HttpRequest& r = face_;
    if (r.allowResumeForFileDownloads_ || !r.temporaryFileDownloadPath_) return;
    ::unlink(r.temporaryFileDownloadPath_->c_str());
    r.setTemporaryFileDownloadPath(std::nullopt);
}

void HttpRequestEngine::handleStreamError() {
    HttpRequest& r = face_;
    ErrorRef underlying = readStream_ ? readStream_->error() : nullptr;
    if (!r.error()) {
        if (underlying) {
            bool deadConnection = (underlying->domain() == platform::kPosixErrorDomain &&
                                   (underlying->code() == platform::net::kPosixNotConnected ||
                                    underlying->code() == platform::net::kPosixBrokenPipe)) ||
                                  (underlying->domain() == platform::kNetworkErrorDomain &&
                                   underlying->code() == platform::net::kNetErrorNetworkConnectionLost);
            if (deadConnection && retryUsingNewConnection()) return;
        }
        cancelLoad();
        r.failWithError(HttpRequestError::connectionFailure(underlying));
    } else {
        cancelLoad();
    }
    checkRequestStatus();
}

bool HttpRequest::retryUsingNewConnection() { return engine_->retryUsingNewConnection(); }

bool HttpRequestEngine::retryUsingNewConnection() {
    sequence_.check();
    HttpRequest& r = face_;
    if (!r.shouldResendOnDeadConnection_ || !r.load_.beginReconnect()) return false;
    cancelLoad();
    r.load_.reconnected();
    HttpRequest::shared().connections.drop(connectionInfo_);
    connectionInfo_.reset();
    r.connectionId_ = 0;
    // A partial file kept for resuming has grown since the range was asked for: ask for the rest.
    if (r.allowResumeForFileDownloads_ && r.request_) {
        r.updatePartialDownloadSize();
        if (r.partialDownloadSize_ > 0) {
            const std::string range = platform::fmt("bytes=%llu-", r.partialDownloadSize_.load());
            r.addRequestHeader("Range", range);
            r.request_->setHeaderField("Range", range);
        }
    }
    startRequest();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Stopping

void HttpRequestEngine::cancelLoad() {
    sequence_.check();
    HttpRequest& r = face_;
    stopProxyScriptLoad();
    destroyReadStream();
    postBodyReadStream_.reset();
    if (r.rawResponseData()) {
        if (!r.complete_) r.setRawResponseData(nullptr);
    } else if (r.temporaryFileDownloadPath_) {
        closeDownloadWriters();
        if (!r.complete_) {
            if (!r.allowResumeForFileDownloads_) r.removeTemporaryDownloadFile();
            r.removeTemporaryUncompressedDownloadFile();
        }
    }
    if (!r.authenticationNeeded_ && r.load_.phase() != HttpLoadState::Phase::Reconnecting &&
        r.didCreateTemporaryPostDataFile_) {
        r.removeTemporaryUploadFile();
        r.removeTemporaryCompressedUploadFile();
        r.setDidCreateTemporaryPostDataFile(false);
    }
}

bool HttpRequest::removeTemporaryFile(std::optional<std::string> HttpRequest::*field) {
    std::optional<std::string> path;
    {
        platform::MutexLock lock(cancelledLock_);
        path = std::move(this->*field);
        (this->*field).reset();
    }
    if (!path) return true;
    ErrorRef err;
    const bool ok = removeFileAtPath(*path, &err);
    if (!ok) failWithError(err);
    return ok;
}

bool HttpRequest::removeTemporaryDownloadFile() {
    return removeTemporaryFile(&HttpRequest::temporaryFileDownloadPath_);
}

bool HttpRequest::removeTemporaryUncompressedDownloadFile() {
    return removeTemporaryFile(&HttpRequest::temporaryUncompressedDataDownloadPath_);
}

void HttpRequest::updatePartialDownloadSize() {
    std::optional<std::string> path;
    {
        platform::MutexLock lock(cancelledLock_);
        if (!allowResumeForFileDownloads_ || !downloadDestinationPath_ || !temporaryFileDownloadPath_) return;
        path = temporaryFileDownloadPath_;
    }
    if (!FileUtil::fileExists(*path)) return;
    errno = 0;
    std::optional<uint64_t> size = FileUtil::fileSize(*path);
    if (!size) {
        failWithError(
            HttpRequestError::make(FileManagementError, platform::fmt(HttpRequestError::kNoFileAttributesFormat, *path),
                                   platform::net::posixError(platform::net::bsdErrno(errno ? errno : ENOENT))));
        return;
    }
    partialDownloadSize_ = *size;
}

// ---------------------------------------------------------------------------------------------
// Redirects

bool HttpRequestEngine::willRedirect() {
    HttpRequest& r = face_;
    if (!r.shouldRedirect_ || !hasHeader(r.responseHeaders_, "Location")) return false;
    int code = r.responseStatusCode_;
    if (code != 301 && code != 302 && code != 303 && code != 307) return false;

    std::optional<Url> target = r.url_->resolve(streamHeaderValue(r.responseHeaders_, "Location"));
    if (!target) return false;
    const bool sameOrigin = isSameOrigin(*r.url_, *target);

    r.requestRedirected();

    if (code == 307 || ((code == 301 || code == 302) && r.shouldUseRFC2616RedirectBehaviour_)) {
        if (sameOrigin) r.applyCookieHeader();
    } else {
        r.setRequestMethod("GET");
        platform::MutexLock lock(r.cancelledLock_);
        r.postBody_.reset();
        r.postLength_ = 0;
        // A body file is not sent with the GET either.
        r.shouldStreamPostDataFromDisk_ = false;
        if (r.requestHeaders_) {
            DictRef kept = platform::Dictionary::make();
            for (const auto& e : r.requestHeaders_->entries())
                if (e.key == "User-Agent" || e.key == "Accept") kept->set(e.key, e.value);
            r.requestHeaders_ = kept;
        }
        r.haveBuiltRequestHeaders_ = false;
    }
    platform::MutexLock lock(r.cancelledLock_);
    if (!sameOrigin) {
        // Credentials and cookies given for one origin are not handed to another: the headers
        // are built again for the new URL, which takes its own cookies.
        removeHeaderIgnoringCase(r.requestHeaders_, "Authorization");
        removeHeaderIgnoringCase(r.requestHeaders_, "Cookie");
        for (const std::string& name : r.redirectGuard_.credentialHeaders)
            removeHeaderIgnoringCase(r.requestHeaders_, name);
        r.haveBuiltRequestHeaders_ = false;
    }
    r.redirectURL_ = std::move(target);
    r.needsRedirect_ = true;
    r.requestCookies_.clear();
    return true;
}

ErrorRef HttpRequestEngine::redirectRefusal(const Url& target) const {
    const HttpRedirectGuard guard = face_.redirectGuard();
    return guard.refusal ? guard.refusal(target) : nullptr;
}

bool HttpRequestEngine::willAskDelegateToConfirmRedirect() {
    HttpRequest& r = face_;
    bool delegateAnswers = false;
    bool queueAnswers = false;
    std::optional<Url> newURL;
    {
        // The delegate is let go after the lock: it may be its last holder when another thread
        // drops it meanwhile, and a delegate may leave its request on its way out.
        platform::ObjectRef d;
        platform::MutexLock lock(r.cancelledLock_);
        d = r.delegate_.lock();
        delegateAnswers = d && r.willRedirectSelector_.isAnsweredBy(*d);
        if (!delegateAnswers) {
            auto* q = dynamic_cast<HttpRedirectDelegate*>(r.queue_.get());
            queueAnswers = q && q->answersWillRedirect();
        }
        if (!delegateAnswers && !queueAnswers) return false;
        newURL = r.redirectURL_;
        r.redirectURL_.reset();
    }
    r.load_.awaitRedirectConfirmation();
    HttpRequestRef me = self();
    HttpRequest::performOnMainThread([me, newURL, delegateAnswers] {
        if (delegateAnswers) {
            platform::ObjectRef target = me->delegate();
            HttpRequest::RedirectSelector sel;
            {
                platform::MutexLock l(me->cancelledLock_);
                sel = me->willRedirectSelector_;
            }
            if (target && sel.isAnsweredBy(*target)) sel.perform(*target, *me, *newURL);
        } else if (auto* q = dynamic_cast<HttpRedirectDelegate*>(me->queue().get())) {
            q->requestWillRedirectToURL(*me, *newURL);
        }
    });
    return true;
}

void HttpRequest::redirectToURL(const Url& newURL) {
    {
        platform::MutexLock lock(cancelledLock_);
        redirectURL_ = newURL;
    }
    HttpRequestRef me = self();
    performOnRequestThread([me] { me->engine_->performRedirect(); });
}

void HttpRequestEngine::performRedirect() {
    sequence_.check();
    HttpRequest& r = face_;
    const std::optional<Url> target = r.redirectURL();
    if (r.isCancelled() || !target) return;
    // Every address a redirect leads to, the server's or a delegate's, passes the guard of a
    // request carrying secrets before anything is sent there.
    if (ErrorRef refused = redirectRefusal(*target)) {
        r.load_.cancel();
        r.needsRedirect_ = false;
        // Not answered from the cache instead: its copy is the same redirect.
        r.setCachePolicy(r.cachePolicy() & ~FallBackToCacheOnFailureCachePolicy);
        r.failWithError(refused);
        r.complete_ = true;
        return;
    }
    r.load_.cancel();
    r.setURL(target);
    r.complete_ = true;
    r.needsRedirect_ = false;
    if (!r.load_.redirect()) {
        r.failWithError(HttpRequestError::tooManyRedirects());
        r.complete_ = true;
    } else {
        run();
    }
}

// ---------------------------------------------------------------------------------------------
// Answering from the download cache

bool HttpRequestEngine::cachedBodyGoesIntoMemory() const {
    HttpRequestRef head = face_.mainRequest();
    return !(head ? *head : face_).downloadDestinationPath();
}

std::optional<HttpCacheDelegate::CachedResponse> HttpRequestEngine::usableCachedResponse(HttpCacheDelegate& cache) {
    const bool intoMemory = cachedBodyGoesIntoMemory();
    std::optional<HttpCacheDelegate::CachedResponse> found = cache.usableCachedResponseForRequest(face_, intoMemory);
    if (!found) return std::nullopt;
    if (found->headers && found->dataPath && (!intoMemory || found->data)) return found;
    // Part of the copy went while it was read: nothing is stored.
    if (face_.cachePolicy() & CacheOnlyNoLoadCachePolicy) return HttpCacheDelegate::CachedResponse{};
    return std::nullopt;
}

// A load the cache takes over, or that is sent again, gives its connection up rather than
// leaving it held.
void HttpRequestEngine::giveUpConnection() {
    if (!readStream_) return;
    HttpRequest& r = face_;
    HttpRequest::shared().connections.drop(connectionInfo_);
    connectionInfo_.reset();
    r.connectionId_ = 0;
    r.setConnectionCanBeReused(false);
    destroyReadStream();
}

void HttpRequestEngine::useDataFromCache(HttpCacheDelegate::CachedResponse stored) {
    sequence_.check();
    HttpRequest& r = face_;
    giveUpConnection();
    HttpRequestRef head = r.mainRequest();
    HttpRequest& target = head ? *head : r;
    const bool intoMemory = cachedBodyGoesIntoMemory();
    const DictRef& headers = stored.headers;
    const std::optional<std::string>& dataPath = stored.dataPath;

    if (headers && dataPath) {
        r.responseStatusCode_ = headers->get("X-HttpRequest-Response-Status-Code").intValue();
        r.didUseCachedResponse_ = true;
        target.setResponseHeaders(headers);
        if (intoMemory) {
            std::optional<std::string>& data = stored.data;
            target.setRawResponseData(std::make_shared<std::string>(data ? std::move(*data) : std::string()));
        } else {
            target.setDownloadDestinationPath(dataPath);
        }
        unsigned long long length = contentLengthValue(streamHeaderValue(headers, "Content-Length"));
        target.contentLength_ = length;
        target.totalBytesRead_ = length;
        target.parseStringEncodingFromHeaders();
        target.setResponseCookies(
            platform::net::HttpCookie::cookiesWithResponseHeaderFields(headers, *r.url_, Clock::now()));
        r.setResponseHeaders(headers);
        if (willRedirect()) {
            if (!willAskDelegateToConfirmRedirect()) performRedirect();
            return;
        }
    }

    target.complete_ = true;
    target.downloadComplete_ = true;
    if (r.load_.redirectCount() == 0) r.setOriginalURL(r.url());
    target.engine_->updateProgressIndicators();
    target.requestFinished();
    target.markAsFinished();
    if (head) r.markAsFinished();
}

// ---------------------------------------------------------------------------------------------
// Status: time-outs and progress, every 0.25 s while the load runs

bool HttpRequestEngine::shouldTimeOut() const {
    const HttpRequest& r = face_;
    const double timeOut = settings_.timeOutSeconds;
    const std::optional<double> lastActivity = r.lastActivityTime();
    double now = Clock::now();
    if (!readStream_ || !readStreamIsScheduled_ || !lastActivity || timeOut <= 0 || now - *lastActivity <= timeOut)
        return false;
    // The first upload buffer cannot be measured, so it gets half as long again.
    if (settings_.postLength == 0 || (r.uploadBufferSize_ > 0 && r.totalBytesSent_ > r.uploadBufferSize_)) return true;
    return now - *lastActivity > 1.5 * timeOut;
}

bool HttpRequestEngine::overallTimeOutPassed() const {
    const double bound = face_.overallTimeOutSeconds_;
    const double started = face_.overallStartTime_;
    return bound > 0 && started >= 0 && Clock::now() - started > bound;
}

void HttpRequestEngine::failTimedOut() {
    face_.failWithError(HttpRequestError::timedOut());
    cancelLoad();
    face_.complete_ = true;
}

void HttpRequestEngine::checkRequestStatus() {
    sequence_.check();
    HttpRequest& r = face_;
    if (r.complete_ || r.isCancelled()) return;

    performThrottling();

    // No retry: the bound is for the whole request.
    if (overallTimeOutPassed()) {
        failTimedOut();
        return;
    }
    if (shouldTimeOut()) {
        if (r.load_.retryAfterTimeout(r.numberOfTimesToRetryOnTimeout_)) {
            r.updatePartialDownloadSize();
            if (r.partialDownloadSize_ > 0 && r.request_)
                r.request_->setHeaderField("Range", platform::fmt("bytes=%llu-", r.partialDownloadSize_.load()));
            unscheduleReadStream();
            startRequest();
            return;
        }
        failTimedOut();
        return;
    }

    if (readStream_) {
        if (settings_.postLength > 0) {
            lastBytesSent_ = r.totalBytesSent_.load();
            r.totalBytesSent_ = readStream_->requestBytesWritten();
            publishProgressCounters();
            if (r.totalBytesSent_ > lastBytesSent_) {
                r.setLastActivityTime(Clock::now());
                HttpRequest::incrementBandwidthUsedInLastSecond(
                    static_cast<unsigned long>(r.totalBytesSent_ - lastBytesSent_));
            }
        }
        updateProgressIndicators();
    }
}

}  // namespace common::http
