#pragma once
// Internal to the request's sources: the engine half of a request. It lives on the request's
// thread only (the network thread; the caller's for a synchronous request; the main thread for
// a request answered from the cache at start) and every entry checks so in debug builds. It
// owns what a load runs on: the read stream over the body stream, the connection record, the
// decompressor, the download writers, a proxy script being read and the progress counters.
//
// At the start of each load it freezes the settings the load reads (LoadSettings) from the
// face in one locked read. It reports back to the face through the face's own calls, which
// take the face's lock only for the fields they write: the response head (headers, status,
// cookies), bytes (the body in memory, progress) and the end (finished, or failed with an
// error). The face posts the callbacks to the main thread. No lock is held while the engine
// runs a step, so the steps may call each other, the face's hooks and the cache freely.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/SequenceChecker.h"
#include "platform/network/HttpReadStream.h"
#include "src/common/http/HttpDownloadReply.h"
#include "src/common/http/HttpRequest.h"

namespace platform::net {
struct ProxyEntry;
}

namespace common::utils {
class HttpDataDecompressor;
}

namespace common::http {

class HttpInputStream;
struct HttpConnectionRecord;

class HttpRequestEngine {
public:
    explicit HttpRequestEngine(HttpRequest& face);
    ~HttpRequestEngine();
    HttpRequestEngine(const HttpRequestEngine&) = delete;
    HttpRequestEngine& operator=(const HttpRequestEngine&) = delete;

    // What one load reads of the request's settings, frozen when the load starts: the URL's
    // origin, the message, the body source, the time-out, TLS, proxy and connection settings.
    struct LoadSettings {
        std::optional<std::string> host, scheme;
        int port = 0;
        bool https = false;
        platform::net::HttpMessageRef message;
        // A file (its compressed copy when there is one), else the bytes in memory.
        bool streamFromDisk = false;
        std::optional<std::string> bodyFilePath, compressedBodyFilePath;
        std::shared_ptr<std::string> bodyBytes;
        unsigned long long postLength = 0;
        double timeOutSeconds = 0;
        bool validatesSecureCertificate = true;
        platform::net::TlsIdentityRef clientIdentity;
        std::vector<std::string> clientCertificates;
        std::optional<std::string> proxyHost, proxyType;
        int proxyPort = 0;
        bool attemptPersistentConnection = true;
        // A response's "Keep-Alive" may change it during the load.
        double persistentConnectionTimeoutSeconds = 60.0;
    };

    // ---- entries from the face (request's thread) ----
    // The body of main(): builds the message, asks the cache, configures proxies, starts.
    void run();
    // Status timer's step.
    void checkRequestStatus();
    void cancelLoad();
    bool retryUsingNewConnection();
    void performRedirect();
    void attemptToApplyCredentialsAndResume();
    // Whether a load's message exists (credentials may be applied to it).
    bool hasMessage() const;
    // The stored response that may answer the request now, decided and read in one look-up
    // (usableCachedResponseForRequest): empty when the request must load (or fail) instead. A
    // copy found only in part (it went meanwhile) is none, so under a cache-only policy the
    // answer is the empty one given when nothing is stored.
    std::optional<HttpCacheDelegate::CachedResponse> usableCachedResponse(HttpCacheDelegate& cache);
    // Answers the request with that stored response.
    void useDataFromCache(HttpCacheDelegate::CachedResponse stored);
    // Whether a cached answer's body goes into memory (no download destination to point at).
    bool cachedBodyGoesIntoMemory() const;
    // main() on the main thread for a request whose fresh answer the cache holds.
    void runFromCacheOnMainThread();
    // After a failure: the connection is dropped (its stream closed), or kept for its idle time.
    void connectionAfterFailure(bool drop);
    // The face is going away: lets the stream and the connection go on the request's thread.
    // Any thread (the last reference may be dropped anywhere).
    void shutDown(platform::RunLoop* requestLoop, const std::string& mode);

    // ---- the upload body's reads (HttpInputStream, request's thread) ----
    // True when throttling holds the request back: its stream must not pull the body now.
    static bool throttleUpload(HttpRequest& request);

    static void expirePersistentConnections();

private:
    struct ChallengeSide;
    struct ProxyScriptLoad;

    // Starting a load, in order.
    void startRequest();
    void freezeSettings();
    void resetForNewLoad();
    void closeAbandonedDownloadWriters();
    void releaseEarlierStream();
    bool createReadStream();
    void applyTlsSettings();
    void applyProxySettings();
    platform::net::HttpReadStreamRef takeConnection();
    void scheduleOrHoldBack();
    bool openReadStream(const platform::net::HttpReadStreamRef& previous);
    void resetProgressForNewLoad();
    bool shouldTimeOut() const;
    bool overallTimeOutPassed() const;
    void failTimedOut();

    // The stream.
    void handleNetworkEvent(platform::net::StreamEvent event);
    void handleBytesAvailable();
    void handleStreamComplete();
    void handleStreamError();
    void destroyReadStream();
    void scheduleReadStream();
    void unscheduleReadStream();
    void performThrottling();
    // Reading the response. False when the load was sent again (its stream is gone).
    bool readResponseHeaders();
    void sendAgainWithoutCacheValidators();
    void giveUpConnection();
    void storeResponseCookies();
    void countResponseSize();
    void decideConnectionReuse(bool http10);
    size_t readBufferSize() const;
    bool inflateChunk(const std::string& bytes, std::optional<std::string>& inflated);
    // What this load's reply is to a download into a file, judged on first use (its head is
    // read by then) and kept for the rest of the load.
    const HttpDownloadReply& downloadReply();
    // The size of the kept partial file whose rest this load asked for; none when it asked none.
    std::optional<uint64_t> keptPartialSize() const;
    platform::ErrorRef openDownloadWriters(bool inflating);
    platform::ErrorRef openInflatedWriter(bool append);
    void keepBytes(const std::string& chunk, const std::string& received, const std::optional<std::string>& inflated,
                   bool inflating);
    void keepBytesInMemory(const std::string& chunk);
    platform::ErrorRef finishDownload(bool inflatedToTheEnd);
    platform::ErrorRef putBodyInPlace(bool inflatedToTheEnd, bool inflatedLater);
    platform::ErrorRef putLeftoverInPlace();
    bool emptyBodyGoesToItsFile() const;
    platform::ErrorRef writeError();
    // A continuation's body against the part its range names: while it comes, and at its end.
    platform::ErrorRef countPartBytes(size_t received);
    platform::ErrorRef partLengthError();
    // Cuts the kept file back to what it held before this reply; the error that fails it.
    platform::ErrorRef refusePart(const HttpDownloadReply::Part& part);
    void closeDownloadWriters();
    bool placeWrittenFile(int fd, const std::string& path, const std::string& target);
    platform::ErrorRef placeInflatedDownload(const std::string& target, bool inflatedToTheEnd);
    platform::ErrorRef inflateDownload();
    platform::ErrorRef placeDownload(const std::string& target);
    void dropTemporaryDownloadUnlessResumable();

    // Redirects.
    bool willRedirect();
    bool willAskDelegateToConfirmRedirect();
    // The request's redirect guard's error for the address; null to follow.
    platform::ErrorRef redirectRefusal(const Url& target) const;

    // Progress.
    void updateProgressIndicators();
    void updateUploadProgress();
    void updateDownloadProgress();
    void removeUploadProgressSoFar();
    void publishProgressCounters();

    // Authentication (HttpRequestAuthentication.cpp).
    void applyAuthorizationHeader();
    void applyServerSessionRecordBeforeChallenge();
    void applyProxySessionRecordBeforeChallenge();
    void storeBasicCredentialsAfterSuccess();
    std::shared_ptr<const HttpCredentials> findCredentials();
    std::shared_ptr<const HttpCredentials> findProxyCredentials();
    bool applyCredentials(const std::shared_ptr<const HttpCredentials>& credentials);
    bool applyProxyCredentials(const std::shared_ptr<const HttpCredentials>& credentials);
    std::optional<platform::net::NtlmCredentials> ntlmCredentialsForStream(bool proxy) const;
    ChallengeSide serverSide();
    ChallengeSide proxySide();
    void answerChallenge(ChallengeSide& side);
    bool adoptChallenge(ChallengeSide& side);
    void answerRejectedCredentials(ChallengeSide& side, const platform::ErrorRef& why);
    void answerWithoutCredentials(ChallengeSide& side);
    bool applyAndRestart(ChallengeSide& side, const std::shared_ptr<const HttpCredentials>& credentials);
    bool applySessionRecord(ChallengeSide& side);
    bool askSomeone(ChallengeSide& side);
    bool willAskDelegateForCredentials(bool proxy);
    bool showAuthenticationDialog(bool proxy);
    void failAuthentication(long code, const char* message);
    bool credentialLimitReached() const;

    // Proxies (HttpRequestProxies.cpp): true when the request may go on at once; otherwise a
    // proxy script is read or fetched and run first, and the load goes on with startRequest.
    bool configureProxies();
    void fetchPACFile();
    void readPACFile();
    void timeOutPACRead();
    void finishPACFileRead(bool atEnd);
    void finishedDownloadingPACFile(const HttpRequestRef& scriptRequest);
    void stopProxyScriptLoad();
    // A script text once read is shared, never changed, by every request that runs it.
    void runPACScriptThenStart(std::shared_ptr<const std::string> script);
    void runPACScript(const std::shared_ptr<const std::string>& script);
    void startAfterProxyScript();
    void useProxy(const platform::net::ProxyEntry& proxy);

    HttpRequestRef self() { return face_.self(); }

    HttpRequest& face_;
    platform::SequenceChecker sequence_;

    // Frozen at the start of each load.
    LoadSettings settings_;
    platform::net::HttpReadStreamRef readStream_;
    bool readStreamIsScheduled_ = false;
    std::shared_ptr<HttpInputStream> postBodyReadStream_;
    std::shared_ptr<HttpConnectionRecord> connectionInfo_;
    uint64_t requestID_ = 0;
    // The next run() answers from the cache on the main thread; run() clears it as it starts.
    bool answeringFromCacheOnMain_ = false;
    // This load carries the stored copy's validators; once a 304 found that copy gone, no
    // load of the request carries them again.
    bool sentCacheValidators_ = false;
    bool withoutCacheValidators_ = false;
    std::shared_ptr<utils::HttpDataDecompressor> dataDecompressor_;
    std::unique_ptr<HttpFileWriter> fileDownloadOutputStream_;
    std::unique_ptr<HttpFileWriter> inflatedFileDownloadOutputStream_;
    // Judged once per load (reset when a load starts).
    std::optional<HttpDownloadReply> downloadReply_;
    // The bytes of a continuation's body so far in this load.
    uint64_t partBytesReceived_ = 0;
    // A proxy script being read from a file or fetched over HTTP (null otherwise).
    std::shared_ptr<ProxyScriptLoad> pacLoad_;
    // Progress counters.
    unsigned long long lastBytesSent_ = 0;
    unsigned long long lastBytesRead_ = 0;
    bool updatedProgress_ = false;
};

}  // namespace common::http
