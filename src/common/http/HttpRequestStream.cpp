// The stream side of a request: creating and scheduling the read stream, sharing persistent
// connections through the class-wide pool, reading headers and body, finishing, redirects, one
// reconnect for a dead reused connection, and answering from the download cache.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestDelegate.h"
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

// "Content-Length" is decimal whatever its leading zeros ("010" is ten), as servers mean it.
unsigned long long contentLengthValue(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

ErrorRef bodyTooLargeError() {
    return HttpRequestError::make(
        ConnectionFailureErrorType,
        platform::fmt("The response is larger than the %llu bytes a response kept in memory may hold",
                      static_cast<unsigned long long>(HttpBodyLimits::maxBodyInMemory())));
}

// A compressed body kept to be inflated when it is read must inflate within the bounds; one
// that does not inflate at all is left as it was (it reads as no data).
ErrorRef bodyInMemoryPastLimits(const std::shared_ptr<std::string>& body, bool inflatedLater) {
    if (!body || !inflatedLater) return nullptr;
    ErrorRef err;
    bool pastLimit = false;
    utils::HttpDataDecompressor::inflatedSize(*body, HttpBodyLimits::inflateLimits(true), &err, &pastLimit);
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

}  // namespace

// ---------------------------------------------------------------------------------------------
// Starting a load

void HttpRequest::startRequest() {
    std::unique_lock lock(cancelledLock_);
    if (isCancelled()) return;

    load_.begin();
    requestStarted();
    resetForNewLoad();
    closeAbandonedDownloadWriters();
    releaseEarlierStream();
    if (!createReadStream()) {
        failWithError(HttpRequestError::make(InternalErrorWhileBuildingRequestType,
                                             HttpRequestError::kUnableToCreateReadStream));
        return;
    }
    applyTlsSettings();
    applyProxySettings();
    if (auto ntlm = ntlmCredentialsForStream(false)) readStream_->setServerNtlmCredentials(std::move(*ntlm));
    const platform::net::HttpReadStreamRef previous = takeConnection();
    scheduleOrHoldBack();
    if (!openReadStream(previous)) return;
    resetProgressForNewLoad();
    lastActivityTime_ = Clock::now();
    startStatusTimer();
}

void HttpRequest::resetForNewLoad() {
    downloadComplete_ = false;
    complete_ = false;
    totalBytesRead_ = 0;
    lastBytesRead_ = 0;
    if (load_.redirectCount() == 0) originalURL_ = url_;

    if (lastBytesSent_ > 0) removeUploadProgressSoFar();
    lastBytesSent_ = 0;
    contentLength_ = 0;
    responseHeaders_.reset();
    if (!downloadDestinationPath_) rawResponseData_ = std::make_shared<std::string>();
    // A body read again (a reconnect, a time-out retry) is inflated from its own start.
    dataDecompressor_.reset();
}

// A time-out retry leaves the download writers of the abandoned load open: close them so the
// file holds every byte received, and ask for what follows those bytes when resuming (the
// first chunk then appends), else the file is written again from the start.
void HttpRequest::closeAbandonedDownloadWriters() {
    if (!fileDownloadOutputStream_ && !inflatedFileDownloadOutputStream_) return;
    for (auto* writer : {&fileDownloadOutputStream_, &inflatedFileDownloadOutputStream_}) {
        if (*writer) (*writer)->close();
        writer->reset();
    }
    if (allowResumeForFileDownloads_ && request_ && request_->headerField("Range")) {
        updatePartialDownloadSize();
        request_->setHeaderField("Range", platform::fmt("bytes=%llu-", partialDownloadSize_.load()));
    }
}

// A stream left from an earlier load of this request (a time-out retry or an authentication
// restart) is replaced; one that is not its connection's last stream is closed here, the
// others when the new stream is open.
void HttpRequest::releaseEarlierStream() {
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
bool HttpRequest::createReadStream() {
    HttpRequestRef me = self();
    postBodyReadStream_.reset();
    if (shouldStreamPostDataFromDisk_ && postBodyFilePath_ && FileUtil::fileExists(*postBodyFilePath_)) {
        const std::string& path = compressedPostBodyFilePath_ && FileUtil::fileExists(*compressedPostBodyFilePath_)
                                      ? *compressedPostBodyFilePath_
                                      : *postBodyFilePath_;
        postBodyReadStream_ = HttpInputStream::inputStreamWithFileAtPath(path, me);
        if (!postBodyReadStream_) return false;
    } else if (postBody_ && !postBody_->empty()) {
        const bool compressed = shouldCompressRequestBody_ && compressedPostBody_;
        postBodyReadStream_ = HttpInputStream::inputStreamWithData(compressed ? *compressedPostBody_ : *postBody_, me);
    }
    readStream_ = HttpReadStream::create(request_, postBodyReadStream_);
    return readStream_ != nullptr;
}

void HttpRequest::applyTlsSettings() {
    if (url_->schemeLower() != "https") return;
    platform::net::TlsSettings tls;
    bool set = false;
    if (!validatesSecureCertificate_) {
        tls.allowsExpiredCertificates = true;
        tls.allowsAnyRoot = true;
        tls.validatesCertificateChain = false;
        tls.peerName = std::string();
        set = true;
    }
    if (clientCertificateIdentity_) {
        tls.identity = clientCertificateIdentity_;
        tls.certificatesPem = clientCertificates_;
        set = true;
    }
    if (set) readStream_->setTlsSettings(std::move(tls));
}

void HttpRequest::applyProxySettings() {
    if (!proxyHost_ || !proxyPort_) return;
    if (!proxyType_) proxyType_ = std::string("HTTP");
    platform::net::ProxySettings proxy;
    proxy.kind = lower(*proxyType_).find("socks") != std::string::npos ? platform::net::ProxySettings::Kind::Socks
                                                                         : platform::net::ProxySettings::Kind::Http;
    proxy.host = *proxyHost_;
    proxy.port = proxyPort_;
    proxy.ntlm = ntlmCredentialsForStream(true);
    readStream_->setProxy(std::move(proxy));
}

// Connections. Only the network thread shares them: a stream belongs to the thread that
// schedules it, so a synchronous request on its own thread keeps to its own connections.
// Answers the stream last opened on the connection taken, to be closed once the new one is open.
platform::net::HttpReadStreamRef HttpRequest::takeConnection() {
    expirePersistentConnections();
    const bool onNetworkThread = threadForRequest(this).isCurrent();
    const std::optional<std::string> host = url_->host();
    const auto& scheme = url_->scheme();
    if (!host || !scheme) shouldAttemptPersistentConnection_ = false;
    if (!shouldAttemptPersistentConnection_ || !onNetworkThread) {
        connectionInfo_.reset();
        return nullptr;
    }
    HttpConnectionPool::Claim claim;
    claim.current = connectionInfo_;
    claim.requestId = requestID_;
    claim.host = *host;
    claim.scheme = *scheme;
    claim.port = url_->port().value_or(0);
    claim.now = Clock::now();
    HttpConnectionPool::Grant grant = shared().connections.claim(claim, readStream_);
    connectionInfo_ = grant.record;
    requestID_ = grant.requestId;
    readStream_->setAttemptPersistentConnection(true);
    readStream_->setConnectionMaxIdleSeconds(persistentConnectionTimeoutSeconds_);
    readStream_->setConnectionId(shared().connections.idOf(connectionInfo_));
    return grant.previousStream;
}

// Throttling may hold the stream back until its wake-up time: it is then bound to the
// request's loop (open would otherwise schedule it) but not scheduled.
void HttpRequest::scheduleOrHoldBack() {
    if (shared().bandwidth.shouldHoldBack(Clock::now())) {
        readStream_->schedule(*requestLoop_.load(), runLoopMode_);
        readStream_->unschedule();
    } else {
        scheduleReadStream();
    }
}

bool HttpRequest::openReadStream(const platform::net::HttpReadStreamRef& previous) {
    std::weak_ptr<HttpRequest> weak = self();
    readStream_->setClient([weak](HttpReadStream& stream, StreamEvent event) {
        if (auto r = weak.lock()) {
            if (r->readStream_.get() == &stream) r->handleNetworkEvent(event);
        }
    });
    const bool opened = readStream_->open();
    if (previous && previous != readStream_) {
        previous->setClient({});
        previous->close();
    }
    if (opened) return true;
    connectionCanBeReused_ = false;
    destroyReadStream();
    failWithError(HttpRequestError::make(InternalErrorWhileBuildingRequestType, HttpRequestError::kUnableToStartConnection));
    return false;
}

void HttpRequest::resetProgressForNewLoad() {
    if (mainRequest()) return;
    if (shouldResetUploadProgress_) {
        incrementUploadSizeBy(showAccurateProgress_ ? static_cast<long long>(postLength_) : 1);
        resetUploadProgress(0);
    }
    if (shouldResetDownloadProgress_ && partialDownloadSize_ == 0) resetDownloadProgress(0);
}

void HttpRequest::expirePersistentConnections() {
    std::vector<platform::net::HttpReadStreamRef> toClose = shared().connections.expire(Clock::now());
    if (toClose.empty()) return;
    // Pool streams belong to the network thread.
    auto closeAll = [toClose] {
        for (const auto& s : toClose) {
            s->setClient({});
            s->close();
        }
    };
    if (threadForRequest().isCurrent())
        closeAll();
    else
        threadForRequest().perform(closeAll);
}

uint64_t HttpRequest::connectionID() const {
    std::lock_guard lock(cancelledLock_);
    return shared().connections.idOf(connectionInfo_);
}

bool HttpRequest::isNetworkInUse() { return shared().connections.isNetworkInUse(); }

void HttpRequest::scheduleReadStream() {
    if (!readStream_ || readStreamIsScheduled_) return;
    if (shared().connections.streamStarted()) showNetworkActivityIndicator();
    lastActivityTime_ = Clock::now();
    readStream_->schedule(*requestLoop_.load(), runLoopMode_);
    readStreamIsScheduled_ = true;
}

void HttpRequest::unscheduleReadStream() {
    if (!readStream_ || !readStreamIsScheduled_) return;
    if (shared().connections.streamStopped()) hideNetworkActivityIndicatorAfterDelay();
    readStream_->unschedule();
    readStreamIsScheduled_ = false;
}

void HttpRequest::destroyReadStream() {
    if (!readStream_) return;
    unscheduleReadStream();
    if (!connectionCanBeReused_) {
        readStream_->setClient({});
        readStream_->close();
    }
    readStream_.reset();
}

// ---------------------------------------------------------------------------------------------
// Stream events

void HttpRequest::handleNetworkEvent(StreamEvent event) {
    HttpRequestRef keep = self();
    {
        std::lock_guard lock(cancelledLock_);
        if (!complete_ && !isCancelled()) {
            switch (event) {
                case StreamEvent::HasBytesAvailable: handleBytesAvailable(); break;
                case StreamEvent::ErrorOccurred: handleStreamError(); break;
                case StreamEvent::EndEncountered: handleStreamComplete(); break;
                default: break;
            }
            performThrottling();
        }
    }
    if (downloadComplete_ && needsRedirect_) {
        if (!willAskDelegateToConfirmRedirect()) performRedirect();
    } else if (downloadComplete_ && authenticationNeeded_) {
        attemptToApplyCredentialsAndResume();
    }
}

void HttpRequest::readResponseHeaders() {
    authenticationNeeded_ = 0;
    if (!readStream_) return;
    platform::net::HttpMessageRef head = readStream_->responseHeader();
    if (!head || !head->isHeaderComplete()) return;

    responseHeaders_ = head->headerFieldsDictionary();
    responseStatusCode_ = head->statusCode();
    responseStatusMessage_ = head->statusLine();

    if (auto cache = downloadCache()) {
        if (cache->canUseCachedDataForRequest(*this)) {
            cache->updateExpiryForRequest(*this, secondsToCache_);
            useDataFromCache();
            return;
        }
    }

    if (responseStatusCode_ == 401 && shouldAnswerServerChallenges_) authenticationNeeded_ = 1;
    if (responseStatusCode_ == 407) authenticationNeeded_ = 2;
    storeBasicCredentialsAfterSuccess();

    parseStringEncodingFromHeaders();

    storeResponseCookies();
    if (!willRedirect()) countResponseSize();
    decideConnectionReuse(head->version() == platform::net::kHttpVersion1_0);

    requestReceivedResponseHeaders(responseHeaders_ ? responseHeaders_->copy() : nullptr);
}

void HttpRequest::storeResponseCookies() {
    if (!url_) return;
    responseCookies_ = platform::net::HttpCookie::cookiesWithResponseHeaderFields(responseHeaders_, *url_, Clock::now());
    if (!useCookiePersistence_) return;
    platform::net::HttpCookieStorage::shared().setCookies(responseCookies_, *url_);
    for (const auto& c : responseCookies_) addSessionCookie(c);
}

// The body's size goes to the main request of a HEAD request. Whether the size counts is this
// request's own choice: a queue clears the main request's reset flag when it adds the HEAD
// request, so that only the HEAD request reports the size.
void HttpRequest::countResponseSize() {
    HttpRequestRef head = mainRequest();
    HttpRequest& target = head ? *head : *this;
    const bool countSize = showAccurateProgress_ && shouldResetDownloadProgress_;
    if (!hasHeader(responseHeaders_, "Content-Length")) {
        if (!countSize) return;
        target.setShowAccurateProgress(false);
        target.incrementDownloadSizeBy(1);
        return;
    }
    const unsigned long long n = contentLengthValue(streamHeaderValue(responseHeaders_, "Content-Length"));
    if (head && allowCompressedResponse_ && n == 20 && countSize) {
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
void HttpRequest::decideConnectionReuse(bool http10) {
    connectionCanBeReused_ = false;
    if (!shouldAttemptPersistentConnection_) return;
    const std::string connection = lower(streamHeaderValue(responseHeaders_, "Connection"));
    if ((http10 && connection != "keep-alive") || connection == "close") return;
    if (!hasHeader(responseHeaders_, "Keep-Alive")) {
        connectionCanBeReused_ = true;
        return;
    }
    const std::string keepAlive = streamHeaderValue(responseHeaders_, "Keep-Alive");
    long timeout = 0, max = 0;
    const size_t t = keepAlive.find("timeout=");
    if (t != std::string::npos) timeout = std::strtol(keepAlive.c_str() + t + 8, nullptr, 10);
    const size_t m = keepAlive.find("max=", t == std::string::npos ? 0 : t);
    if (m != std::string::npos) max = std::strtol(keepAlive.c_str() + m + 4, nullptr, 10);
    if (max > 5) {
        connectionCanBeReused_ = true;
        persistentConnectionTimeoutSeconds_ = static_cast<double>(timeout);
    }
}

void HttpRequest::parseStringEncodingFromHeaders() {
    std::string mime, charset;
    parseMimeType(&mime, &charset, streamHeaderValue(responseHeaders_, "Content-Type"));
    std::optional<platform::net::Charset> cs;
    if (!charset.empty()) cs = platform::net::Charset::named(charset);
    responseEncoding_ = cs ? cs->name() : defaultResponseEncoding_;
}

void HttpRequest::parseMimeType(std::string* mimeType, std::string* charset, const std::string& contentType) {
    auto trim = [](std::string s) {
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
    std::lock_guard lock(cancelledLock_);
    return streamHeaderValue(responseHeaders_, "Content-Encoding").find("gzip") != std::string::npos;
}

std::optional<std::string> HttpRequest::responseData() const {
    std::lock_guard lock(cancelledLock_);
    if (!rawResponseData_) return std::nullopt;
    if (isResponseCompressed() && shouldWaitToInflateCompressedResponses_)
        return utils::HttpDataDecompressor::uncompressData(*rawResponseData_, nullptr,
                                                           HttpBodyLimits::inflateLimits(true));
    return *rawResponseData_;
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

void HttpRequest::handleBytesAvailable() {
    if (!responseHeaders_) readResponseHeaders();
    if (complete_ || !readStream_ || !readStream_->hasBytesAvailable()) return;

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
    const bool inflating = isResponseCompressed() && !shouldWaitToInflateCompressedResponses_;
    if (inflating && !inflateChunk(buffer, inflated)) return;

    totalBytesRead_ += static_cast<unsigned long long>(n);
    lastActivityTime_ = Clock::now();
    incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(n));

    if (needsRedirect_ && shouldRedirect_ && allowResumeForFileDownloads_) return;

    const std::string& chunk = inflating ? *inflated : buffer;
    bool wantsData = false;
    if (platform::ObjectRef d = delegate_.lock()) wantsData = didReceiveDataSelector_.isAnsweredBy(*d);
    if (wantsData || blocks_->dataReceived) passOnReceivedData(chunk);

    if (!downloadDestinationPath_) {
        if (!rawResponseData_) rawResponseData_ = std::make_shared<std::string>();
        if (rawResponseData_->size() + chunk.size() > HttpBodyLimits::maxBodyInMemory()) {
            failWithError(bodyTooLargeError());
            return;
        }
        rawResponseData_->append(chunk);
        return;
    }
    if (!fileDownloadOutputStream_ && !openDownloadWriters(inflating)) return;
    fileDownloadOutputStream_->write(buffer);
    if (inflating && inflatedFileDownloadOutputStream_) inflatedFileDownloadOutputStream_->write(*inflated);
}

// Larger reads for larger bodies, cut by the bandwidth limit.
size_t HttpRequest::readBufferSize() const {
    size_t bufferSize = 16384;
    if (contentLength_ > 262144)
        bufferSize = 262144;
    else if (contentLength_ > 65536)
        bufferSize = 65536;
    return shared().bandwidth.downloadReadLength(bufferSize);
}

// False (and the request failed) when the bytes do not inflate.
bool HttpRequest::inflateChunk(const std::string& bytes, std::optional<std::string>& inflated) {
    if (!dataDecompressor_) {
        dataDecompressor_ = utils::HttpDataDecompressor::decompressor();
        dataDecompressor_->setLimits(HttpBodyLimits::inflateLimits(!downloadDestinationPath_));
    }
    ErrorRef err;
    inflated = dataDecompressor_->uncompressBytes(bytes.data(), bytes.size(), &err);
    if (err) {
        failWithError(err);
        return false;
    }
    if (!inflated) inflated.emplace();
    return true;
}

// The download's file (appended to when a resumed range was granted) and, while inflating as
// it arrives, the inflated file beside it. False (and the request failed) when the file cannot
// be opened.
bool HttpRequest::openDownloadWriters(bool inflating) {
    bool append = false;
    if (!temporaryFileDownloadPath_) {
        temporaryFileDownloadPath_ = streamTemporaryFilePath();
    } else if (allowResumeForFileDownloads_ && request_ && request_->headerField("Range")) {
        if (hasHeader(responseHeaders_, "Content-Range")) {
            append = true;
        } else {
            // The server ignored the range: start the file again.
            incrementDownloadSizeBy(-static_cast<long long>(partialDownloadSize_));
            partialDownloadSize_ = 0;
        }
    }
    ErrorRef err;
    fileDownloadOutputStream_ = HttpFileWriter::open(*temporaryFileDownloadPath_, append, &err);
    if (!fileDownloadOutputStream_) {
        failWithError(HttpRequestError::make(
            FileManagementError, platform::fmt(HttpRequestError::kNoFileAttributesFormat, *temporaryFileDownloadPath_),
            err));
        return false;
    }
    if (inflating) {
        if (!temporaryUncompressedDataDownloadPath_) temporaryUncompressedDataDownloadPath_ = streamTemporaryFilePath();
        inflatedFileDownloadOutputStream_ = HttpFileWriter::open(*temporaryUncompressedDataDownloadPath_, append, nullptr);
    }
    return true;
}

void HttpRequest::handleStreamComplete() {
    load_.end();
    stopStatusTimer();
    downloadComplete_ = true;
    if (!responseHeaders_) readResponseHeaders();

    lastBytesSent_ = totalBytesSent_.load();
    if (readStream_) totalBytesSent_ = readStream_->requestBytesWritten();
    complete_ = true;
    if (contentLength_ == 0) contentLength_ = totalBytesRead_.load();
    updateProgressIndicators();

    postBodyReadStream_.reset();
    // A gzip stream inflated while reading that stops before its end is cut short.
    const bool inflatedToTheEnd = !dataDecompressor_ || dataDecompressor_->streamEnded();
    dataDecompressor_.reset();
    if (didCreateTemporaryPostDataFile_ && !authenticationNeeded_) {
        removeTemporaryUploadFile();
        removeTemporaryCompressedUploadFile();
    }
    const ErrorRef fileError = finishDownload(inflatedToTheEnd);

    if (!connectionCanBeReused_) unscheduleReadStream();
    shared().connections.release(connectionInfo_, connectionCanBeReused_, persistentConnectionTimeoutSeconds_,
                                 Clock::now());
    if (!authenticationNeeded_) destroyReadStream();

    if (!needsRedirect_ && !authenticationNeeded_ && !didUseCachedResponse_) {
        if (fileError)
            failWithError(fileError);
        else
            requestFinished();
        markAsFinished();
    }
}

// Puts a downloaded body in place and hands the response to the cache. A download into one of
// the cache's body files goes to a file beside it and is put in place only for a response the
// cache keeps (never an error page over a good body); a download that failed on the way to its
// file is not stored either.
ErrorRef HttpRequest::finishDownload(bool inflatedToTheEnd) {
    const bool inflatedLater = shouldWaitToInflateCompressedResponses_ && isResponseCompressed();
    ErrorRef fileError = downloadDestinationPath_ ? nullptr : bodyInMemoryPastLimits(rawResponseData_, inflatedLater);
    std::optional<std::string> cacheTemporaryPath;
    const std::shared_ptr<HttpCacheDelegate> cache = downloadCache();
    if (temporaryFileDownloadPath_) {
        fileError = closeDownloadWriters();
        if (!(needsRedirect_ && allowResumeForFileDownloads_) && !fileError && downloadDestinationPath_) {
            if (cache && !didUseCachedResponse_) cacheTemporaryPath = cache->temporaryPathForDownloadDestination(*this);
            const std::string target = cacheTemporaryPath ? *cacheTemporaryPath : *downloadDestinationPath_;
            fileError = isResponseCompressed() ? moveInflatedDownloadTo(target, inflatedToTheEnd)
                                               : moveDownloadTo(target);
        }
    }
    if (cacheTemporaryPath) cache->commitDownloadForRequest(*this, *cacheTemporaryPath, !fileError);
    if (cache && !didUseCachedResponse_ && !fileError) cache->storeResponseForRequest(*this, secondsToCache_);
    return fileError;
}

ErrorRef HttpRequest::closeDownloadWriters() {
    ErrorRef fileError;
    if (fileDownloadOutputStream_) {
        if (!fileDownloadOutputStream_->close())
            fileError = HttpRequestError::make(
                FileManagementError, platform::fmt(HttpRequestError::kNoFileAttributesFormat, *temporaryFileDownloadPath_),
                fileDownloadOutputStream_->error());
        fileDownloadOutputStream_.reset();
    }
    if (inflatedFileDownloadOutputStream_) {
        inflatedFileDownloadOutputStream_->close();
        inflatedFileDownloadOutputStream_.reset();
    }
    return fileError;
}

// Both ways of inflating end in a whole inflated file that is then moved into place, so a body
// that fails to inflate leaves the destination as it was.
ErrorRef HttpRequest::moveInflatedDownloadTo(const std::string& target, bool inflatedToTheEnd) {
    ErrorRef fileError;
    if (shouldWaitToInflateCompressedResponses_) {
        if (!temporaryUncompressedDataDownloadPath_) temporaryUncompressedDataDownloadPath_ = streamTemporaryFilePath();
        // Owner-only from the start: inflating truncates the file and keeps its mode.
        platform::UniqueFd made(
            ::open(temporaryUncompressedDataDownloadPath_->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ErrorRef err;
        if (!utils::HttpDataDecompressor::uncompressDataFromFile(*temporaryFileDownloadPath_,
                                                                 *temporaryUncompressedDataDownloadPath_, &err,
                                                                 HttpBodyLimits::inflateLimits(false)))
            fileError = err;
    } else if (!inflatedToTheEnd) {
        fileError = utils::HttpDataDecompressor::inflateErrorWithCode(kInflateStreamCutShort);
    }
    if (temporaryUncompressedDataDownloadPath_) {
        if (!fileError) {
            FileUtil::removeItem(target);
            if (!FileUtil::moveItem(*temporaryUncompressedDataDownloadPath_, target))
                fileError = moveFileError(*temporaryUncompressedDataDownloadPath_, target, errno);
            temporaryUncompressedDataDownloadPath_.reset();
        } else {
            removeTemporaryUncompressedDownloadFile();
        }
    }
    removeTemporaryDownloadFile();
    return fileError;
}

ErrorRef HttpRequest::moveDownloadTo(const std::string& target) {
    ErrorRef fileError;
    FileUtil::removeItem(target);
    if (!FileUtil::moveItem(*temporaryFileDownloadPath_, target))
        fileError = moveFileError(*temporaryFileDownloadPath_, target, errno);
    temporaryFileDownloadPath_.reset();
    return fileError;
}

void HttpRequest::handleStreamError() {
    ErrorRef underlying = readStream_ ? readStream_->error() : nullptr;
    if (!error_) {
        if (underlying) {
            bool deadConnection =
                (underlying->domain() == platform::kPosixErrorDomain &&
                 (underlying->code() == platform::net::kPosixNotConnected ||
                  underlying->code() == platform::net::kPosixBrokenPipe)) ||
                (underlying->domain() == platform::kNetworkErrorDomain &&
                 underlying->code() == platform::net::kNetErrorNetworkConnectionLost);
            if (deadConnection && retryUsingNewConnection()) return;
        }
        cancelLoad();
        failWithError(HttpRequestError::connectionFailure(underlying));
    } else {
        cancelLoad();
    }
    checkRequestStatus();
}

bool HttpRequest::retryUsingNewConnection() {
    std::unique_lock lock(cancelledLock_);
    if (!shouldResendOnDeadConnection_ || !load_.beginReconnect()) return false;
    cancelLoad();
    load_.reconnected();
    shared().connections.drop(connectionInfo_);
    connectionInfo_.reset();
    // A partial file kept for resuming has grown since the range was asked for: ask for the rest.
    if (allowResumeForFileDownloads_ && request_) {
        updatePartialDownloadSize();
        if (partialDownloadSize_ > 0) {
            const std::string range = platform::fmt("bytes=%llu-", partialDownloadSize_.load());
            addRequestHeader("Range", range);
            request_->setHeaderField("Range", range);
        }
    }
    startRequest();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Stopping

void HttpRequest::cancelLoad() {
    std::lock_guard lock(cancelledLock_);
    stopProxyScriptLoad();
    destroyReadStream();
    postBodyReadStream_.reset();
    if (rawResponseData_) {
        if (!complete_) rawResponseData_.reset();
    } else if (temporaryFileDownloadPath_) {
        if (fileDownloadOutputStream_) {
            fileDownloadOutputStream_->close();
            fileDownloadOutputStream_.reset();
        }
        if (inflatedFileDownloadOutputStream_) {
            inflatedFileDownloadOutputStream_->close();
            inflatedFileDownloadOutputStream_.reset();
        }
        if (!complete_) {
            if (!allowResumeForFileDownloads_) removeTemporaryDownloadFile();
            removeTemporaryUncompressedDownloadFile();
        }
    }
    if (!authenticationNeeded_ && load_.phase() != HttpLoadState::Phase::Reconnecting && didCreateTemporaryPostDataFile_) {
        removeTemporaryUploadFile();
        removeTemporaryCompressedUploadFile();
        didCreateTemporaryPostDataFile_ = false;
    }
}

bool HttpRequest::removeTemporaryDownloadFile() {
    std::lock_guard lock(cancelledLock_);
    if (!temporaryFileDownloadPath_) return true;
    ErrorRef err;
    bool ok = removeFileAtPath(*temporaryFileDownloadPath_, &err);
    if (!ok) failWithError(err);
    temporaryFileDownloadPath_.reset();
    return ok;
}

bool HttpRequest::removeTemporaryUncompressedDownloadFile() {
    std::lock_guard lock(cancelledLock_);
    if (!temporaryUncompressedDataDownloadPath_) return true;
    ErrorRef err;
    bool ok = removeFileAtPath(*temporaryUncompressedDataDownloadPath_, &err);
    if (!ok) failWithError(err);
    temporaryUncompressedDataDownloadPath_.reset();
    return ok;
}

void HttpRequest::updatePartialDownloadSize() {
    std::lock_guard lock(cancelledLock_);
    if (!allowResumeForFileDownloads_ || !downloadDestinationPath_ || !temporaryFileDownloadPath_) return;
    if (!FileUtil::fileExists(*temporaryFileDownloadPath_)) return;
    errno = 0;
    std::optional<uint64_t> size = FileUtil::fileSize(*temporaryFileDownloadPath_);
    if (!size) {
        failWithError(HttpRequestError::make(
            FileManagementError, platform::fmt(HttpRequestError::kNoFileAttributesFormat, *temporaryFileDownloadPath_),
            platform::net::posixError(platform::net::bsdErrno(errno ? errno : ENOENT))));
        return;
    }
    partialDownloadSize_ = *size;
}

// ---------------------------------------------------------------------------------------------
// Redirects

bool HttpRequest::willRedirect() {
    if (!shouldRedirect_ || !hasHeader(responseHeaders_, "Location")) return false;
    int code = responseStatusCode_;
    if (code != 301 && code != 302 && code != 303 && code != 307) return false;

    std::optional<Url> target = url_->resolve(streamHeaderValue(responseHeaders_, "Location"));
    if (!target) return false;
    const bool sameOrigin = isSameOrigin(*url_, *target);

    requestRedirected();

    if (code == 307 || ((code == 301 || code == 302) && shouldUseRFC2616RedirectBehaviour_)) {
        if (sameOrigin) applyCookieHeader();
    } else {
        setRequestMethod("GET");
        postBody_.reset();
        postLength_ = 0;
        // A body file is not sent with the GET either.
        shouldStreamPostDataFromDisk_ = false;
        if (requestHeaders_) {
            DictRef kept = platform::Dictionary::make();
            for (const auto& e : requestHeaders_->entries())
                if (e.key == "User-Agent" || e.key == "Accept") kept->set(e.key, e.value);
            requestHeaders_ = kept;
        }
        haveBuiltRequestHeaders_ = false;
    }
    if (!sameOrigin) {
        // Credentials and cookies given for one origin are not handed to another: the headers
        // are built again for the new URL, which takes its own cookies.
        removeHeaderIgnoringCase(requestHeaders_, "Authorization");
        removeHeaderIgnoringCase(requestHeaders_, "Cookie");
        haveBuiltRequestHeaders_ = false;
    }
    redirectURL_ = std::move(target);
    needsRedirect_ = true;
    requestCookies_.clear();
    return true;
}

bool HttpRequest::willAskDelegateToConfirmRedirect() {
    std::lock_guard lock(cancelledLock_);
    platform::ObjectRef d = delegate_.lock();
    bool delegateAnswers = d && willRedirectSelector_.isAnsweredBy(*d);
    bool queueAnswers = false;
    if (!delegateAnswers) {
        auto* q = dynamic_cast<HttpRedirectDelegate*>(queue_.get());
        queueAnswers = q && q->answersWillRedirect();
    }
    if (!delegateAnswers && !queueAnswers) return false;
    Url newURL = *redirectURL_;
    redirectURL_.reset();
    load_.awaitRedirectConfirmation();
    HttpRequestRef me = self();
    performOnMainThread([me, newURL, delegateAnswers] {
        if (delegateAnswers) {
            platform::ObjectRef target = me->delegate();
            RedirectSelector sel;
            {
                std::lock_guard l(me->cancelledLock_);
                sel = me->willRedirectSelector_;
            }
            if (target && sel.isAnsweredBy(*target)) sel.perform(*target, *me, newURL);
        } else if (auto* q = dynamic_cast<HttpRedirectDelegate*>(me->queue().get())) {
            q->requestWillRedirectToURL(*me, newURL);
        }
    });
    return true;
}

void HttpRequest::redirectToURL(const Url& newURL) {
    {
        std::lock_guard lock(cancelledLock_);
        redirectURL_ = newURL;
    }
    HttpRequestRef me = self();
    performOnRequestThread([me] { me->performRedirect(); });
}

void HttpRequest::performRedirect() {
    std::lock_guard lock(cancelledLock_);
    if (isCancelled() || !redirectURL_) return;
    load_.cancel();
    setURL(redirectURL_);
    complete_ = true;
    needsRedirect_ = false;
    if (!load_.redirect()) {
        failWithError(HttpRequestError::tooManyRedirects());
        complete_ = true;
    } else {
        main();
    }
}

// ---------------------------------------------------------------------------------------------
// Answering from the download cache

void HttpRequest::useDataFromCache() {
    std::lock_guard lock(cancelledLock_);
    // A load the cache takes over gives its connection up rather than leaving it held.
    if (readStream_) {
        shared().connections.drop(connectionInfo_);
        connectionInfo_.reset();
        connectionCanBeReused_ = false;
        destroyReadStream();
    }
    auto cache = downloadCache();
    HttpRequestRef head = mainRequest();
    HttpRequest& target = head ? *head : *this;
    // Headers, body path and body in one look-up.
    const bool intoMemory = !target.downloadDestinationPath();
    HttpCacheDelegate::CachedResponse stored;
    if (cache && url_) stored = cache->cachedResponseForURL(*url_, intoMemory);
    const DictRef& headers = stored.headers;
    const std::optional<std::string>& dataPath = stored.dataPath;

    if (headers && dataPath) {
        responseStatusCode_ = headers->get("X-HttpRequest-Response-Status-Code").intValue();
        didUseCachedResponse_ = true;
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
            platform::net::HttpCookie::cookiesWithResponseHeaderFields(headers, *url_, Clock::now()));
        responseHeaders_ = headers;
        if (willRedirect()) {
            if (!willAskDelegateToConfirmRedirect()) performRedirect();
            return;
        }
    }

    target.complete_ = true;
    target.downloadComplete_ = true;
    if (load_.redirectCount() == 0) originalURL_ = url_;
    target.updateProgressIndicators();
    target.requestFinished();
    target.markAsFinished();
    if (head) markAsFinished();
}

}  // namespace common::http
