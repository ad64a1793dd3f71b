/*
 * Keeps one process-wide Cloud Files account behind a single ranked mutex: the user name, API key,
 * endpoint and the session that authentication yields. It also adapts each request to that
 * account. Static accessors copy values in and out under the lock. authenticate builds the GET
 * from the account while holding the lock, runs it synchronously, and swaps in a new Session only
 * when the reply parses fully. Challenge answering is turned off so a 401 reaches requestFinished,
 * where it becomes an authentication-needed failure instead of a finished download.
 */
#include "src/cloud/HttpCloudFilesRequest.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "src/cloud/CloudDates.h"
#include "src/cloud/CloudXml.h"
#include "src/common/http/HttpLockOrder.h"
#include "src/common/http/HttpRequestError.h"

namespace cloud {

using common::http::HttpRequest;
using common::http::HttpRequestRef;
using platform::ErrorRef;
using platform::Secret;

namespace {

// Filled by platform::fmt with the non-2xx status; for example, 503 gives "...status 503".
constexpr const char* kAuthenticationStatusFormat = "Authentication failed with HTTP status %i";
constexpr const char* kAuthenticationIncomplete = "The authentication reply carries no token or storage URL";

// The store's answer to a token it does not take (an expired one).
bool tokenRefused(int status) { return status == 401; }

// The account lock's rank: it is held across the synchronous authentication request, so it is
// taken before every lock of the HTTP client and ranks below them all.
constexpr int kCloudFilesAccountLockRank = 1;
// Checked at compile time, so raising the rank to or past the HTTP client's lowest rank fails the
// build instead of allowing an inverted lock order.
static_assert(kCloudFilesAccountLockRank < common::http::lock_order::kProxyScriptQueueWidth,
              "below the HTTP client's lowest rank");

// The account's class-wide state, under the account lock.
struct CloudFilesAccount {
    mutable platform::Mutex lock{kCloudFilesAccountLockRank};
    std::optional<std::string> username GUARDED_BY(lock);
    std::optional<Secret> apiKey GUARDED_BY(lock);
    // Starts at the default endpoint; resetForTesting restores it.
    std::string authenticationURL GUARDED_BY(lock) = HttpCloudFilesRequest::kDefaultAuthenticationURL;
    // Replaced whole by authenticate, so a reader under the lock never sees a token from one reply
    // paired with a URL from another.
    HttpCloudFilesRequest::Session session GUARDED_BY(lock);
};

CloudFilesAccount& cloudFilesAccount() {
    // Built on the first call and never destroyed, so every accessor shares one account for the
    // life of the process.
    static platform::NoDestructor<CloudFilesAccount> a;
    return *a;
}

// The caller must hold the account lock, so the URL and both credentials come from one consistent
// snapshot.
HttpRequestRef authenticationRequestLocked(const CloudFilesAccount& a) REQUIRES(a.lock) {
    HttpRequestRef request = HttpRequest::requestWithURL(common::http::Url::parse(a.authenticationURL));
    request->setRequestMethod("GET");
    // A refusal is read as the reply it is (its status), not answered as a challenge.
    request->setShouldAnswerServerChallenges(false);
    // Uses the same guard as ordinary requests, so the user and key headers are dropped on a
    // cross-origin redirect.
    request->setRedirectGuard(HttpCloudFilesRequest::credentialHeadersGuard());
    // Unset credentials go out as empty header values rather than being left off.
    request->addRequestHeader("X-Auth-User", a.username.value_or(std::string()));
    request->addRequestHeader("X-Auth-Key", a.apiKey ? a.apiKey->reveal() : std::string());
    return request;
}

// The session a finished authentication request brings, or the error that keeps the old one.
ErrorRef sessionFromReply(const HttpRequest& request, HttpCloudFilesRequest::Session* session) {
    // A transport failure wins over any status, since there is no reply to read.
    if (ErrorRef error = request.error()) return error;
    const int status = request.responseStatusCode();
    // Any status outside 200 to 299, such as 401 or 500, becomes an authentication error that
    // carries that status.
    if (status < 200 || status > 299)
        return common::http::HttpRequestError::make(common::http::AuthenticationErrorType,
                                                    platform::fmt(kAuthenticationStatusFormat, status));
    const platform::DictRef headers = request.responseHeaders();
    std::optional<std::string> token = headerValue(headers, "X-Auth-Token");
    std::optional<std::string> storage = headerValue(headers, "X-Storage-Url");
    // A 2xx reply still fails if either required header is missing or empty; the CDN URL is
    // optional and is not checked.
    if (!token || token->empty() || !storage || storage->empty())
        return common::http::HttpRequestError::make(common::http::AuthenticationErrorType, kAuthenticationIncomplete);
    // Writes go only into the caller's scratch Session, so a failure above leaves the account's
    // earlier values untouched.
    session->authToken = Secret(std::move(*token));
    session->storageURL = std::move(storage);
    // Read without regard to case: "X-CDN-Management-Url" and "X-Cdn-Management-Url" alike.
    session->cdnManagementURL = headerValue(headers, "X-CDN-Management-Url");
    return nullptr;
}

}  // namespace

void HttpCloudFilesRequest::setUsername(std::optional<std::string> username) {
    CloudFilesAccount& a = cloudFilesAccount();
    platform::MutexLock lock(a.lock);
    a.username = std::move(username);
}

std::optional<std::string> HttpCloudFilesRequest::username() {
    CloudFilesAccount& a = cloudFilesAccount();
    platform::MutexLock lock(a.lock);
    return a.username;
}

void HttpCloudFilesRequest::setApiKey(std::optional<Secret> apiKey) {
    CloudFilesAccount& a = cloudFilesAccount();
    platform::MutexLock lock(a.lock);
    a.apiKey = std::move(apiKey);
}

std::optional<Secret> HttpCloudFilesRequest::apiKey() {
    CloudFilesAccount& a = cloudFilesAccount();
    platform::MutexLock lock(a.lock);
    return a.apiKey;
}

// Each of these three takes the lock separately. A caller that needs the token and the URL from
// the same authentication should call session() once.
std::optional<Secret> HttpCloudFilesRequest::authToken() { return session().authToken; }
std::optional<std::string> HttpCloudFilesRequest::storageURL() { return session().storageURL; }
std::optional<std::string> HttpCloudFilesRequest::cdnManagementURL() { return session().cdnManagementURL; }

HttpCloudFilesRequest::Session HttpCloudFilesRequest::session() {
    CloudFilesAccount& a = cloudFilesAccount();
    platform::MutexLock lock(a.lock);
    return a.session;
}

std::string HttpCloudFilesRequest::authenticationURL() {
    CloudFilesAccount& a = cloudFilesAccount();
    platform::MutexLock lock(a.lock);
    return a.authenticationURL;
}

void HttpCloudFilesRequest::setAuthenticationURL(std::string url) {
    CloudFilesAccount& a = cloudFilesAccount();
    platform::MutexLock lock(a.lock);
    a.authenticationURL = std::move(url);
}

// Restores the state a freshly built account has, including the default endpoint.
void HttpCloudFilesRequest::resetForTesting() {
    CloudFilesAccount& a = cloudFilesAccount();
    platform::MutexLock lock(a.lock);
    a.username.reset();
    a.apiKey.reset();
    a.authenticationURL = kDefaultAuthenticationURL;
    a.session = Session();
}

common::http::HttpRedirectGuard HttpCloudFilesRequest::credentialHeadersGuard() {
    // Lists all three credential headers, so one guard covers both the authentication request and
    // token-bearing requests.
    return {.credentialHeaders = {"X-Auth-User", "X-Auth-Key", "X-Auth-Token"}, .refusal = nullptr};
}

HttpRequestRef HttpCloudFilesRequest::authenticationRequest() {
    CloudFilesAccount& a = cloudFilesAccount();
    // The lock is released once the request is built; starting it is left to the caller.
    platform::MutexLock lock(a.lock);
    return authenticationRequestLocked(a);
}

ErrorRef HttpCloudFilesRequest::authenticate() {
    CloudFilesAccount& a = cloudFilesAccount();
    // Held across startSynchronous below, which is why the account lock must rank below every HTTP
    // client lock.
    platform::MutexLock lock(a.lock);
    HttpRequestRef request = authenticationRequestLocked(a);
    request->startSynchronous();
    // The reply is parsed into a fresh Session that is moved in only on success, so any error
    // keeps the previous token and URLs.
    Session fresh;
    if (ErrorRef error = sessionFromReply(*request, &fresh)) return error;
    a.session = std::move(fresh);
    return nullptr;
}

// Without this, a 401 could be treated as a challenge to answer instead of being passed to
// requestFinished.
void HttpCloudFilesRequest::setUp() { setShouldAnswerServerChallenges(false); }

void HttpCloudFilesRequest::requestFinished() {
    // Checked before the base class finishes, so a refused token becomes an authentication-needed
    // error instead of a completed reply with status 401.
    if (tokenRefused(responseStatusCode())) {
        failWithError(common::http::HttpRequestError::authenticationNeeded());
        return;
    }
    HttpRequest::requestFinished();
}

// The body of a 401 is not treated as the download, since requestFinished fails that request
// anyway. Every other status, 404 or 500 included, keeps its body.
bool HttpCloudFilesRequest::errorReplyIsTheDownload(int status) const { return !tokenRefused(status); }

// Delegates to the shared listing-date parser; text it cannot parse yields nullopt.
std::optional<double> HttpCloudFilesRequest::dateFromString(std::string_view text) { return parseListingDate(text); }

std::optional<std::string> HttpCloudFilesRequest::xmlBody() const {
    const int status = responseStatusCode();
    // Each check returns nullopt: a 404, a non-XML Content-Type, or a 2xx XML reply with an empty
    // body all yield nothing.
    if (status < 200 || status > 299) return std::nullopt;
    std::optional<std::string> contentType = headerValue(responseHeaders(), "Content-Type");
    if (!contentType || !isXmlMediaType(*contentType)) return std::nullopt;
    std::optional<std::string> body = responseData();
    if (!body || body->empty()) return std::nullopt;
    return body;
}

}  // namespace cloud
