#pragma once
// HttpNetworkQueue: an operation queue for HTTP requests that counts them, sums their upload
// and download progress into one pair of progress delegates, forwards each request's start,
// headers, redirect, finish and failure to one delegate through callbacks chosen by the
// caller, tells the delegate when the last request is done, and can cancel the rest when one
// fails. A new queue is suspended until go().
//
// Requests report to their queue on the main thread; the counts are guarded by the queue's own
// lock all the same, and no lock is held while a delegate is called.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Value.h"
#include "src/common/http/HttpProgressDelegate.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestDelegate.h"

namespace common::http {

class HttpNetworkQueue;
using HttpNetworkQueueRef = std::shared_ptr<HttpNetworkQueue>;

class HttpNetworkQueue : public platform::OperationQueue,
                         public HttpRequestDelegate,
                         public HttpRedirectDelegate,
                         public HttpProgressDelegate,
                         public HttpAuthenticationDelegate {
public:
    using RequestSelector = HttpRequest::RequestSelector;
    using HeadersSelector = HttpRequest::HeadersSelector;
    using RedirectSelector = HttpRequest::RedirectSelector;
    using QueueSelector = HttpSelector<HttpNetworkQueue&>;

    static constexpr const char* kInvalidRequestException = "AttemptToAddInvalidRequest";
    static constexpr const char* kInvalidRequestReason =
        "Attempted to add an object that was not an HttpRequest to an HttpNetworkQueue";

    // init: cancel-on-failure on, at most 4 requests at a time, suspended.
    static HttpNetworkQueueRef queue();
    ~HttpNetworkQueue() override;
    std::string className() const override { return "HttpNetworkQueue"; }

    // Lifts the suspension.
    void go();
    // cancelAllOperations; clears the delegate, both progress delegates and the start, headers,
    // fail, finish and queue-finished callbacks; suspends the queue.
    void reset();
    // Sets the four byte counts to 0, then cancels every queued request.
    void cancelAllOperations();
    // Raises "AttemptToAddInvalidRequest" for anything that is not an HttpRequest.
    void addOperation(const platform::ObjectRef& operation);
    // A HEAD sub-request: run first (priority 10), with accurate progress, not counted.
    void addHEADOperation(const platform::ObjectRef& operation);
    // copyWithZone: the delegate, the six callbacks, the progress delegates, cancel-on-failure,
    // accurate progress and a copy of the user info.
    HttpNetworkQueueRef copy() const;

    // ---- progress delegates (held weakly; each set one starts from 0) ----
    platform::ObjectRef uploadProgressDelegate() const;
    void setUploadProgressDelegate(const platform::ObjectRef& delegate);
    platform::ObjectRef downloadProgressDelegate() const;
    void setDownloadProgressDelegate(const platform::ObjectRef& delegate);
    // Sends 0 to the delegate when it is a progress indicator (on the main thread).
    void resetProgressDelegate(const platform::ObjectRef& delegate);

    // ---- accessors ----
    platform::ObjectRef delegate() const;
    void setDelegate(const platform::ObjectRef& delegate);
    RequestSelector requestDidStartSelector() const;
    void setRequestDidStartSelector(RequestSelector s);
    HeadersSelector requestDidReceiveResponseHeadersSelector() const;
    void setRequestDidReceiveResponseHeadersSelector(HeadersSelector s);
    RedirectSelector requestWillRedirectSelector() const;
    void setRequestWillRedirectSelector(RedirectSelector s);
    RequestSelector requestDidFinishSelector() const;
    void setRequestDidFinishSelector(RequestSelector s);
    RequestSelector requestDidFailSelector() const;
    void setRequestDidFailSelector(RequestSelector s);
    QueueSelector queueDidFinishSelector() const;
    void setQueueDidFinishSelector(QueueSelector s);

    unsigned long long bytesUploadedSoFar() const;
    void setBytesUploadedSoFar(unsigned long long n);
    unsigned long long totalBytesToUpload() const;
    void setTotalBytesToUpload(unsigned long long n);
    unsigned long long bytesDownloadedSoFar() const;
    void setBytesDownloadedSoFar(unsigned long long n);
    unsigned long long totalBytesToDownload() const;
    void setTotalBytesToDownload(unsigned long long n);
    int requestsCount() const;
    bool shouldCancelAllRequestsOnFailure() const { return shouldCancelAllRequestsOnFailure_; }
    void setShouldCancelAllRequestsOnFailure(bool b) { shouldCancelAllRequestsOnFailure_ = b; }
    bool showAccurateProgress() const { return showAccurateProgress_; }
    void setShowAccurateProgress(bool b) { showAccurateProgress_ = b; }
    platform::DictRef userInfo() const;
    void setUserInfo(platform::DictRef userInfo);

    // ---- what requests call on their queue ----
    void requestStarted(HttpRequest& request) override;
    void requestDidReceiveResponseHeaders(HttpRequest& request, const platform::DictRef& headers) override;
    void requestWillRedirectToURL(HttpRequest& request, const Url& newURL) override;
    void requestFinished(HttpRequest& request) override;
    void requestFailed(HttpRequest& request) override;
    void requestDidReceiveBytes(HttpRequest& request, long long bytes) override;
    void requestDidSendBytes(HttpRequest& request, long long bytes) override;
    void requestIncrementDownloadSizeBy(HttpRequest& request, long long amount) override;
    void requestIncrementUploadSizeBy(HttpRequest& request, long long amount) override;
    void authenticationNeededForRequest(HttpRequest& request) override;
    void proxyAuthenticationNeededForRequest(HttpRequest& request) override;

    // What this queue answers: a redirect only with the callback set and a delegate that
    // answers it; the authentication calls when the delegate answers them.
    bool answersWillRedirect() const override;
    bool answersAuthenticationNeeded() const override;
    bool answersProxyAuthenticationNeeded() const override;

protected:
    HttpNetworkQueue();

private:
    void requestDone(HttpRequest& request, bool failed);
    static void addClamped(unsigned long long& value, long long amount);

    // Guards the delegates, selectors, progress totals, request count and user info below; never
    // held while a delegate or selector is called.
    mutable platform::Mutex m_;
    std::weak_ptr<platform::Object> delegate_ GUARDED_BY(m_);
    RequestSelector requestDidStartSelector_ GUARDED_BY(m_);
    HeadersSelector requestDidReceiveResponseHeadersSelector_ GUARDED_BY(m_);
    RedirectSelector requestWillRedirectSelector_ GUARDED_BY(m_);
    RequestSelector requestDidFinishSelector_ GUARDED_BY(m_);
    RequestSelector requestDidFailSelector_ GUARDED_BY(m_);
    QueueSelector queueDidFinishSelector_ GUARDED_BY(m_);
    std::weak_ptr<platform::Object> uploadProgressDelegate_ GUARDED_BY(m_);
    std::weak_ptr<platform::Object> downloadProgressDelegate_ GUARDED_BY(m_);
    unsigned long long bytesUploadedSoFar_ GUARDED_BY(m_) = 0;
    unsigned long long totalBytesToUpload_ GUARDED_BY(m_) = 0;
    unsigned long long bytesDownloadedSoFar_ GUARDED_BY(m_) = 0;
    unsigned long long totalBytesToDownload_ GUARDED_BY(m_) = 0;
    int requestsCount_ GUARDED_BY(m_) = 0;
    std::atomic<bool> shouldCancelAllRequestsOnFailure_{true};
    std::atomic<bool> showAccurateProgress_{false};
    platform::DictRef userInfo_ GUARDED_BY(m_);
};

}  // namespace common::http
