/*
 * Runs HttpRequest operations on a platform operation queue, counting the requests still
 * outstanding and summing their upload and download bytes under m_, so that one pair of progress
 * delegates sees the combined progress. addOperation registers each request with this queue, and
 * the request then reports through the request* overrides. Each of those updates the counts under
 * the lock, releases it, and only then forwards to the delegate through the callbacks the caller
 * chose. requestDone fires the queue-finished callback when the count reaches zero, and on a
 * failure it can cancel the requests that remain. The delegate and both progress delegates are
 * held weakly, and each call locks a fresh strong reference.
 */
#include "src/common/http/HttpNetworkQueue.h"

#include <algorithm>
#include <limits>

#include "platform/foundation/Exception.h"

namespace common::http {

using platform::DictRef;
using platform::ObjectRef;

// Requests added now wait until go(). addOperation adds a HEAD request ahead of a GET only while
// the queue is still suspended.
HttpNetworkQueue::HttpNetworkQueue() {
    setMaxConcurrentOperationCount(4);
    setSuspended(true);
}

// The constructor is protected, so a queue is made here and owned by a shared pointer from the
// start, which shared_from_this in addOperation and requestDone needs.
HttpNetworkQueueRef HttpNetworkQueue::queue() { return HttpNetworkQueueRef(new HttpNetworkQueue()); }

HttpNetworkQueue::~HttpNetworkQueue() {
    // Requests still queued stop reporting to a queue that is gone.
    for (const auto& op : operations())
        if (auto r = std::dynamic_pointer_cast<HttpRequest>(op)) r->setQueue(nullptr);
}

// Queued requests start once the suspension lifts, including any HEAD requests that their GETs
// depend on.
void HttpNetworkQueue::go() { setSuspended(false); }

// Cancelling first also zeroes the byte counts. Suspending last makes requests added afterwards
// wait for go() again.
void HttpNetworkQueue::reset() {
    cancelAllOperations();
    {
        platform::MutexLock lock(m_);
        delegate_.reset();
        uploadProgressDelegate_.reset();
        downloadProgressDelegate_.reset();
        requestDidStartSelector_ = {};
        requestDidReceiveResponseHeadersSelector_ = {};
        requestDidFailSelector_ = {};
        requestDidFinishSelector_ = {};
        queueDidFinishSelector_ = {};
    }
    setSuspended(true);
}

void HttpNetworkQueue::cancelAllOperations() {
    {
        // The totals are zeroed under the lock, then the base class cancels with the lock
        // released. Negative amounts reported later against these zeroed counts stop at 0 in
        // addClamped.
        platform::MutexLock lock(m_);
        bytesUploadedSoFar_ = 0;
        totalBytesToUpload_ = 0;
        bytesDownloadedSoFar_ = 0;
        totalBytesToDownload_ = 0;
    }
    OperationQueue::cancelAllOperations();
}

void HttpNetworkQueue::addOperation(const ObjectRef& operation) {
    auto request = std::dynamic_pointer_cast<HttpRequest>(operation);
    if (!request) throw platform::Exception(kInvalidRequestException, kInvalidRequestReason);

    {
        // The request is counted before it is queued, so it is already included by the time it can
        // report its end.
        platform::MutexLock lock(m_);
        ++requestsCount_;
    }
    // With accurate progress, building the body now gives postLength, which is added to the upload
    // total. Otherwise each request adds 1 to both totals.
    if (showAccurateProgress_) {
        request->buildPostBody();
        // A HEAD request goes first only for a GET added while the queue is suspended, and the
        // dependency keeps the GET from starting before the HEAD is done.
        if (request->requestMethod() == "GET" && isSuspended()) {
            HttpRequestRef head = request->HEADRequest();
            addHEADOperation(head);
            request->addDependency(head);
            if (request->shouldResetDownloadProgress()) {
                resetProgressDelegate(downloadProgressDelegate());
                request->setShouldResetDownloadProgress(false);
            }
        }
        // The lock is taken only after buildPostBody, HEADRequest and the progress reset have run,
        // so none of them runs under m_.
        platform::MutexLock lock(m_);
        totalBytesToUpload_ += request->postLength();
    } else {
        platform::MutexLock lock(m_);
        totalBytesToDownload_ += 1;
        totalBytesToUpload_ += 1;
    }
    // A request can ask once for the upload delegate to restart from 0. The flag is cleared so a
    // later addition does not reset it again.
    if (request->shouldResetUploadProgress()) {
        resetProgressDelegate(uploadProgressDelegate());
        request->setShouldResetUploadProgress(false);
    }
    request->setShowAccurateProgress(showAccurateProgress_);
    // The queue is set before the base class queues the request, so its first report reaches this
    // queue.
    request->setQueue(shared_from_this());
    OperationQueue::addOperation(request);
}

// The HEAD request is counted in neither requestsCount_ nor the byte totals, yet it still reports
// to this queue.
void HttpNetworkQueue::addHEADOperation(const ObjectRef& operation) {
    auto request = std::dynamic_pointer_cast<HttpRequest>(operation);
    if (!request) return;
    request->setRequestMethod("HEAD");
    request->setQueuePriority(10);
    request->setShowAccurateProgress(true);
    request->setQueue(shared_from_this());
    OperationQueue::addOperation(request);
}

HttpNetworkQueueRef HttpNetworkQueue::copy() const {
    // The copy starts as queue() makes it: suspended, with zero counts and no requests. Only the
    // fields below replace those defaults.
    HttpNetworkQueueRef q = queue();
    platform::MutexLock lock(m_);
    // The copy is not shared yet: nobody else can hold its lock, so taking it second is safe.
    platform::MutexLock fresh(q->m_);
    q->delegate_ = delegate_;
    q->requestDidStartSelector_ = requestDidStartSelector_;
    q->requestDidReceiveResponseHeadersSelector_ = requestDidReceiveResponseHeadersSelector_;
    q->requestWillRedirectSelector_ = requestWillRedirectSelector_;
    q->requestDidFinishSelector_ = requestDidFinishSelector_;
    q->requestDidFailSelector_ = requestDidFailSelector_;
    q->queueDidFinishSelector_ = queueDidFinishSelector_;
    q->uploadProgressDelegate_ = uploadProgressDelegate_;
    q->downloadProgressDelegate_ = downloadProgressDelegate_;
    q->shouldCancelAllRequestsOnFailure_ = shouldCancelAllRequestsOnFailure_.load();
    q->showAccurateProgress_ = showAccurateProgress_.load();
    q->userInfo_ = userInfo_ ? userInfo_->copy() : nullptr;
    return q;
}

// ---------------------------------------------------------------------------------------------
// Progress delegates

ObjectRef HttpNetworkQueue::uploadProgressDelegate() const {
    platform::MutexLock lock(m_);
    return uploadProgressDelegate_.lock();
}

void HttpNetworkQueue::setUploadProgressDelegate(const ObjectRef& delegate) {
    {
        platform::MutexLock lock(m_);
        uploadProgressDelegate_ = delegate;
    }
    // The delegate is reset outside the lock, because updateProgressIndicator calls into the
    // delegate.
    resetProgressDelegate(delegate);
}

ObjectRef HttpNetworkQueue::downloadProgressDelegate() const {
    platform::MutexLock lock(m_);
    return downloadProgressDelegate_.lock();
}

void HttpNetworkQueue::setDownloadProgressDelegate(const ObjectRef& delegate) {
    {
        platform::MutexLock lock(m_);
        downloadProgressDelegate_ = delegate;
    }
    resetProgressDelegate(delegate);
}

void HttpNetworkQueue::resetProgressDelegate(const ObjectRef& delegate) {
    // Reporting 0 of 1 shows the indicator as empty.
    HttpRequest::updateProgressIndicator(delegate, 0, 1);
}

// Adds a signed amount to an unsigned count and saturates at both ends. For example, value 100
// with amount -250 gives 0, and max-10 with amount 20 gives max.
void HttpNetworkQueue::addClamped(unsigned long long& value, long long amount) {
    // Amounts taken back after the counts were cleared must not wrap below zero.
    if (amount >= 0) {
        const auto add = static_cast<unsigned long long>(amount);
        value = add > std::numeric_limits<unsigned long long>::max() - value
                    ? std::numeric_limits<unsigned long long>::max()
                    : value + add;
    } else {
        // Negating amount+1 and then adding 1 avoids negating the lowest long long, which would
        // overflow. For amount -5: -(-4) is 4, plus 1 gives 5.
        const auto take = static_cast<unsigned long long>(-(amount + 1)) + 1;
        value = take > value ? 0 : value - take;
    }
}

// The counts are read under the lock, and the delegate is looked up and called after the block, so
// the lock is not held during the call.
void HttpNetworkQueue::requestDidReceiveBytes(HttpRequest&, long long bytes) {
    unsigned long long soFar, total;
    {
        platform::MutexLock lock(m_);
        addClamped(bytesDownloadedSoFar_, bytes);
        soFar = bytesDownloadedSoFar_;
        total = totalBytesToDownload_;
    }
    // Nothing to measure against once the totals were cleared; never beyond the end.
    HttpRequest::updateProgressIndicator(downloadProgressDelegate(), soFar, total);
}

// Works like requestDidReceiveBytes, but on the upload counts.
void HttpNetworkQueue::requestDidSendBytes(HttpRequest&, long long bytes) {
    unsigned long long soFar, total;
    {
        platform::MutexLock lock(m_);
        addClamped(bytesUploadedSoFar_, bytes);
        soFar = bytesUploadedSoFar_;
        total = totalBytesToUpload_;
    }
    HttpRequest::updateProgressIndicator(uploadProgressDelegate(), soFar, total);
}

// A negative amount shrinks the total and stops at 0.
void HttpNetworkQueue::requestIncrementDownloadSizeBy(HttpRequest&, long long amount) {
    platform::MutexLock lock(m_);
    addClamped(totalBytesToDownload_, amount);
}

void HttpNetworkQueue::requestIncrementUploadSizeBy(HttpRequest&, long long amount) {
    platform::MutexLock lock(m_);
    addClamped(totalBytesToUpload_, amount);
}

// ---------------------------------------------------------------------------------------------
// Forwarding

void HttpNetworkQueue::requestStarted(HttpRequest& request) {
    // The delegate and the callback are each read under the lock and used without it. Nothing is
    // called unless both are set.
    auto d = delegate();
    auto s = requestDidStartSelector();
    if (d && s) s.perform(*d, request);
}

void HttpNetworkQueue::requestDidReceiveResponseHeaders(HttpRequest& request, const DictRef& headers) {
    auto d = delegate();
    auto s = requestDidReceiveResponseHeadersSelector();
    if (d && s) s.perform(*d, request, headers);
}

void HttpNetworkQueue::requestWillRedirectToURL(HttpRequest& request, const Url& newURL) {
    auto d = delegate();
    auto s = requestWillRedirectSelector();
    if (d && s) s.perform(*d, request, newURL);
}

// A finish and a failure share one path and differ only in which callback is chosen.
void HttpNetworkQueue::requestFinished(HttpRequest& request) { requestDone(request, false); }

void HttpNetworkQueue::requestFailed(HttpRequest& request) { requestDone(request, true); }

void HttpNetworkQueue::requestDone(HttpRequest& request, bool failed) {
    int remaining;
    {
        platform::MutexLock lock(m_);
        // A request reports its end once; the count never goes below zero.
        if (requestsCount_ > 0) --requestsCount_;
        remaining = requestsCount_;
    }
    // A strong reference keeps the queue alive through the delegate calls below, even if the
    // delegate drops its own reference to the queue.
    HttpNetworkQueueRef keep = std::static_pointer_cast<HttpNetworkQueue>(shared_from_this());
    auto d = delegate();
    auto s = failed ? requestDidFailSelector() : requestDidFinishSelector();
    if (d && s) s.perform(*d, request);
    // The queue-finished callback fires only when the request just done was the last one counted.
    if (remaining == 0) {
        auto done = queueDidFinishSelector();
        if (d && done) done.perform(*d, *this);
    }
    // With three counted requests and one failing, remaining is 2, so the other two are cancelled,
    // and the byte totals are zeroed with them.
    if (failed && shouldCancelAllRequestsOnFailure_ && remaining > 0) cancelAllOperations();
}

// The delegate is called only when it implements HttpAuthenticationDelegate and says it answers.
// Otherwise the queue does nothing.
void HttpNetworkQueue::authenticationNeededForRequest(HttpRequest& request) {
    auto d = delegate();
    if (auto* a = dynamic_cast<HttpAuthenticationDelegate*>(d.get()); a && a->answersAuthenticationNeeded())
        a->authenticationNeededForRequest(request);
}

void HttpNetworkQueue::proxyAuthenticationNeededForRequest(HttpRequest& request) {
    auto d = delegate();
    if (auto* a = dynamic_cast<HttpAuthenticationDelegate*>(d.get()); a && a->answersProxyAuthenticationNeeded())
        a->proxyAuthenticationNeededForRequest(request);
}

// The answer is true only when the delegate is alive, the redirect callback is set and the
// delegate answers that callback.
bool HttpNetworkQueue::answersWillRedirect() const {
    auto d = delegate();
    auto s = requestWillRedirectSelector();
    return d && s && s.isAnsweredBy(*d);
}

bool HttpNetworkQueue::answersAuthenticationNeeded() const {
    auto* a = dynamic_cast<HttpAuthenticationDelegate*>(delegate().get());
    return a && a->answersAuthenticationNeeded();
}

bool HttpNetworkQueue::answersProxyAuthenticationNeeded() const {
    auto* a = dynamic_cast<HttpAuthenticationDelegate*>(delegate().get());
    return a && a->answersProxyAuthenticationNeeded();
}

// ---------------------------------------------------------------------------------------------
// Accessors

ObjectRef HttpNetworkQueue::delegate() const {
    // Returns null once the delegate is gone.
    platform::MutexLock lock(m_);
    return delegate_.lock();
}

void HttpNetworkQueue::setDelegate(const ObjectRef& delegate) {
    platform::MutexLock lock(m_);
    delegate_ = delegate;
}

// Generates a locked getter and setter for each callback. The getter returns its value by value
// under m_, so the caller can run the callback after the lock is released.
#define TVAPP_QUEUE_SELECTOR(Type, getter, setter, field)     \
    HttpNetworkQueue::Type HttpNetworkQueue::getter() const { \
        platform::MutexLock lock(m_);                         \
        return field;                                         \
    }                                                         \
    void HttpNetworkQueue::setter(Type s) {                   \
        platform::MutexLock lock(m_);                         \
        (field) = std::move(s);                               \
    }

TVAPP_QUEUE_SELECTOR(RequestSelector, requestDidStartSelector, setRequestDidStartSelector, requestDidStartSelector_)
TVAPP_QUEUE_SELECTOR(HeadersSelector, requestDidReceiveResponseHeadersSelector,
                     setRequestDidReceiveResponseHeadersSelector, requestDidReceiveResponseHeadersSelector_)
TVAPP_QUEUE_SELECTOR(RedirectSelector, requestWillRedirectSelector, setRequestWillRedirectSelector,
                     requestWillRedirectSelector_)
TVAPP_QUEUE_SELECTOR(RequestSelector, requestDidFinishSelector, setRequestDidFinishSelector, requestDidFinishSelector_)
TVAPP_QUEUE_SELECTOR(RequestSelector, requestDidFailSelector, setRequestDidFailSelector, requestDidFailSelector_)
TVAPP_QUEUE_SELECTOR(QueueSelector, queueDidFinishSelector, setQueueDidFinishSelector, queueDidFinishSelector_)
#undef TVAPP_QUEUE_SELECTOR

#define TVAPP_QUEUE_COUNT(getter, setter, field)          \
    unsigned long long HttpNetworkQueue::getter() const { \
        platform::MutexLock lock(m_);                     \
        return field;                                     \
    }                                                     \
    void HttpNetworkQueue::setter(unsigned long long n) { \
        platform::MutexLock lock(m_);                     \
        (field) = n;                                      \
    }

TVAPP_QUEUE_COUNT(bytesUploadedSoFar, setBytesUploadedSoFar, bytesUploadedSoFar_)
TVAPP_QUEUE_COUNT(totalBytesToUpload, setTotalBytesToUpload, totalBytesToUpload_)
TVAPP_QUEUE_COUNT(bytesDownloadedSoFar, setBytesDownloadedSoFar, bytesDownloadedSoFar_)
TVAPP_QUEUE_COUNT(totalBytesToDownload, setTotalBytesToDownload, totalBytesToDownload_)
#undef TVAPP_QUEUE_COUNT

int HttpNetworkQueue::requestsCount() const {
    // The count covers requests added through addOperation that have not yet reported their end.
    // HEAD sub-requests are never in it.
    platform::MutexLock lock(m_);
    return requestsCount_;
}

DictRef HttpNetworkQueue::userInfo() const {
    platform::MutexLock lock(m_);
    return userInfo_;
}

void HttpNetworkQueue::setUserInfo(DictRef userInfo) {
    platform::MutexLock lock(m_);
    userInfo_ = std::move(userInfo);
}

}  // namespace common::http
