#pragma once
// HttpRequest: one HTTP exchange (request, response, body in memory or in a file), run as a
// concurrent operation. All stream work happens on one network thread shared by every request
// (or on the calling thread of a synchronous request); every callback arrives on the main run
// loop, in the order delegate selector, block, owning queue.
//
// The request is two halves. This class is the face: the settings, the results and the
// delivery of callbacks, usable from any thread under one plain lock that is held only for a
// few field reads or writes (never while a hook, a delegate, the cache or another request is
// called). At each load it freezes the
// settings the load needs into one value and hands the work to its engine
// (HttpRequestEngine.h, internal), which lives on the request's thread only and owns the read
// stream, the connection record, the decompressor, the download writers and the progress
// counters. The engine reports back to the face (headers, bytes, done with a result), and the
// face posts the callbacks to the main run loop.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/Operation.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/network/CredentialStorage.h"
#include "platform/network/HttpCookie.h"
#include "platform/network/HttpMessage.h"
#include "platform/network/HttpReadStream.h"
#include "platform/network/TlsIdentity.h"
#include "platform/network/Url.h"
#include "src/common/http/HttpCacheDelegate.h"
#include "src/common/http/HttpLoadState.h"
#include "src/common/http/HttpLockOrder.h"
#include "src/common/http/HttpRedirectGuard.h"
#include "src/common/http/HttpSelector.h"

namespace platform {
class OperationQueue;
class Thread;
class RunLoop;
}  // namespace platform

namespace platform::net {
class HttpAuthentication;
}

namespace common::http {

class HttpRequest;
class HttpRequestEngine;
class HttpFileWriter;
class HttpSessionCredentialStore;
struct HttpCredentials;
using HttpRequestRef = std::shared_ptr<HttpRequest>;
using Url = platform::net::Url;
using CookieRef = platform::net::HttpCookieRef;

// The mode in which synchronous requests run their caller's run loop.
inline constexpr const char* kHttpRequestRunLoopMode = "HttpRequestRunLoopMode";

class HttpRequest : public platform::Operation {
public:
    using RequestSelector = HttpSelector<HttpRequest&>;
    using HeadersSelector = HttpSelector<HttpRequest&, const platform::DictRef&>;
    using RedirectSelector = HttpSelector<HttpRequest&, const Url&>;
    using DataSelector = HttpSelector<HttpRequest&, const std::string&>;

    using BasicBlock = std::function<void()>;
    using HeadersBlock = std::function<void(const platform::DictRef& headers)>;
    // A byte count (negative when bytes reported earlier are taken back) and the total.
    using SizeBlock = std::function<void(long long size, unsigned long long total)>;
    using SizeIncrementBlock = std::function<void(long long amount)>;
    using DataBlock = std::function<void(const std::string& data)>;

    // ---- creation ----
    // initWithURL: (the URL may be absent and set later); subclasses override setUp() to add
    // their own defaults after the request's.
    static HttpRequestRef requestWithURL(std::optional<Url> url);
    static HttpRequestRef requestWithURL(std::optional<Url> url, const std::shared_ptr<HttpCacheDelegate>& cache);
    static HttpRequestRef requestWithURL(std::optional<Url> url, const std::shared_ptr<HttpCacheDelegate>& cache,
                                         int cachePolicy);
    template <class T = HttpRequest>
    static std::shared_ptr<T> create(std::optional<Url> url) {
        std::shared_ptr<T> r(new T());
        r->initWithURL(std::move(url));
        return r;
    }
    ~HttpRequest() override;
    std::string className() const override { return "HttpRequest"; }

    // ---- starting ----
    void startAsynchronous();
    void startSynchronous();
    void start() override;
    bool isConcurrent() const override { return true; }

    // ---- ending ----
    void cancel() override;
    void clearDelegatesAndCancel();

    // ---- class-wide ----
    static platform::OperationQueue& sharedQueue();
    static double defaultTimeOutSeconds();
    static void setDefaultTimeOutSeconds(double seconds);
    static std::shared_ptr<HttpCacheDelegate> defaultCache();
    static void setDefaultCache(std::shared_ptr<HttpCacheDelegate> cache);
    static platform::Thread& threadForRequest(HttpRequest* request = nullptr);
    static bool isMultitaskingSupported();
    // Removes a file or a link (never what it names), never a folder. A missing file is
    // success; a failure (a folder there: EISDIR) is code 8 "Failed to delete file at path '%@'".
    static bool removeFileAtPath(const std::string& path, platform::ErrorRef* error);

    // Default User-Agent; empty when the application has no name.
    static std::optional<std::string> defaultUserAgentString();
    static void setDefaultUserAgentString(std::optional<std::string> userAgent);
    static std::vector<CookieRef> sessionCookies();
    static void setSessionCookies(std::vector<CookieRef> cookies);
    static void addSessionCookie(const CookieRef& cookie);
    static void clearSession();
    // Empty when no file exists at the path; else the MIME type of its extension or
    // "application/octet-stream".
    static std::optional<std::string> mimeTypeForFileAtPath(const std::string& path);
    static std::string base64forData(std::string_view data);

    // The cache's expiry and RFC 1123 date rules live with the download cache
    // (HttpDownloadCache::expiryDateForRequest, HttpDownloadCache::dateFromRFC1123String).
    // MIME type (text before ";" trimmed) and charset name (empty when none is given).
    static void parseMimeType(std::string* mimeType, std::string* charset, const std::string& contentType);
    static void expirePersistentConnections();
    // Stream work running now (scheduled streams).
    static bool isNetworkInUse();
    // The status-bar network activity indicator (HttpActivityIndicator): shown while streams
    // run, hidden 0.5 s after the last one stops. Managed unless switched off.
    static void setShouldUpdateNetworkActivityIndicator(bool shouldUpdate);
    static void showNetworkActivityIndicator();
    static void hideNetworkActivityIndicator();
    static void hideNetworkActivityIndicatorAfterDelay();
    static void hideNetworkActivityIndicatorIfNeeeded();

    // Sets a progress indicator (an HttpProgressIndicator) to progress / total, on the main
    // thread; never above 1, nothing while the total is 0.
    static void updateProgressIndicator(const platform::ObjectRef& indicator, unsigned long long progress,
                                        unsigned long long total);

    // Bandwidth shared by all requests (bytes per second; 0: no limit).
    static bool isBandwidthThrottled();
    static unsigned long maxBandwidthPerSecond();
    static void setMaxBandwidthPerSecond(unsigned long bytes);
    static void incrementBandwidthUsedInLastSecond(unsigned long bytes);
    static unsigned long averageBandwidthUsedPerSecond();
    // How much one upload read may take now.
    static unsigned long maxUploadReadLength();
    // Starts a new measurement second once the current one has ended; sets the wake-up time
    // when the second's allowance is overdrawn.
    static void measureBandwidthUsage();
    static void recordBandwidthUsage();
    // Throttling only while on the mobile network: YES limits to 14,800 bytes per second, NO
    // stops watching reachability and lifts the limit. Reachability changes are watched from
    // the calling thread's run loop (the main thread in the application).
    static void setShouldThrottleBandwidthForWWAN(bool throttle);
    static void throttleBandwidthForWWANUsingLimit(unsigned long limit);
    static void registerForNetworkReachabilityNotifications();
    static void unsubscribeFromNetworkReachabilityNotifications();
    static bool isNetworkReachableViaWWAN();
    // Re-reads whether the internet route is the mobile network.
    static void reachabilityChanged();

    // ---- message, body and copies ----
    void addRequestHeader(const std::string& name, const std::string& value);
    platform::DictRef requestHeaders() const;
    void setRequestHeaders(platform::DictRef headers);
    void appendPostData(std::string_view data);
    void appendPostDataFromFile(const std::string& path);
    virtual void buildPostBody();
    virtual void buildRequestHeaders();
    void applyCookieHeader();
    // copyWithZone: and HEADRequest: new requests of the same class (see newRequestOfSameClass).
    virtual HttpRequestRef copy() const;
    HttpRequestRef HEADRequest();

    // ---- result ----
    std::optional<std::string> responseData() const;
    std::optional<std::string> responseString() const;
    bool isResponseCompressed() const;

    // The status timer's work: checks for time-outs and progress; drops the timer once the
    // request is no longer in progress.
    void updateStatus();

    // ---- redirects and reconnects ----
    void redirectToURL(const Url& newURL);
    bool retryUsingNewConnection();

    // ---- authentication (HttpRequestAuthentication.cpp) ----
    // For the delegate or dialog that was asked: set the credentials first, then retry; or
    // cancel (code 3).
    void retryUsingSuppliedCredentials();
    void cancelAuthentication();
    // Class-wide stores of credentials that worked this session (server and proxy).
    static HttpSessionCredentialStore& sessionCredentialsStore();
    static HttpSessionCredentialStore& sessionProxyCredentialsStore();
    // "Authorization: Basic ..." on this request; the scheme becomes "Basic".
    void addBasicAuthenticationHeaderWithUsername(const std::string& user, const platform::Secret& password);
    // Credentials applied last (null before any).
    std::shared_ptr<const HttpCredentials> requestCredentials() const;
    std::shared_ptr<const HttpCredentials> proxyCredentials() const;
    std::optional<std::string> proxyAuthenticationRealm() const;
    // The persistent credential storage: the default credential of a server's protection space
    // (host, port, protocol "http"/"https", realm) or of an HTTP proxy's (host, port, realm).
    // Saving answers whether it was kept.
    static bool saveCredentials(const platform::net::StoredCredential& credential, const std::string& host, int port,
                                const std::string& protocol, const std::string& realm);
    static bool saveCredentialsForProxy(const platform::net::StoredCredential& credential, const std::string& host,
                                        int port, const std::string& realm);
    static std::optional<platform::net::StoredCredential> savedCredentialsForHost(const std::string& host, int port,
                                                                                  const std::string& protocol,
                                                                                  const std::string& realm);
    static std::optional<platform::net::StoredCredential> savedCredentialsForProxy(const std::string& host, int port,
                                                                                   const std::string& realm);
    static void removeCredentialsForHost(const std::string& host, int port, const std::string& protocol,
                                         const std::string& realm);
    static void removeCredentialsForProxy(const std::string& host, int port, const std::string& realm);
    // After this many applications of credentials (server and proxy together) a request that
    // is challenged again fails with code 3 instead of trying once more.
    static constexpr int kMaxCredentialApplications = 5;

    // ---- accessors: life cycle ----
    std::optional<Url> url() const;
    virtual void setURL(std::optional<Url> url);
    std::optional<Url> originalURL() const;
    void setOriginalURL(std::optional<Url> url);
    std::string requestMethod() const;
    void setRequestMethod(const std::string& method);
    platform::ObjectRef delegate() const;
    void setDelegate(const platform::ObjectRef& delegate);
    platform::ObjectRef queue() const;
    void setQueue(const platform::ObjectRef& queue);

    const RequestSelector& didStartSelector() const { return didStartSelector_; }
    void setDidStartSelector(RequestSelector s) { didStartSelector_ = std::move(s); }
    const HeadersSelector& didReceiveResponseHeadersSelector() const { return didReceiveResponseHeadersSelector_; }
    void setDidReceiveResponseHeadersSelector(HeadersSelector s) { didReceiveResponseHeadersSelector_ = std::move(s); }
    const RedirectSelector& willRedirectSelector() const { return willRedirectSelector_; }
    void setWillRedirectSelector(RedirectSelector s) { willRedirectSelector_ = std::move(s); }
    const RequestSelector& didFinishSelector() const { return didFinishSelector_; }
    void setDidFinishSelector(RequestSelector s) { didFinishSelector_ = std::move(s); }
    const RequestSelector& didFailSelector() const { return didFailSelector_; }
    void setDidFailSelector(RequestSelector s) { didFailSelector_ = std::move(s); }
    const DataSelector& didReceiveDataSelector() const { return didReceiveDataSelector_; }
    void setDidReceiveDataSelector(DataSelector s) { didReceiveDataSelector_ = std::move(s); }

    void setStartedBlock(BasicBlock b);
    void setHeadersReceivedBlock(HeadersBlock b);
    void setCompletionBlock(BasicBlock b);
    void setFailedBlock(BasicBlock b);
    void setBytesReceivedBlock(SizeBlock b);
    void setBytesSentBlock(SizeBlock b);
    void setDownloadSizeIncrementedBlock(SizeIncrementBlock b);
    void setUploadSizeIncrementedBlock(SizeIncrementBlock b);
    void setDataReceivedBlock(DataBlock b);
    void setAuthenticationNeededBlock(BasicBlock b);
    void setProxyAuthenticationNeededBlock(BasicBlock b);
    void setRequestRedirectedBlock(BasicBlock b);

    platform::DictRef userInfo() const;
    void setUserInfo(platform::DictRef userInfo);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    platform::ErrorRef error() const;
    void setError(platform::ErrorRef error);
    bool complete() const { return complete_; }
    void setComplete(bool complete) { complete_ = complete; }
    // isExecuting/isFinished/isCancelled come from the operation.
    void setInProgress(bool inProgress);
    bool isSynchronous() const { return isSynchronous_; }
    void setSynchronous(bool synchronous) { isSynchronous_ = synchronous; }
    std::string runLoopMode() const;
    void setRunLoopMode(std::string mode);
    // The request's own lock (see the field). Subclasses guard their own fields with their own
    // lock rather than this one.
    platform::Mutex& cancelledLock() const RETURN_CAPABILITY(cancelledLock_) { return cancelledLock_; }
    double timeOutSeconds() const { return timeOutSeconds_; }
    void setTimeOutSeconds(double seconds) { timeOutSeconds_ = seconds; }
    // A bound on the whole request, in seconds from its start (startSynchronous, or the queue
    // starting it), retries and redirects included: past it the running load fails with a
    // time-out (code 2) at its next status tick, however steadily bytes arrive. timeOutSeconds
    // bounds silence only. 0, the default, sets no such bound.
    double overallTimeOutSeconds() const { return overallTimeOutSeconds_; }
    void setOverallTimeOutSeconds(double seconds) { overallTimeOutSeconds_ = seconds; }
    int numberOfTimesToRetryOnTimeout() const { return numberOfTimesToRetryOnTimeout_; }
    void setNumberOfTimesToRetryOnTimeout(int n) { numberOfTimesToRetryOnTimeout_ = n; }
    int retryCount() const { return load_.retryCount(); }
    void setRetryCount(int n) { load_.setRetryCount(n); }
    // NO: a dropped connection fails the request instead of re-sending it on a new one, for
    // bodies the server may already have acted on. YES by default.
    bool shouldResendOnDeadConnection() const { return shouldResendOnDeadConnection_; }
    void setShouldResendOnDeadConnection(bool b) { shouldResendOnDeadConnection_ = b; }
    std::optional<double> lastActivityTime() const;
    void setLastActivityTime(std::optional<double> t);
    // The timer that drives updateStatus while the request runs (shared with other requests
    // on the same run loop); null when none does.
    platform::TimerRef statusTimer() const;
    bool shouldContinueWhenAppEntersBackground() const { return shouldContinueWhenAppEntersBackground_; }
    void setShouldContinueWhenAppEntersBackground(bool b) { shouldContinueWhenAppEntersBackground_ = b; }
    bool downloadComplete() const { return downloadComplete_; }
    void setDownloadComplete(bool b) { downloadComplete_ = b; }
    HttpRequestRef mainRequest() const { return mainRequest_.lock(); }
    void setMainRequest(const HttpRequestRef& r) { mainRequest_ = r; }
    bool isPACFileRequest() const { return isPACFileRequest_; }
    void setIsPACFileRequest(bool b) { isPACFileRequest_ = b; }

    // ---- accessors: message and body ----
    bool haveBuiltRequestHeaders() const { return haveBuiltRequestHeaders_; }
    void setHaveBuiltRequestHeaders(bool b) { haveBuiltRequestHeaders_ = b; }
    std::vector<CookieRef> requestCookies() const;
    void setRequestCookies(std::vector<CookieRef> cookies);
    bool useCookiePersistence() const { return useCookiePersistence_; }
    void setUseCookiePersistence(bool b) { useCookiePersistence_ = b; }
    std::optional<std::string> userAgent() const;
    void setUserAgent(std::optional<std::string> ua);
    bool allowCompressedResponse() const { return allowCompressedResponse_; }
    void setAllowCompressedResponse(bool b) { allowCompressedResponse_ = b; }
    bool shouldCompressRequestBody() const { return shouldCompressRequestBody_; }
    void setShouldCompressRequestBody(bool b) { shouldCompressRequestBody_ = b; }
    // The body object itself (shared with copies made by copy()).
    std::shared_ptr<std::string> postBody() const;
    void setPostBody(std::shared_ptr<std::string> body);
    std::shared_ptr<std::string> compressedPostBody() const;
    void setCompressedPostBody(std::shared_ptr<std::string> body);
    bool shouldStreamPostDataFromDisk() const { return shouldStreamPostDataFromDisk_; }
    void setShouldStreamPostDataFromDisk(bool b) { shouldStreamPostDataFromDisk_ = b; }
    std::optional<std::string> postBodyFilePath() const;
    void setPostBodyFilePath(std::optional<std::string> path);
    std::optional<std::string> compressedPostBodyFilePath() const;
    void setCompressedPostBodyFilePath(std::optional<std::string> path);
    bool didCreateTemporaryPostDataFile() const { return didCreateTemporaryPostDataFile_; }
    void setDidCreateTemporaryPostDataFile(bool b) { didCreateTemporaryPostDataFile_ = b; }
    unsigned long long postLength() const { return postLength_; }
    void setPostLength(unsigned long long n) { postLength_ = n; }
    bool haveBuiltPostBody() const { return haveBuiltPostBody_; }
    void setHaveBuiltPostBody(bool b) { haveBuiltPostBody_ = b; }
    bool useHTTPVersionOne() const { return useHTTPVersionOne_; }
    void setUseHTTPVersionOne(bool b) { useHTTPVersionOne_ = b; }

    // ---- accessors: connection and response ----
    bool shouldAttemptPersistentConnection() const { return shouldAttemptPersistentConnection_; }
    void setShouldAttemptPersistentConnection(bool b) { shouldAttemptPersistentConnection_ = b; }
    double persistentConnectionTimeoutSeconds() const { return persistentConnectionTimeoutSeconds_; }
    void setPersistentConnectionTimeoutSeconds(double s) { persistentConnectionTimeoutSeconds_ = s; }
    bool connectionCanBeReused() const { return connectionCanBeReused_; }
    void setConnectionCanBeReused(bool b) { connectionCanBeReused_ = b; }
    // The connection record's "id", 0 without one.
    uint64_t connectionID() const;
    uint64_t requestID() const { return requestID_; }
    bool validatesSecureCertificate() const { return validatesSecureCertificate_; }
    void setValidatesSecureCertificate(bool b) { validatesSecureCertificate_ = b; }
    platform::net::TlsIdentityRef clientCertificateIdentity() const;
    void setClientCertificateIdentity(platform::net::TlsIdentityRef identity);
    std::vector<std::string> clientCertificates() const;
    void setClientCertificates(std::vector<std::string> pemCertificates);
    int responseStatusCode() const { return responseStatusCode_; }
    void setResponseStatusCode(int code) { responseStatusCode_ = code; }
    std::optional<std::string> responseStatusMessage() const;
    void setResponseStatusMessage(std::optional<std::string> m);
    platform::DictRef responseHeaders() const;
    void setResponseHeaders(platform::DictRef headers);
    std::vector<CookieRef> responseCookies() const;
    void setResponseCookies(std::vector<CookieRef> cookies);
    unsigned long long contentLength() const { return contentLength_; }
    void setContentLength(unsigned long long n) { contentLength_ = n; }
    unsigned long long totalBytesRead() const { return totalBytesRead_; }
    void setTotalBytesRead(unsigned long long n) { totalBytesRead_ = n; }
    std::shared_ptr<std::string> rawResponseData() const;
    void setRawResponseData(std::shared_ptr<std::string> data);
    // IANA charset names; the default is ISO Latin-1.
    std::string responseEncoding() const;
    void setResponseEncoding(std::string charset);
    std::string defaultResponseEncoding() const;
    void setDefaultResponseEncoding(std::string charset);
    // A download into a file: the body is written at the temporary path (a new file in the
    // temporary folder unless one is set; never through a link there) and replaces a file at
    // the destination in one rename, only when the reply is the download (HttpDownloadReply.h).
    // A folder at the destination is never replaced.
    std::optional<std::string> downloadDestinationPath() const;
    void setDownloadDestinationPath(std::optional<std::string> path);
    std::optional<std::string> temporaryFileDownloadPath() const;
    void setTemporaryFileDownloadPath(std::optional<std::string> path);
    std::optional<std::string> temporaryUncompressedDataDownloadPath() const;
    void setTemporaryUncompressedDataDownloadPath(std::optional<std::string> path);
    bool allowResumeForFileDownloads() const { return allowResumeForFileDownloads_; }
    void setAllowResumeForFileDownloads(bool b) { allowResumeForFileDownloads_ = b; }
    unsigned long long partialDownloadSize() const { return partialDownloadSize_; }
    void setPartialDownloadSize(unsigned long long n) { partialDownloadSize_ = n; }
    bool shouldWaitToInflateCompressedResponses() const { return shouldWaitToInflateCompressedResponses_; }
    void setShouldWaitToInflateCompressedResponses(bool b) { shouldWaitToInflateCompressedResponses_ = b; }
    bool shouldRedirect() const { return shouldRedirect_; }
    void setShouldRedirect(bool b) { shouldRedirect_ = b; }
    bool needsRedirect() const { return needsRedirect_; }
    std::optional<Url> redirectURL() const;
    void setRedirectURL(std::optional<Url> url);
    int redirectCount() const { return load_.redirectCount(); }
    bool shouldUseRFC2616RedirectBehaviour() const { return shouldUseRFC2616RedirectBehaviour_; }
    void setShouldUseRFC2616RedirectBehaviour(bool b) { shouldUseRFC2616RedirectBehaviour_ = b; }
    // Set by a layer whose request carries secrets (HttpRedirectGuard.h); copies keep it.
    HttpRedirectGuard redirectGuard() const;
    void setRedirectGuard(HttpRedirectGuard guard);
    // The largest body kept in memory for this request (0: only the client-wide bound of
    // HttpBodyLimits); the lower of the two applies. Copies keep it.
    uint64_t maxBodyInMemory() const { return maxBodyInMemory_; }
    void setMaxBodyInMemory(uint64_t bytes) { maxBodyInMemory_ = bytes; }
    std::shared_ptr<HttpCacheDelegate> downloadCache() const;
    void setDownloadCache(const std::shared_ptr<HttpCacheDelegate>& cache);
    int cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(int policy) { cachePolicy_ = policy; }
    int cacheStoragePolicy() const { return cacheStoragePolicy_; }
    void setCacheStoragePolicy(int policy) { cacheStoragePolicy_ = policy; }
    double secondsToCache() const { return secondsToCache_; }
    void setSecondsToCache(double s) { secondsToCache_ = s; }
    bool didUseCachedResponse() const { return didUseCachedResponse_; }
    void setDidUseCachedResponse(bool b) { didUseCachedResponse_ = b; }
    // A resumed download answered that its kept partial file is already whole (a 416 naming
    // that file's size): the file was put at the destination and nothing appended.
    bool downloadCompletedByLeftover() const { return downloadCompletedByLeftover_; }

    // ---- accessors: authentication and proxies ----
    std::optional<std::string> username() const;
    void setUsername(std::optional<std::string> s);
    // Passwords print as "<redacted>".
    std::optional<platform::Secret> password() const;
    void setPassword(std::optional<platform::Secret> s);
    std::optional<std::string> domain() const;
    void setDomain(std::optional<std::string> s);
    std::optional<std::string> authenticationScheme() const;
    void setAuthenticationScheme(std::optional<std::string> s);
    std::optional<std::string> authenticationRealm() const;
    void setAuthenticationRealm(std::optional<std::string> s);
    std::optional<std::string> proxyUsername() const;
    void setProxyUsername(std::optional<std::string> s);
    std::optional<platform::Secret> proxyPassword() const;
    void setProxyPassword(std::optional<platform::Secret> s);
    std::optional<std::string> proxyDomain() const;
    void setProxyDomain(std::optional<std::string> s);
    std::optional<std::string> proxyAuthenticationScheme() const;
    void setProxyAuthenticationScheme(std::optional<std::string> s);
    std::optional<std::string> proxyHost() const;
    void setProxyHost(std::optional<std::string> s);
    int proxyPort() const { return proxyPort_; }
    void setProxyPort(int port) { proxyPort_ = port; }
    std::optional<std::string> proxyType() const;
    void setProxyType(std::optional<std::string> s);
    std::optional<Url> PACurl() const;
    void setPACurl(std::optional<Url> url);
    bool useKeychainPersistence() const { return useKeychainPersistence_; }
    void setUseKeychainPersistence(bool b) { useKeychainPersistence_ = b; }
    bool useSessionPersistence() const { return useSessionPersistence_; }
    void setUseSessionPersistence(bool b) { useSessionPersistence_ = b; }
    bool shouldPresentAuthenticationDialog() const { return shouldPresentAuthenticationDialog_; }
    void setShouldPresentAuthenticationDialog(bool b) { shouldPresentAuthenticationDialog_ = b; }
    bool shouldPresentProxyAuthenticationDialog() const { return shouldPresentProxyAuthenticationDialog_; }
    void setShouldPresentProxyAuthenticationDialog(bool b) { shouldPresentProxyAuthenticationDialog_ = b; }
    bool shouldPresentCredentialsBeforeChallenge() const { return shouldPresentCredentialsBeforeChallenge_; }
    // The credentials dialog lives with the screens, a layer above; it installs itself here.
    // The presenter runs on the main thread. With none installed a request that would need the
    // dialog fails at once (code 3): nothing could ever answer it.
    using AuthenticationDialogPresenter = std::function<void(const std::shared_ptr<HttpRequest>&)>;
    static void setAuthenticationDialogPresenter(AuthenticationDialogPresenter presenter);
    void setShouldPresentCredentialsBeforeChallenge(bool b) { shouldPresentCredentialsBeforeChallenge_ = b; }
    // NO: a 401 ends the request like any other reply (status and body for the caller), for
    // requests that carry their own authorization (OAuth signatures). Proxy challenges are
    // still answered. YES by default.
    bool shouldAnswerServerChallenges() const { return shouldAnswerServerChallenges_; }
    void setShouldAnswerServerChallenges(bool b) { shouldAnswerServerChallenges_ = b; }
    int authenticationNeeded() const { return authenticationNeeded_; }
    void setAuthenticationNeeded(int n) { authenticationNeeded_ = n; }
    int authenticationRetryCount() const { return authenticationRetryCount_; }
    int proxyAuthenticationRetryCount() const { return proxyAuthenticationRetryCount_; }

    // ---- accessors: progress ----
    platform::ObjectRef uploadProgressDelegate() const;
    void setUploadProgressDelegate(const platform::ObjectRef& d);
    platform::ObjectRef downloadProgressDelegate() const;
    void setDownloadProgressDelegate(const platform::ObjectRef& d);
    bool showAccurateProgress() const { return showAccurateProgress_; }
    void setShowAccurateProgress(bool b) { showAccurateProgress_ = b; }
    bool shouldResetUploadProgress() const { return shouldResetUploadProgress_; }
    void setShouldResetUploadProgress(bool b) { shouldResetUploadProgress_ = b; }
    bool shouldResetDownloadProgress() const { return shouldResetDownloadProgress_; }
    void setShouldResetDownloadProgress(bool b) { shouldResetDownloadProgress_ = b; }
    unsigned long long totalBytesSent() const { return totalBytesSent_; }
    void setTotalBytesSent(unsigned long long n) { totalBytesSent_ = n; }
    unsigned long long lastBytesSent() const { return lastBytesSent_; }
    unsigned long long lastBytesRead() const { return lastBytesRead_; }
    unsigned long long uploadBufferSize() const { return uploadBufferSize_; }
    void setUploadBufferSize(unsigned long long n) { uploadBufferSize_ = n; }

    // The look a load takes before passing on response bytes (whether a delegate or a block
    // takes them), for tests that race it against a delegate let go on another thread.
    bool wantsReceivedDataForTesting() const { return wantsReceivedData(); }
    // Runs on the request's thread when a download's file is written and about to be put in
    // place, for tests that plant something at the request's paths at that moment.
    void setBeforePlacingDownloadForTesting(std::function<void()> hook) { beforePlacingDownload_ = std::move(hook); }

    // Internal to the request's own sources: the class-wide state.
    struct Shared;
    static Shared& shared();

protected:
    HttpRequest();
    // A new request of this object's class for the URL; subclasses answer their own class.
    virtual HttpRequestRef newRequestOfSameClass(std::optional<Url> url) const;
    // Defaults in their fixed order; then setUp().
    void initWithURL(std::optional<Url> url);
    virtual void setUp() {}
    // The body of the request: hands the load to the engine on the request's thread (the
    // network thread, or the caller's for a synchronous request).
    void main() override;
    // Subclass hooks, called on the request's thread with no lock held.
    virtual void failWithError(const platform::ErrorRef& error);
    virtual void requestFinished();
    // Whether the body of an error reply with this status (from 300, not followed) is the
    // download, put at the destination as a success's body is while the caller reads the
    // status (YES), or is kept in memory for the request to read, leaving the destination as
    // it was. Answer NO for a status the request fails on: a failing request moves nothing.
    // Either way an error reply never moves a kept partial file.
    virtual bool errorReplyIsTheDownload(int status) const {
        static_cast<void>(status);
        return true;
    }
    void markAsFinished();

    HttpRequestRef self() { return std::static_pointer_cast<HttpRequest>(shared_from_this()); }

private:
    friend class HttpRequestEngine;
    struct Blocks;

    // ---- body and message (the caller's thread before start, the request's thread after) ----
    void setupPostBody() REQUIRES(cancelledLock_);
    // The body's length from its file (compressed first when asked) or its bytes; nothing when
    // the request failed instead.
    std::optional<unsigned long long> bodyFileLength(const std::string& bodyFile,
                                                     std::optional<std::string> compressedFile, bool compress);
    std::optional<unsigned long long> bodyBytesLength(const std::shared_ptr<std::string>& body, bool compress);
    void updatePartialDownloadSize();
    bool removeTemporaryDownloadFile();
    bool removeTemporaryUncompressedDownloadFile();
    bool removeTemporaryUploadFile();
    bool removeTemporaryCompressedUploadFile();
    // Removes the file the field names and clears the field; fails the request when it cannot.
    bool removeTemporaryFile(std::optional<std::string> HttpRequest::*path);
    void parseStringEncodingFromHeaders();
    void copyCommonFieldsTo(HttpRequest& r) const REQUIRES(cancelledLock_);

    // ---- delivery on the main thread: delegate selector, block, owning queue ----
    void requestStarted();
    void requestReceivedResponseHeaders(platform::DictRef headers);
    void requestRedirected();
    void reportFinished();
    void reportFailure();
    void passOnReceivedData(std::string data);
    // Whether anyone takes the bytes of the response as they arrive.
    bool wantsReceivedData() const;
    // A byte report (amount 0: only the indicator) and a size change, on the main thread.
    void deliverBytes(bool upload, long long amount, double progress, double total, unsigned long long blockTotal);
    void deliverSizeIncrement(bool upload, long long amount);
    void incrementUploadSizeBy(long long amount) { deliverSizeIncrement(true, amount); }
    void incrementDownloadSizeBy(long long amount) { deliverSizeIncrement(false, amount); }
    void releaseBlocksOnMainThread();
    // Asking the delegate, the queue or the blocks for credentials (main thread).
    void askDelegateForCredentials();
    void askDelegateForProxyCredentials();

    // ---- threads ----
    void cancelOnRequestThread();
    // Runs on the request's own thread: the network thread, or the thread of a synchronous
    // request (in its private mode). Inline when already there; never waits.
    void performOnRequestThread(std::function<void()> task);
    // Inline on the main thread, else posted there without waiting. While a request is
    // answered from the cache on the main thread, always posted: callbacks then still arrive
    // after the step that queued them, with no lock held.
    static void performOnMainThread(std::function<void()> task);
    // A request started on the main thread whose answer the cache holds fresh is answered
    // there, without the round trip through the network thread; a load that needs the network
    // after all goes on on the network thread.
    bool cacheAnswersAtStart();
    void answerFromCacheOnMainThread();
    void continueOnNetworkThread();
    void deliverPendingFailure();
    // Ends the operation (after a failure report) unless a cancel is finishing it.
    void finishAfterFailure();
    // Status timer: started with each load, stopped when the load ends.
    void startStatusTimer();
    void stopStatusTimer();

    // The request's own lock: guards its fields against the caller's thread, the request's
    // thread and the main thread. Not recursive: held only while fields are read or written,
    // never while a hook, a delegate, the cache or another request is called; only the cookie
    // storage's lock is taken inside it (lock_order::kRequest). The engine writes the fields
    // it reports under it and reads, without it, the fields only the request's thread writes
    // once the request has started.
    mutable platform::Mutex cancelledLock_{lock_order::kRequest};
    // The request's thread: the network thread, the caller's (synchronous) or the main thread
    // (answered from the cache at start). Created with the request, destroyed with it.
    std::unique_ptr<HttpRequestEngine> engine_;

    // ---- life cycle ----
    std::optional<Url> url_;
    std::optional<Url> originalURL_;
    std::string requestMethod_;
    std::weak_ptr<platform::Object> delegate_ GUARDED_BY(cancelledLock_);
    platform::ObjectRef queue_ GUARDED_BY(cancelledLock_);
    RequestSelector didStartSelector_;
    HeadersSelector didReceiveResponseHeadersSelector_;
    RedirectSelector willRedirectSelector_;
    RequestSelector didFinishSelector_;
    RequestSelector didFailSelector_;
    DataSelector didReceiveDataSelector_;
    std::unique_ptr<Blocks> blocks_ PT_GUARDED_BY(cancelledLock_);
    platform::DictRef userInfo_;
    int tag_ = 0;
    platform::ErrorRef error_;
    std::atomic<bool> complete_{false};
    std::atomic<bool> isSynchronous_{false};
    std::string runLoopMode_;
    std::atomic<double> timeOutSeconds_{10.0};
    std::atomic<double> overallTimeOutSeconds_{0.0};
    std::atomic<double> overallStartTime_{-1.0};  // when start or startSynchronous ran; -1 before
    int numberOfTimesToRetryOnTimeout_ = 0;
    // The load's phase and its retry and redirect counts (request's thread; counts atomic).
    HttpLoadState load_;
    std::atomic<bool> shouldResendOnDeadConnection_{true};
    std::optional<double> lastActivityTime_;
    platform::TimerRef statusTimer_;
    bool shouldContinueWhenAppEntersBackground_ = false;
    std::atomic<bool> downloadComplete_{false};
    std::weak_ptr<HttpRequest> mainRequest_;
    bool isPACFileRequest_ = false;
    // The loop of the thread doing the request's stream work.
    std::atomic<platform::RunLoop*> requestLoop_{nullptr};
    // start was asked for (a failure before it waits for it), and a failure is waiting.
    std::atomic<bool> startRequested_{false};
    std::atomic<bool> failureReportPending_{false};
    // The main thread answers the request from the cache now (the request's thread meanwhile).
    std::atomic<bool> answeringOnMain_{false};
    // cancel was called: a request cancelled before it starts never takes the main thread's
    // cache answer, since the cancel may already be on its way to the network thread.
    std::atomic<bool> cancelRequested_{false};

    // ---- message and body ----
    platform::DictRef requestHeaders_;
    bool haveBuiltRequestHeaders_ = false;
    std::vector<CookieRef> requestCookies_;
    bool useCookiePersistence_ = true;
    std::optional<std::string> userAgent_;
    bool allowCompressedResponse_ = true;
    bool shouldCompressRequestBody_ = false;
    std::shared_ptr<std::string> postBody_;
    std::shared_ptr<std::string> compressedPostBody_;
    bool shouldStreamPostDataFromDisk_ = false;
    std::optional<std::string> postBodyFilePath_;
    std::optional<std::string> compressedPostBodyFilePath_;
    bool didCreateTemporaryPostDataFile_ = false;
    std::unique_ptr<HttpFileWriter> postBodyWriteStream_ GUARDED_BY(cancelledLock_);
    unsigned long long postLength_ = 0;
    bool haveBuiltPostBody_ = false;
    bool useHTTPVersionOne_ = false;

    // ---- connection and response ----
    platform::net::HttpMessageRef request_;
    bool shouldAttemptPersistentConnection_ = true;
    double persistentConnectionTimeoutSeconds_ = 60.0;
    bool connectionCanBeReused_ = false;
    // What the engine's connection record and request number were last (for the accessors).
    std::atomic<uint64_t> connectionId_{0};
    std::atomic<uint64_t> requestID_{0};
    bool validatesSecureCertificate_ = true;
    platform::net::TlsIdentityRef clientCertificateIdentity_;
    std::vector<std::string> clientCertificates_;
    std::atomic<int> responseStatusCode_{0};
    std::optional<std::string> responseStatusMessage_;
    platform::DictRef responseHeaders_;
    std::vector<CookieRef> responseCookies_;
    std::atomic<unsigned long long> contentLength_{0};
    std::atomic<unsigned long long> totalBytesRead_{0};
    std::shared_ptr<std::string> rawResponseData_;
    std::string responseEncoding_;
    std::string defaultResponseEncoding_;
    std::optional<std::string> downloadDestinationPath_;
    std::optional<std::string> temporaryFileDownloadPath_;
    std::optional<std::string> temporaryUncompressedDataDownloadPath_;
    bool allowResumeForFileDownloads_ = false;
    std::atomic<unsigned long long> partialDownloadSize_{0};
    bool shouldWaitToInflateCompressedResponses_ = true;
    bool shouldRedirect_ = true;
    std::atomic<bool> needsRedirect_{false};
    std::optional<Url> redirectURL_;
    bool shouldUseRFC2616RedirectBehaviour_ = false;
    HttpRedirectGuard redirectGuard_;  // under the request lock
    std::atomic<uint64_t> maxBodyInMemory_{0};
    std::weak_ptr<HttpCacheDelegate> downloadCache_;
    int cachePolicy_ = 0;
    int cacheStoragePolicy_ = 0;
    double secondsToCache_ = 0;
    std::atomic<bool> didUseCachedResponse_{false};
    std::atomic<bool> downloadCompletedByLeftover_{false};
    std::function<void()> beforePlacingDownload_;

    // ---- authentication and proxies ----
    std::optional<std::string> username_, domain_, authenticationScheme_, authenticationRealm_;
    std::optional<std::string> proxyUsername_, proxyDomain_, proxyAuthenticationScheme_;
    std::optional<platform::Secret> password_, proxyPassword_;
    std::optional<std::string> proxyHost_, proxyType_;
    int proxyPort_ = 0;
    std::optional<Url> PACurl_;
    bool useKeychainPersistence_ = false;
    bool useSessionPersistence_ = true;
    bool shouldPresentAuthenticationDialog_ = false;
    bool shouldPresentProxyAuthenticationDialog_ = true;
    bool shouldPresentCredentialsBeforeChallenge_ = true;
    bool shouldAnswerServerChallenges_ = true;
    std::atomic<int> authenticationNeeded_{0};
    int authenticationRetryCount_ = 0;
    int proxyAuthenticationRetryCount_ = 0;
    std::shared_ptr<platform::net::HttpAuthentication> requestAuthentication_, proxyAuthentication_;
    std::shared_ptr<const HttpCredentials> requestCredentials_, proxyCredentials_;
    std::optional<std::string> proxyAuthenticationRealm_;

    // ---- progress ----
    std::weak_ptr<platform::Object> uploadProgressDelegate_ GUARDED_BY(cancelledLock_);
    std::weak_ptr<platform::Object> downloadProgressDelegate_ GUARDED_BY(cancelledLock_);
    bool showAccurateProgress_ = true;
    bool shouldResetUploadProgress_ = true;
    bool shouldResetDownloadProgress_ = true;
    std::atomic<unsigned long long> totalBytesSent_{0};
    // The engine's progress counters as last reported (for the accessors).
    std::atomic<unsigned long long> lastBytesSent_{0};
    std::atomic<unsigned long long> lastBytesRead_{0};
    std::atomic<unsigned long long> uploadBufferSize_{0};
};

}  // namespace common::http
