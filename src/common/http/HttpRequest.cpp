// The request's life cycle: creation and defaults, the class-wide queue and network thread,
// starting, the status timer, cancelling, failure, completion and delivery on the main thread.
#include "src/common/http/HttpRequest.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/network/NetErrors.h"
#include "src/common/http/HttpFileWriter.h"
#include "src/common/http/HttpRequestDelegate.h"
#include "src/common/http/HttpRequestEngine.h"
#include "src/common/http/HttpRequestError.h"
#include "src/common/http/HttpRequestShared.h"
#include "src/common/http/HttpStatusTicker.h"
#include "src/common/http/HttpTemporaryFiles.h"

namespace common::http {

using platform::Clock;
using platform::DictRef;
using platform::ErrorRef;
using platform::ObjectRef;
using platform::RunLoop;

// ---------------------------------------------------------------------------------------------
// Class-wide state

HttpRequest::Shared::Shared() {
    sharedQueue = platform::OperationQueue::create();
    sharedQueue->setMaxConcurrentOperationCount(4);
    sharedQueue->setName("HttpRequest shared queue");
}

HttpRequest::Shared& HttpRequest::shared() {
    // Never destroyed: the network thread and queued requests may outlive static destructors.
    static Shared& s = []() -> Shared& {
        // Downloads a killed process left behind go before this one writes its own.
        HttpTemporaryFiles::removeLeftoverDownloads(platform::Paths::temporaryDirectory());
        static platform::NoDestructor<Shared> made;
        return *made;
    }();
    return s;
}

platform::OperationQueue& HttpRequest::sharedQueue() { return *shared().sharedQueue; }

double HttpRequest::defaultTimeOutSeconds() {
    platform::MutexLock lock(shared().classMonitor);
    return shared().defaultTimeOutSeconds;
}

void HttpRequest::setDefaultTimeOutSeconds(double seconds) {
    platform::MutexLock lock(shared().classMonitor);
    shared().defaultTimeOutSeconds = seconds;
}

std::shared_ptr<HttpCacheDelegate> HttpRequest::defaultCache() {
    platform::MutexLock lock(shared().classMonitor);
    return shared().defaultCache;
}

void HttpRequest::setDefaultCache(std::shared_ptr<HttpCacheDelegate> cache) {
    platform::MutexLock lock(shared().classMonitor);
    shared().defaultCache = std::move(cache);
}

platform::Thread& HttpRequest::threadForRequest(HttpRequest*) {
    Shared& s = shared();
    // Made at the first hop of any request; its run loop never ends.
    std::call_once(s.threadOnce, [&s] { s.networkThread = platform::Thread::start("HttpRequest network thread"); });
    return *s.networkThread;
}

bool HttpRequest::isMultitaskingSupported() {
    // No device here offers background tasks.
    return false;
}

// A file, a link (never what it names) or a FIFO goes; a folder is refused (EISDIR) and kept
// whole: a temporary path may be the caller's, and what a caller keeps there is not ours.
bool HttpRequest::removeFileAtPath(const std::string& path, ErrorRef* error) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return true;
    if (error) {
        int e = errno;
        *error =
            HttpRequestError::make(FileManagementError, platform::fmt(HttpRequestError::kCannotDeleteFileFormat, path),
                                   platform::net::posixError(platform::net::bsdErrno(e)));
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Creation

HttpRequest::HttpRequest() : engine_(std::make_unique<HttpRequestEngine>(*this)), blocks_(std::make_unique<Blocks>()) {}

HttpRequestRef HttpRequest::newRequestOfSameClass(std::optional<Url> url) const { return create(std::move(url)); }

HttpRequestRef HttpRequest::requestWithURL(std::optional<Url> url) { return create(std::move(url)); }

HttpRequestRef HttpRequest::requestWithURL(std::optional<Url> url, const std::shared_ptr<HttpCacheDelegate>& cache) {
    return requestWithURL(std::move(url), cache, UseDefaultCachePolicy);
}

HttpRequestRef HttpRequest::requestWithURL(std::optional<Url> url, const std::shared_ptr<HttpCacheDelegate>& cache,
                                           int cachePolicy) {
    HttpRequestRef r = create(std::move(url));
    r->setDownloadCache(cache);
    r->setCachePolicy(cachePolicy);
    return r;
}

void HttpRequest::initWithURL(std::optional<Url> url) {
    setRequestMethod("GET");
    setRunLoopMode(std::string(RunLoop::kDefaultMode));
    setShouldAttemptPersistentConnection(true);
    setPersistentConnectionTimeoutSeconds(60.0);
    setShouldPresentCredentialsBeforeChallenge(true);
    setShouldRedirect(true);
    setShowAccurateProgress(true);
    setShouldResetDownloadProgress(true);
    setShouldResetUploadProgress(true);
    setAllowCompressedResponse(true);
    setShouldWaitToInflateCompressedResponses(true);
    setDefaultResponseEncoding("ISO-8859-1");
    setShouldPresentProxyAuthenticationDialog(true);
    setTimeOutSeconds(defaultTimeOutSeconds());
    setUseSessionPersistence(true);
    setUseCookiePersistence(true);
    setValidatesSecureCertificate(true);
    setRequestCookies({});
    setDidStartSelector(RequestSelector::of(&HttpRequestDelegate::requestStarted));
    setDidReceiveResponseHeadersSelector(HeadersSelector::of(&HttpRequestDelegate::requestDidReceiveResponseHeaders));
    setWillRedirectSelector(RedirectSelector(
        [](platform::Object& o) {
            auto* d = dynamic_cast<HttpRedirectDelegate*>(&o);
            return d && d->answersWillRedirect();
        },
        [](platform::Object& o, HttpRequest& r, const Url& u) {
            if (auto* d = dynamic_cast<HttpRedirectDelegate*>(&o)) d->requestWillRedirectToURL(r, u);
        }));
    setDidFinishSelector(RequestSelector::of(&HttpRequestDelegate::requestFinished));
    setDidFailSelector(RequestSelector::of(&HttpRequestDelegate::requestFailed));
    setDidReceiveDataSelector(DataSelector::of(&HttpDataDelegate::requestDidReceiveData));
    setURL(std::move(url));
    setDownloadCache(defaultCache());
    setUp();
}

HttpRequest::~HttpRequest() {
    authenticationNeeded_ = 0;
    request_.reset();
    // The stream belongs to the request's thread: the engine lets it go there.
    engine_->shutDown(requestLoop_.load(), runLoopMode_);
    HttpStatusTicker::remove(this);
    // Taken out under the lock and let go on the main thread without it (run inline there):
    // what the blocks capture may end other requests, which take their own locks as they go.
    std::unique_ptr<Blocks> blocks;
    {
        platform::MutexLock lock(cancelledLock_);
        blocks = std::move(blocks_);
    }
    if (blocks) {
        std::shared_ptr<Blocks> held(std::move(blocks));
        performOnMainThread([held]() mutable { held.reset(); });
    }
}

// ---------------------------------------------------------------------------------------------
// Threads

namespace {
// Set on the main thread while it answers a request from the cache: see performOnMainThread.
thread_local bool tl_postMainThreadTasks = false;
}  // namespace

void HttpRequest::performOnMainThread(std::function<void()> task) {
    if (tl_postMainThreadTasks) {
        RunLoop::main().post(std::move(task));
        return;
    }
    RunLoop::main().perform(std::move(task));
}

void HttpRequest::performOnRequestThread(std::function<void()> task) {
    RunLoop* loop = requestLoop_;
    if (!loop || !isSynchronous_) {
        threadForRequest(this).perform(std::move(task));
        return;
    }
    if (loop->isCurrent()) {
        task();
        return;
    }
    // A synchronous request's thread runs its loop only in the request's private mode.
    loop->post(std::move(task), runLoopMode());
}

// ---------------------------------------------------------------------------------------------
// Starting

void HttpRequest::startAsynchronous() {
    startRequested_ = true;
    sharedQueue().addOperation(self());
}

void HttpRequest::start() {
    startRequested_ = true;
    setInProgress(true);
    overallStartTime_ = Clock::now();
    HttpRequestRef me = self();
    if (RunLoop::main().isCurrent()) {
        // The main thread is the request's thread until the answer is given or the load moves
        // on to the network thread: a cancel meanwhile waits for it there. Marked before the
        // cancel flag is read (cancel sets its flag before reading this one), so a cancel from
        // any thread is either seen here or sees the mark.
        answeringOnMain_ = true;
        if (!cancelRequested_ && cacheAnswersAtStart()) {
            // Posted on the main loop, so that nothing is delivered before the caller's step ends.
            RunLoop::main().post([me] { me->answerFromCacheOnMainThread(); });
            return;
        }
        answeringOnMain_ = false;
    }
    // Always posted, also on the network thread itself (a slot freed there starts the next
    // request): main() then runs after the finishing request's step has ended.
    threadForRequest(this).runLoop().post([me] { me->main(); });
}

// Only a plain asynchronous GET of its own whose stored answer may be used as it is; a stored
// redirect is left to the network thread, since following it loads. The cache reads the
// request through its accessors: no lock is held while it is asked.
bool HttpRequest::cacheAnswersAtStart() {
    {
        platform::MutexLock lock(cancelledLock_);
        if (isSynchronous_ || isPACFileRequest_ || error_ || !url_) return false;
        if (requestMethod_ != "GET" || postBody_ || postBodyFilePath_ || postLength_ > 0) return false;
    }
    if (isCancelled() || mainRequest()) return false;
    auto cache = downloadCache();
    if (!cache) return false;
    if (cachePolicy() == UseDefaultCachePolicy) setCachePolicy(cache->defaultCachePolicy());
    const auto usable = cache->usableCachedResponseForRequest(*this, false);
    if (!usable || !usable->headers) return false;
    const long long status = usable->headers->get("X-HttpRequest-Response-Status-Code").intValue();
    return status < 300 || status > 399;
}

void HttpRequest::answerFromCacheOnMainThread() {
    tl_postMainThreadTasks = true;
    platform::ScopeExit reset([] { tl_postMainThreadTasks = false; });
    engine_->runFromCacheOnMainThread();
    answeringOnMain_ = false;
}

// The cache could not answer after all (its copy went, or building the body made this a POST).
void HttpRequest::continueOnNetworkThread() {
    requestLoop_ = nullptr;
    {
        platform::MutexLock lock(cancelledLock_);
        request_.reset();
    }
    HttpRequestRef me = self();
    threadForRequest(this).runLoop().post([me] { me->main(); });
    answeringOnMain_ = false;
}

void HttpRequest::startSynchronous() {
    startRequested_ = true;
    setSynchronous(true);
    setRunLoopMode(kHttpRequestRunLoopMode);
    setInProgress(true);
    overallStartTime_ = Clock::now();
    requestLoop_ = &RunLoop::current();
    if (!isCancelled() && !complete()) {
        main();
        std::string mode = runLoopMode();
        while (!complete()) RunLoop::current().runOnce(mode, 1.0);
    } else {
        deliverPendingFailure();
        markAsFinished();
    }
    setInProgress(false);
}

void HttpRequest::deliverPendingFailure() {
    if (!failureReportPending_.exchange(false)) return;
    HttpRequestRef target = mainRequest();
    if (!target) target = self();
    if (isPACFileRequest_) {
        target->reportFailure();
        return;
    }
    performOnMainThread([target] { target->reportFailure(); });
}

void HttpRequest::main() { engine_->run(); }

// ---------------------------------------------------------------------------------------------
// Status timer

void HttpRequest::updateStatus() {
    engine_->checkRequestStatus();
    if (!isExecuting()) stopStatusTimer();
}

void HttpRequest::startStatusTimer() {
    platform::TimerRef timer = HttpStatusTicker::add(self(), *requestLoop_.load(), runLoopMode_);
    platform::MutexLock lock(cancelledLock_);
    statusTimer_ = std::move(timer);
}

void HttpRequest::stopStatusTimer() {
    {
        platform::MutexLock lock(cancelledLock_);
        if (!statusTimer_) return;
        statusTimer_.reset();
    }
    HttpStatusTicker::remove(this);
}

// ---------------------------------------------------------------------------------------------
// Cancelling

void HttpRequest::cancel() {
    HttpRequestRef me = self();
    cancelRequested_ = true;
    if (answeringOnMain_) {
        // Answered from the cache on the main thread just now: the cancel waits for that step.
        RunLoop::main().post([me] { me->cancel(); });
        return;
    }
    performOnRequestThread([me] { me->cancelOnRequestThread(); });
}

void HttpRequest::cancelOnRequestThread() {
    HttpRequestRef keep = self();
    // A request waiting for a redirect to be confirmed is complete but can still be cancelled.
    if ((complete_ && !load_.awaitingRedirectConfirmation()) || isCancelled()) return;
    load_.cancel();
    // The operation takes no cancel once finished, so finishing waits until it is cancelled.
    load_.deferFinish();
    failWithError(HttpRequestError::cancelled());
    const bool finishWanted = load_.endDeferredFinish();
    complete_ = true;
    engine_->cancelLoad();
    Operation::cancel();
    if (finishWanted) markAsFinished();
}

void HttpRequest::clearDelegatesAndCancel() {
    ObjectRef queue;  // let go after the lock: this may be the queue's last holder
    {
        platform::MutexLock lock(cancelledLock_);
        delegate_.reset();
        queue = std::move(queue_);
        uploadProgressDelegate_.reset();
        downloadProgressDelegate_.reset();
    }
    releaseBlocksOnMainThread();
    cancel();
}

void HttpRequest::releaseBlocksOnMainThread() {
    // The last release of the blocks, and of whatever they hold, happens on the main thread.
    auto held = std::make_shared<Blocks>();
    {
        platform::MutexLock lock(cancelledLock_);
        std::swap(*held, *blocks_);
    }
    performOnMainThread([held]() mutable { held.reset(); });
}

// ---------------------------------------------------------------------------------------------
// Failure and success

void HttpRequest::failWithError(const ErrorRef& theError) {
    complete_ = true;
    // A failure ends the connection (but for one that only needs credentials or went round too
    // many redirects); one that may be reused is kept for its idle time.
    const bool dropConnection =
        theError && theError->code() != AuthenticationErrorType && theError->code() != TooMuchRedirectionErrorType;
    engine_->connectionAfterFailure(dropConnection);

    // The first failure wins; a failure after cancel is silent.
    if (isCancelled() || error()) return;

    if (auto cache = downloadCache()) {
        if (cachePolicy_ & FallBackToCacheOnFailureCachePolicy) {
            if (auto usable = engine_->usableCachedResponse(*cache)) {
                engine_->useDataFromCache(std::move(*usable));
                return;
            }
        }
    }

    setError(theError);
    HttpRequestRef head = mainRequest();
    if (head) head->setError(theError);

    if (!startRequested_) {
        // Not started yet: reported once the request is started.
        failureReportPending_ = true;
        return;
    }
    HttpRequestRef target = head ? head : self();
    if (isPACFileRequest_) {
        target->reportFailure();
    } else {
        performOnMainThread([target] { target->reportFailure(); });
    }
    finishAfterFailure();
}

void HttpRequest::finishAfterFailure() {
    if (!isExecuting()) return;
    if (load_.finishDeferred()) load_.wantFinish();
    else markAsFinished();
}

void HttpRequest::requestFinished() {
    if (error() || mainRequest()) return;
    HttpRequestRef me = self();
    if (isPACFileRequest_) {
        reportFinished();
    } else {
        performOnMainThread([me] { me->reportFinished(); });
    }
}

void HttpRequest::markAsFinished() {
    HttpRequestRef keep = self();
    {
        platform::MutexLock lock(cancelledLock_);
        request_.reset();
    }
    stopStatusTimer();
    // Sets executing NO and finished YES with their change notices; a queue frees the slot.
    Operation::markFinished();
}

void HttpRequest::setInProgress(bool inProgress) { setExecuting(inProgress); }

// ---------------------------------------------------------------------------------------------
// Delivery on the main thread: delegate selector, block, then the owning queue.

void HttpRequest::requestStarted() {
    // Decided when the notice is queued, so the order on the main thread is the order of events.
    if (error() || mainRequest()) return;
    {
        // Nobody to tell: no trip to the main thread. The delegate is let go after the lock: it
        // may be its last holder when another thread drops it meanwhile.
        platform::ObjectRef d;
        platform::MutexLock lock(cancelledLock_);
        d = delegate_.lock();
        if (!(d && didStartSelector_.isAnsweredBy(*d)) && !blocks_->started &&
            !dynamic_cast<HttpRequestDelegate*>(queue_.get()))
            return;
    }
    HttpRequestRef me = self();
    performOnMainThread([me] {
        ObjectRef d = me->delegate();
        RequestSelector sel;
        BasicBlock block;
        {
            platform::MutexLock lock(me->cancelledLock_);
            sel = me->didStartSelector_;
            block = me->blocks_->started;
        }
        if (d && sel.isAnsweredBy(*d)) sel.perform(*d, *me);
        if (block) block();
        if (auto* q = dynamic_cast<HttpRequestDelegate*>(me->queue().get())) q->requestStarted(*me);
    });
}

void HttpRequest::requestReceivedResponseHeaders(DictRef headers) {
    // Decided when the notice is queued, so the order on the main thread is the order of events.
    if (error() || mainRequest()) return;
    {
        platform::ObjectRef d;  // let go after the lock, as in requestStarted
        platform::MutexLock lock(cancelledLock_);
        d = delegate_.lock();
        if (!(d && didReceiveResponseHeadersSelector_.isAnsweredBy(*d)) && !blocks_->headersReceived &&
            !dynamic_cast<HttpRequestDelegate*>(queue_.get()))
            return;
    }
    HttpRequestRef me = self();
    performOnMainThread([me, headers = std::move(headers)] {
        ObjectRef d = me->delegate();
        HeadersSelector sel;
        HeadersBlock block;
        {
            platform::MutexLock lock(me->cancelledLock_);
            sel = me->didReceiveResponseHeadersSelector_;
            block = me->blocks_->headersReceived;
        }
        if (d && sel.isAnsweredBy(*d)) sel.perform(*d, *me, headers);
        if (block) block(headers);
        if (auto* q = dynamic_cast<HttpRequestDelegate*>(me->queue().get()))
            q->requestDidReceiveResponseHeaders(*me, headers);
    });
}

void HttpRequest::requestRedirected() {
    // Decided when the notice is queued, so the order on the main thread is the order of events.
    if (error() || mainRequest()) return;
    HttpRequestRef me = self();
    performOnMainThread([me] {
        if (auto* d = dynamic_cast<HttpRequestDelegate*>(me->delegate().get())) d->requestRedirected(*me);
        BasicBlock block;
        {
            platform::MutexLock lock(me->cancelledLock_);
            block = me->blocks_->requestRedirected;
        }
        if (block) block();
    });
}

void HttpRequest::reportFinished() {
    ObjectRef d = delegate();
    RequestSelector sel;
    {
        platform::MutexLock lock(cancelledLock_);
        sel = didFinishSelector_;
    }
    if (d && sel.isAnsweredBy(*d)) sel.perform(*d, *this);
    BasicBlock block;
    {
        platform::MutexLock lock(cancelledLock_);
        block = blocks_->completion;
    }
    if (block) block();
    if (auto* q = dynamic_cast<HttpRequestDelegate*>(queue().get())) q->requestFinished(*this);
}

void HttpRequest::reportFailure() {
    ObjectRef d = delegate();
    RequestSelector sel;
    {
        platform::MutexLock lock(cancelledLock_);
        sel = didFailSelector_;
    }
    if (d && sel.isAnsweredBy(*d)) sel.perform(*d, *this);
    BasicBlock block;
    {
        platform::MutexLock lock(cancelledLock_);
        block = blocks_->failure;
    }
    if (block) block();
    if (auto* q = dynamic_cast<HttpRequestDelegate*>(queue().get())) q->requestFailed(*this);
}

bool HttpRequest::wantsReceivedData() const {
    platform::ObjectRef d;  // let go after the lock, as in requestStarted
    platform::MutexLock lock(cancelledLock_);
    if (blocks_->dataReceived) return true;
    d = delegate_.lock();
    return d && didReceiveDataSelector_.isAnsweredBy(*d);
}

void HttpRequest::passOnReceivedData(std::string data) {
    HttpRequestRef me = self();
    auto bytes = std::make_shared<const std::string>(std::move(data));
    performOnMainThread([me, bytes] {
        ObjectRef d = me->delegate();
        DataSelector sel;
        DataBlock block;
        {
            platform::MutexLock lock(me->cancelledLock_);
            sel = me->didReceiveDataSelector_;
            block = me->blocks_->dataReceived;
        }
        if (d && sel.isAnsweredBy(*d)) sel.perform(*d, *me, *bytes);
        if (block) block(*bytes);
    });
}

// ---------------------------------------------------------------------------------------------
// Accessors that take the request lock

#define LOCKED_GET(Type, name, field)             \
    Type HttpRequest::name() const {              \
        platform::MutexLock lock(cancelledLock_); \
        return field;                             \
    }
#define LOCKED_SET(Type, name, field)             \
    void HttpRequest::name(Type v) {              \
        platform::MutexLock lock(cancelledLock_); \
        (field) = std::move(v);                   \
    }

LOCKED_GET(std::optional<Url>, url, url_)
LOCKED_GET(std::optional<Url>, originalURL, originalURL_)
LOCKED_SET(std::optional<Url>, setOriginalURL, originalURL_)
LOCKED_GET(std::string, requestMethod, requestMethod_)
LOCKED_GET(DictRef, userInfo, userInfo_)
LOCKED_SET(DictRef, setUserInfo, userInfo_)
LOCKED_GET(ErrorRef, error, error_)
LOCKED_SET(ErrorRef, setError, error_)
LOCKED_GET(std::string, runLoopMode, runLoopMode_)
LOCKED_SET(std::string, setRunLoopMode, runLoopMode_)
LOCKED_GET(std::optional<double>, lastActivityTime, lastActivityTime_)
LOCKED_SET(std::optional<double>, setLastActivityTime, lastActivityTime_)
LOCKED_GET(platform::TimerRef, statusTimer, statusTimer_)
LOCKED_GET(std::vector<CookieRef>, requestCookies, requestCookies_)
LOCKED_SET(std::vector<CookieRef>, setRequestCookies, requestCookies_)
LOCKED_GET(std::optional<std::string>, userAgent, userAgent_)
LOCKED_SET(std::optional<std::string>, setUserAgent, userAgent_)
LOCKED_GET(std::shared_ptr<std::string>, postBody, postBody_)
LOCKED_SET(std::shared_ptr<std::string>, setPostBody, postBody_)
LOCKED_GET(std::shared_ptr<std::string>, compressedPostBody, compressedPostBody_)
LOCKED_SET(std::shared_ptr<std::string>, setCompressedPostBody, compressedPostBody_)
LOCKED_GET(std::optional<std::string>, postBodyFilePath, postBodyFilePath_)
LOCKED_SET(std::optional<std::string>, setPostBodyFilePath, postBodyFilePath_)
LOCKED_GET(std::optional<std::string>, compressedPostBodyFilePath, compressedPostBodyFilePath_)
LOCKED_SET(std::optional<std::string>, setCompressedPostBodyFilePath, compressedPostBodyFilePath_)
LOCKED_GET(platform::net::TlsIdentityRef, clientCertificateIdentity, clientCertificateIdentity_)
LOCKED_SET(platform::net::TlsIdentityRef, setClientCertificateIdentity, clientCertificateIdentity_)
LOCKED_GET(std::vector<std::string>, clientCertificates, clientCertificates_)
LOCKED_SET(std::vector<std::string>, setClientCertificates, clientCertificates_)
LOCKED_GET(std::optional<std::string>, responseStatusMessage, responseStatusMessage_)
LOCKED_SET(std::optional<std::string>, setResponseStatusMessage, responseStatusMessage_)
LOCKED_GET(DictRef, responseHeaders, responseHeaders_)
LOCKED_SET(DictRef, setResponseHeaders, responseHeaders_)
LOCKED_GET(std::vector<CookieRef>, responseCookies, responseCookies_)
LOCKED_SET(std::vector<CookieRef>, setResponseCookies, responseCookies_)
LOCKED_GET(std::shared_ptr<std::string>, rawResponseData, rawResponseData_)
LOCKED_SET(std::shared_ptr<std::string>, setRawResponseData, rawResponseData_)
LOCKED_GET(std::string, responseEncoding, responseEncoding_)
LOCKED_SET(std::string, setResponseEncoding, responseEncoding_)
LOCKED_GET(std::string, defaultResponseEncoding, defaultResponseEncoding_)
LOCKED_SET(std::string, setDefaultResponseEncoding, defaultResponseEncoding_)
LOCKED_GET(std::optional<std::string>, downloadDestinationPath, downloadDestinationPath_)
LOCKED_SET(std::optional<std::string>, setDownloadDestinationPath, downloadDestinationPath_)
LOCKED_GET(std::optional<std::string>, temporaryFileDownloadPath, temporaryFileDownloadPath_)
LOCKED_SET(std::optional<std::string>, setTemporaryFileDownloadPath, temporaryFileDownloadPath_)
LOCKED_GET(std::optional<std::string>, temporaryUncompressedDataDownloadPath, temporaryUncompressedDataDownloadPath_)
LOCKED_SET(std::optional<std::string>, setTemporaryUncompressedDataDownloadPath, temporaryUncompressedDataDownloadPath_)
LOCKED_GET(std::optional<Url>, redirectURL, redirectURL_)
LOCKED_SET(std::optional<Url>, setRedirectURL, redirectURL_)
LOCKED_GET(HttpRedirectGuard, redirectGuard, redirectGuard_)
LOCKED_SET(HttpRedirectGuard, setRedirectGuard, redirectGuard_)
LOCKED_GET(std::optional<std::string>, username, username_)
LOCKED_SET(std::optional<std::string>, setUsername, username_)
LOCKED_GET(std::optional<platform::Secret>, password, password_)
LOCKED_SET(std::optional<platform::Secret>, setPassword, password_)
LOCKED_GET(std::optional<std::string>, domain, domain_)
LOCKED_SET(std::optional<std::string>, setDomain, domain_)
LOCKED_GET(std::optional<std::string>, authenticationScheme, authenticationScheme_)
LOCKED_SET(std::optional<std::string>, setAuthenticationScheme, authenticationScheme_)
LOCKED_GET(std::optional<std::string>, authenticationRealm, authenticationRealm_)
LOCKED_SET(std::optional<std::string>, setAuthenticationRealm, authenticationRealm_)
LOCKED_GET(std::optional<std::string>, proxyUsername, proxyUsername_)
LOCKED_SET(std::optional<std::string>, setProxyUsername, proxyUsername_)
LOCKED_GET(std::optional<platform::Secret>, proxyPassword, proxyPassword_)
LOCKED_SET(std::optional<platform::Secret>, setProxyPassword, proxyPassword_)
LOCKED_GET(std::optional<std::string>, proxyDomain, proxyDomain_)
LOCKED_SET(std::optional<std::string>, setProxyDomain, proxyDomain_)
LOCKED_GET(std::optional<std::string>, proxyAuthenticationScheme, proxyAuthenticationScheme_)
LOCKED_SET(std::optional<std::string>, setProxyAuthenticationScheme, proxyAuthenticationScheme_)
LOCKED_GET(std::optional<std::string>, proxyHost, proxyHost_)
LOCKED_SET(std::optional<std::string>, setProxyHost, proxyHost_)
LOCKED_GET(std::optional<std::string>, proxyType, proxyType_)
LOCKED_SET(std::optional<std::string>, setProxyType, proxyType_)
LOCKED_GET(std::optional<Url>, PACurl, PACurl_)
LOCKED_SET(std::optional<Url>, setPACurl, PACurl_)

#undef LOCKED_GET
#undef LOCKED_SET

ObjectRef HttpRequest::delegate() const {
    platform::MutexLock lock(cancelledLock_);
    return delegate_.lock();
}

void HttpRequest::setDelegate(const ObjectRef& delegate) {
    platform::MutexLock lock(cancelledLock_);
    delegate_ = delegate;
}

ObjectRef HttpRequest::queue() const {
    platform::MutexLock lock(cancelledLock_);
    return queue_;
}

void HttpRequest::setQueue(const ObjectRef& queue) {
    ObjectRef replaced = queue;  // takes the one replaced, which goes after the lock
    platform::MutexLock lock(cancelledLock_);
    std::swap(queue_, replaced);
}

ObjectRef HttpRequest::uploadProgressDelegate() const {
    platform::MutexLock lock(cancelledLock_);
    return uploadProgressDelegate_.lock();
}

void HttpRequest::setUploadProgressDelegate(const ObjectRef& d) {
    platform::MutexLock lock(cancelledLock_);
    uploadProgressDelegate_ = d;
}

ObjectRef HttpRequest::downloadProgressDelegate() const {
    platform::MutexLock lock(cancelledLock_);
    return downloadProgressDelegate_.lock();
}

void HttpRequest::setDownloadProgressDelegate(const ObjectRef& d) {
    platform::MutexLock lock(cancelledLock_);
    downloadProgressDelegate_ = d;
}

std::shared_ptr<HttpCacheDelegate> HttpRequest::downloadCache() const {
    platform::MutexLock lock(cancelledLock_);
    return downloadCache_.lock();
}

void HttpRequest::setDownloadCache(const std::shared_ptr<HttpCacheDelegate>& cache) {
    platform::MutexLock lock(cancelledLock_);
    downloadCache_ = cache;
}

// The block replaced goes with the argument, after the lock: what it captures may end other
// requests (or this request's owner) as it goes.
#define BLOCK_SET(name, Type, field)              \
    void HttpRequest::name(Type b) {              \
        platform::MutexLock lock(cancelledLock_); \
        std::swap(blocks_->field, b);             \
    }
BLOCK_SET(setStartedBlock, BasicBlock, started)
BLOCK_SET(setHeadersReceivedBlock, HeadersBlock, headersReceived)
BLOCK_SET(setCompletionBlock, BasicBlock, completion)
BLOCK_SET(setFailedBlock, BasicBlock, failure)
BLOCK_SET(setBytesReceivedBlock, SizeBlock, bytesReceived)
BLOCK_SET(setBytesSentBlock, SizeBlock, bytesSent)
BLOCK_SET(setDownloadSizeIncrementedBlock, SizeIncrementBlock, downloadSizeIncremented)
BLOCK_SET(setUploadSizeIncrementedBlock, SizeIncrementBlock, uploadSizeIncremented)
BLOCK_SET(setDataReceivedBlock, DataBlock, dataReceived)
BLOCK_SET(setAuthenticationNeededBlock, BasicBlock, authenticationNeeded)
BLOCK_SET(setProxyAuthenticationNeededBlock, BasicBlock, proxyAuthenticationNeeded)
BLOCK_SET(setRequestRedirectedBlock, BasicBlock, requestRedirected)
#undef BLOCK_SET

}  // namespace common::http
