// Where a request meets authentication: Basic credentials sent before a challenge, answers to
// 401 (server) and 407 (proxy) challenges from the URL, the request, the session stores, the
// persistent credential storage, the delegate or a dialog, and what is stored after success.
//
// A challenge is answered once the response has ended (the stream is kept while
// authentication is needed). Both sides follow one set of steps over a ChallengeSide that
// names the server or the proxy fields. A request that can get no credentials fails with
// code 3 at once, never waits: nobody is left to answer it.
#include "platform/foundation/Log.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/network/CredentialStorage.h"
#include "platform/network/HttpAuthentication.h"
#include "platform/network/NetErrors.h"
#include "src/common/http/HttpCredentials.h"
#include "src/common/http/HttpRequestDelegate.h"
#include "src/common/http/HttpRequestEngine.h"
#include "src/common/http/HttpRequestError.h"
#include "src/common/http/HttpRequestShared.h"

namespace common::http {

using platform::DictRef;
using platform::ErrorRef;
using platform::net::HttpAuthentication;

namespace {

// "DOM\user" names a domain and a user; any other form names only a user.
bool splitDomainUser(const std::string& text, std::string* domain, std::string* user) {
    // Only a string with exactly one backslash splits; with none, or with two or more, it returns
    // false and leaves both outputs untouched. Example: "CORP\ann" gives domain "CORP" and user
    // "ann", "\ann" gives an empty domain and user "ann", and "a\b\c" returns false.
    size_t slash = text.find('\\');
    if (slash == std::string::npos || text.find('\\', slash + 1) != std::string::npos) return false;
    *domain = text.substr(0, slash);
    *user = text.substr(slash + 1);
    return true;
}

// When no domain is needed, the user is kept exactly as given, backslash included. Otherwise the
// domain comes from a non-empty explicit domain, then from splitting the user, then from the
// fallback. Example: user "CORP\ann" with an empty explicit domain becomes user "ann", domain
// "CORP"; with explicit "EU" it stays "CORP\ann" with domain "EU".
HttpCredentialsRef makeCredentials(const std::string& user, const platform::Secret& password, bool needsDomain,
                                   const std::optional<std::string>& explicitDomain,
                                   const std::optional<std::string>& fallbackDomain) {
    auto c = std::make_shared<HttpCredentials>();
    c->user = user;
    c->password = password;
    if (!needsDomain) return c;
    std::string domain, name;
    if (explicitDomain && !explicitDomain->empty()) {
        c->domain = *explicitDomain;
    } else if (splitDomainUser(user, &domain, &name)) {
        c->domain = domain;
        c->user = name;
    } else if (fallbackDomain) {
        c->domain = *fallbackDomain;
    }
    return c;
}

// Only the network error domain's bad-user-name and bad-password codes count; a null error or any
// other error returns false, and answerRejectedCredentials then fails the request instead of
// looking for other credentials.
bool isBadCredentials(const ErrorRef& why) {
    return why && why->domain() == platform::kNetworkErrorDomain &&
           (why->code() == platform::net::kHttpAuthenticationBadUserName ||
            why->code() == platform::net::kHttpAuthenticationBadPassword);
}

// Storage entries are keyed by host, port, protocol and realm, so a credential saved under one
// realm is not found under another; the last field marks a server space, where proxySpace passes
// true.
platform::net::ProtectionSpace serverSpace(const std::string& host, int port, const std::string& protocol,
                                           const std::string& realm) {
    return {host, port, protocol, realm, false};
}

platform::net::ProtectionSpace serverSpace(const platform::net::Url& url, const std::optional<std::string>& realm) {
    return serverSpace(url.host().value_or(""), url.port().value_or(url.schemeLower() == "https" ? 443 : 80),
                       url.schemeLower(), realm.value_or(""));
}

platform::net::ProtectionSpace proxySpace(const std::string& host, int port, const std::optional<std::string>& realm) {
    // The fixed protocol "http-proxy" and the proxy flag keep proxy entries apart from server
    // entries for the same host and port.
    return {host, port, "http-proxy", realm.value_or(""), true};
}

}  // namespace

// The fields one side of a challenge works on: the face's, written under its lock.
struct HttpRequestEngine::ChallengeSide {
    // Every field but proxy is a reference into the face request or the process-wide stores, so
    // writing through a ChallengeSide changes the request itself; it must not outlive the face it
    // was made from.
    bool proxy;
    std::shared_ptr<HttpAuthentication>& authentication;
    HttpCredentialsRef& applied;
    std::optional<std::string>& scheme;
    std::optional<std::string>& realm;
    HttpSessionCredentialStore& store;
    platform::Mutex& lock;
};

// Binds the server fields; the lock is the same cancelledLock_ that the public getters take.
HttpRequestEngine::ChallengeSide HttpRequestEngine::serverSide() {
    HttpRequest& r = face_;
    return {false,
            r.requestAuthentication_,
            r.requestCredentials_,
            r.authenticationScheme_,
            r.authenticationRealm_,
            HttpRequest::shared().serverCredentials,
            r.cancelledLock_};
}

HttpRequestEngine::ChallengeSide HttpRequestEngine::proxySide() {
    HttpRequest& r = face_;
    return {true,
            r.proxyAuthentication_,
            r.proxyCredentials_,
            r.proxyAuthenticationScheme_,
            r.proxyAuthenticationRealm_,
            HttpRequest::shared().proxyCredentials,
            r.cancelledLock_};
}

// Both stores live in shared(), so a record stored by one request is found by every other request
// in the process.
HttpSessionCredentialStore& HttpRequest::sessionCredentialsStore() { return shared().serverCredentials; }
HttpSessionCredentialStore& HttpRequest::sessionProxyCredentialsStore() { return shared().proxyCredentials; }

// The shared pointer is copied under cancelledLock_ because the engine replaces these fields under
// the same lock from the request thread.
HttpCredentialsRef HttpRequest::requestCredentials() const {
    platform::MutexLock lock(cancelledLock_);
    return requestCredentials_;
}

HttpCredentialsRef HttpRequest::proxyCredentials() const {
    platform::MutexLock lock(cancelledLock_);
    return proxyCredentials_;
}

std::optional<std::string> HttpRequest::proxyAuthenticationRealm() const {
    platform::MutexLock lock(cancelledLock_);
    return proxyAuthenticationRealm_;
}

// ---------------------------------------------------------------------------------------------
// Persistent credential storage

bool HttpRequest::saveCredentials(const platform::net::StoredCredential& credential, const std::string& host, int port,
                                  const std::string& protocol, const std::string& realm) {
    // Returns whatever the credential storage reports for setting the default credential of the
    // server space.
    return platform::net::CredentialStorage::shared().setDefaultCredential(credential,
                                                                           serverSpace(host, port, protocol, realm));
}

bool HttpRequest::saveCredentialsForProxy(const platform::net::StoredCredential& credential, const std::string& host,
                                          int port, const std::string& realm) {
    return platform::net::CredentialStorage::shared().setDefaultCredential(credential, proxySpace(host, port, realm));
}

// An empty optional means the storage holds no default credential for that exact host, port,
// protocol and realm.
std::optional<platform::net::StoredCredential> HttpRequest::savedCredentialsForHost(const std::string& host, int port,
                                                                                    const std::string& protocol,
                                                                                    const std::string& realm) {
    return platform::net::CredentialStorage::shared().defaultCredential(serverSpace(host, port, protocol, realm));
}

std::optional<platform::net::StoredCredential> HttpRequest::savedCredentialsForProxy(const std::string& host, int port,
                                                                                     const std::string& realm) {
    return platform::net::CredentialStorage::shared().defaultCredential(proxySpace(host, port, realm));
}

void HttpRequest::removeCredentialsForHost(const std::string& host, int port, const std::string& protocol,
                                           const std::string& realm) {
    platform::net::CredentialStorage::shared().removeDefaultCredential(serverSpace(host, port, protocol, realm));
}

void HttpRequest::removeCredentialsForProxy(const std::string& host, int port, const std::string& realm) {
    platform::net::CredentialStorage::shared().removeDefaultCredential(proxySpace(host, port, realm));
}

// ---------------------------------------------------------------------------------------------
// Before any challenge

void HttpRequest::addBasicAuthenticationHeaderWithUsername(const std::string& user, const platform::Secret& password) {
    // Example: user "ann" and password "pw" encode "ann:pw" and send "Basic YW5uOnB3". Recording
    // the scheme as "Basic" is what later lets storeBasicCredentialsAfterSuccess keep these
    // credentials.
    addRequestHeader("Authorization", "Basic " + base64forData(user + ":" + password.reveal()));
    platform::MutexLock lock(cancelledLock_);
    authenticationScheme_ = "Basic";
}

void HttpRequestEngine::applyAuthorizationHeader() {
    HttpRequest& r = face_;
    // Nothing is added unless credentials are to be presented before a challenge.
    if (!r.shouldPresentCredentialsBeforeChallenge_) return;
    const DictRef headers = r.requestHeaders();
    // A caller's own Authorization header takes priority over both the stored Basic credentials
    // and the server session record.
    const bool callerSetHeader = headers && headers->get("Authorization").isString();
    if (!callerSetHeader) {
        // Username and password go out as Basic only when the scheme is already "Basic"; otherwise
        // a session record for the URL is tried.
        if (r.username_ && r.password_ && r.authenticationScheme_ == "Basic")
            r.addBasicAuthenticationHeaderWithUsername(*r.username_, *r.password_);
        else if (r.useSessionPersistence_) applyServerSessionRecordBeforeChallenge();
    }
    // The proxy record is applied whether or not the caller set an Authorization header.
    if (r.useSessionPersistence_) applyProxySessionRecordBeforeChallenge();
}

void HttpRequestEngine::applyServerSessionRecordBeforeChallenge() {
    HttpRequest& r = face_;
    // Needs both the URL to look up and the built request to write headers into.
    if (!r.url_ || !r.request_) return;
    auto record =
        HttpRequest::shared().serverCredentials.findForURL(*r.url_, r.authenticationRealm_, r.username_, r.password_);
    if (!record || !record->credentials) return;
    // A record with no authentication object is one stored after a plain Basic success, so its
    // credentials are sent as a Basic header directly.
    if (!record->authentication) {
        r.addBasicAuthenticationHeaderWithUsername(record->credentials->user, record->credentials->password);
        return;
    }
    const HttpCredentials& c = *record->credentials;
    if (record->authentication->applyCredentials(*r.request_, c.user, c.password, c.domain)) {
        platform::MutexLock lock(r.cancelledLock_);
        r.requestAuthentication_ = record->authentication;
        r.requestCredentials_ = record->credentials;
        r.authenticationScheme_ = record->authenticationScheme;
    } else {
        // Credentials the stored authentication object cannot apply are dropped from the shared
        // store, so later requests do not find them again.
        HttpRequest::shared().serverCredentials.remove(record->credentials);
    }
}

void HttpRequestEngine::applyProxySessionRecordBeforeChallenge() {
    HttpRequest& r = face_;
    if (!r.proxyHost_ || !r.request_) return;
    auto record = HttpRequest::shared().proxyCredentials.findForProxy(*r.proxyHost_, r.proxyPort_);
    // Unlike the server side, a proxy record without an authentication object is ignored.
    if (!record || !record->credentials || !record->authentication) return;
    const HttpCredentials& c = *record->credentials;
    if (record->authentication->applyCredentials(*r.request_, c.user, c.password, c.domain)) {
        platform::MutexLock lock(r.cancelledLock_);
        r.proxyAuthentication_ = record->authentication;
        r.proxyCredentials_ = record->credentials;
        r.proxyAuthenticationScheme_ = record->authenticationScheme;
    } else {
        HttpRequest::shared().proxyCredentials.remove(record->credentials);
    }
}

void HttpRequestEngine::storeBasicCredentialsAfterSuccess() {
    HttpRequest& r = face_;
    // A 401 passed through (shouldAnswerServerChallenges NO) is no success either.
    if (r.authenticationNeeded_ || r.responseStatusCode_ == 401 || r.requestAuthentication_ ||
        !r.useSessionPersistence_ || !r.url_)
        return;
    if (r.authenticationScheme_ != "Basic" || !r.username_ || !r.password_) return;
    auto c = std::make_shared<HttpCredentials>();
    c->user = *r.username_;
    c->password = *r.password_;
    // The record carries no authentication object, so applyServerSessionRecordBeforeChallenge will
    // send these credentials as a plain Basic header for later requests.
    HttpSessionCredentialRecord record;
    record.credentials = std::move(c);
    record.url = r.url_;
    record.authenticationScheme = "Basic";
    HttpRequest::shared().serverCredentials.store(std::move(record));
}

// ---------------------------------------------------------------------------------------------
// Finding credentials

HttpCredentialsRef HttpRequestEngine::findCredentials() {
    HttpRequest& r = face_;
    std::optional<std::string> user;
    std::optional<platform::Secret> password;
    HttpRequestRef head = r.mainRequest();
    // Sources are tried in order: the URL's user and password, the main request's, this request's,
    // then persistent storage. Each source needs both parts, so a URL with only a user falls
    // through to the next source.
    if (r.url_ && r.url_->user() && r.url_->password()) {
        user = r.url_->user();
        password = platform::Secret(*r.url_->password());
    } else if (head && head->username() && head->password()) {
        user = head->username();
        password = head->password();
    } else if (r.username() && r.password()) {
        user = r.username();
        password = r.password();
    } else if (r.useKeychainPersistence_ && r.url_) {
        if (auto saved = platform::net::CredentialStorage::shared().defaultCredential(
                serverSpace(*r.url_, r.authenticationRealm_))) {
            user = saved->user;
            password = saved->password;
        }
    }
    if (!user || !password) return nullptr;
    const bool needsDomain = r.requestAuthentication_ && r.requestAuthentication_->requiresAccountDomain();
    // Server credentials get no fallback domain: without an explicit domain or a backslash in the
    // user, the domain stays unset.
    return makeCredentials(*user, *password, needsDomain, r.domain(), std::nullopt);
}

// The server's user name and password are never offered to a proxy: a proxy that asks for
// NTLM gets only proxy credentials.
HttpCredentialsRef HttpRequestEngine::findProxyCredentials() {
    HttpRequest& r = face_;
    std::optional<std::string> user;
    std::optional<platform::Secret> password;
    HttpRequestRef head = r.mainRequest();
    // There is no URL source for a proxy; persistent storage is consulted without any
    // keychain-persistence check, and only when a proxy host is known.
    if (head && head->proxyUsername() && head->proxyPassword()) {
        user = head->proxyUsername();
        password = head->proxyPassword();
    } else if (r.proxyUsername() && r.proxyPassword()) {
        user = r.proxyUsername();
        password = r.proxyPassword();
    } else if (r.proxyHost_) {
        auto space = proxySpace(*r.proxyHost_, r.proxyPort_, r.proxyAuthenticationRealm_);
        if (auto saved = platform::net::CredentialStorage::shared().defaultCredential(space)) {
            user = saved->user;
            password = saved->password;
        }
    }
    if (!user || !password) return nullptr;
    const bool needsDomain = r.proxyAuthentication_ && r.proxyAuthentication_->requiresAccountDomain();
    // The request's server domain is the fallback, used when there is no non-empty proxy domain
    // and the user has no backslash.
    return makeCredentials(*user, *password, needsDomain, r.proxyDomain(), r.domain());
}

// ---------------------------------------------------------------------------------------------
// Applying credentials

bool HttpRequestEngine::applyCredentials(const HttpCredentialsRef& credentials) {
    HttpRequest& r = face_;
    // The count is raised before any check, so null or refused credentials still count toward
    // kMaxCredentialApplications.
    ++r.authenticationRetryCount_;
    if (!credentials || !r.requestAuthentication_ || !r.request_) return false;
    const HttpCredentials& c = *credentials;
    if (!r.requestAuthentication_->applyCredentials(*r.request_, c.user, c.password, c.domain)) {
        // Credentials the authentication object cannot apply are removed from the shared server
        // store.
        HttpRequest::shared().serverCredentials.remove(credentials);
        return false;
    }
    if (r.useKeychainPersistence_ && r.url_)
        // Not kept across launches when the file cannot be written; the session still has it.
        (void)platform::net::CredentialStorage::shared().setDefaultCredential(
            {c.user, c.password}, serverSpace(*r.url_, r.authenticationRealm_));
    // The stored record carries the authentication object and realm, so applySessionRecord in
    // another request can reuse both without asking again.
    if (r.useSessionPersistence_) {
        HttpSessionCredentialRecord record;
        record.authentication = r.requestAuthentication_;
        record.credentials = credentials;
        record.url = r.url_;
        record.authenticationScheme = r.authenticationScheme_;
        record.authenticationRealm = r.authenticationRealm_;
        HttpRequest::shared().serverCredentials.store(std::move(record));
    }
    // requestCredentials_ is set last and only on success; answerChallenge treats a non-null value
    // as credentials already applied.
    platform::MutexLock lock(r.cancelledLock_);
    r.requestCredentials_ = credentials;
    return true;
}

bool HttpRequestEngine::applyProxyCredentials(const HttpCredentialsRef& credentials) {
    HttpRequest& r = face_;
    // Counts toward the same shared limit as server applications, before any check.
    ++r.proxyAuthenticationRetryCount_;
    if (!credentials || !r.proxyAuthentication_ || !r.request_) return false;
    const HttpCredentials& c = *credentials;
    if (!r.proxyAuthentication_->applyCredentials(*r.request_, c.user, c.password, c.domain)) {
        HttpRequest::shared().proxyCredentials.remove(credentials);
        return false;
    }
    if (r.useKeychainPersistence_ && r.proxyHost_)
        (void)platform::net::CredentialStorage::shared().setDefaultCredential(
            {c.user, c.password}, proxySpace(*r.proxyHost_, r.proxyPort_, r.proxyAuthenticationRealm_));
    // Proxy records are keyed by host and port only; no realm is stored.
    if (r.useSessionPersistence_ && r.proxyHost_) {
        HttpSessionCredentialRecord record;
        record.authentication = r.proxyAuthentication_;
        record.credentials = credentials;
        record.proxyHost = *r.proxyHost_;
        record.proxyPort = r.proxyPort_;
        record.authenticationScheme = r.proxyAuthenticationScheme_;
        HttpRequest::shared().proxyCredentials.store(std::move(record));
    }
    platform::MutexLock lock(r.cancelledLock_);
    r.proxyCredentials_ = credentials;
    return true;
}

// Returns values only once an NTLM authentication object with a non-empty user exists on the
// chosen side; otherwise the stream gets nothing.
std::optional<platform::net::NtlmCredentials> HttpRequestEngine::ntlmCredentialsForStream(bool proxy) const {
    const auto& authentication = proxy ? face_.proxyAuthentication_ : face_.requestAuthentication_;
    if (!authentication || !authentication->isNtlm() || authentication->ntlmUser().empty()) return std::nullopt;
    return platform::net::NtlmCredentials{authentication->ntlmUser(), authentication->ntlmDomain(),
                                          authentication->ntlmPassword()};
}

// ---------------------------------------------------------------------------------------------
// Answering a challenge

void HttpRequestEngine::attemptToApplyCredentialsAndResume() {
    sequence_.check();
    // keep holds a reference to the request while the challenge is answered.
    HttpRequestRef keep = self();
    if (face_.error() || face_.isCancelled()) return;
    // An authenticationNeeded_ of 2 selects the proxy side; any other value selects the server
    // side.
    ChallengeSide side = face_.authenticationNeeded_ == 2 ? proxySide() : serverSide();
    answerChallenge(side);
}

bool HttpRequestEngine::credentialLimitReached() const {
    // The limit covers both sides together. Example: 2 server applications and 3 proxy
    // applications count as 5.
    return face_.authenticationRetryCount_ + face_.proxyAuthenticationRetryCount_ >=
           HttpRequest::kMaxCredentialApplications;
}

void HttpRequestEngine::failAuthentication(long code, const char* message) {
    // The load is cancelled before the failure is reported; AuthenticationErrorType uses the
    // standard authentication-needed error and ignores message, while other codes use message.
    cancelLoad();
    face_.failWithError(code == AuthenticationErrorType ? HttpRequestError::authenticationNeeded()
                                                        : HttpRequestError::make(code, message));
}

void HttpRequestEngine::answerChallenge(ChallengeSide& side) {
    // Order of checks: retry limit, adopting the challenge, validity of the authentication object,
    // then reuse of applied credentials or a search for new ones.
    if (credentialLimitReached()) {
        // Credentials that keep being refused are not offered for ever.
        if (side.applied) side.store.remove(side.applied);
        failAuthentication(AuthenticationErrorType, nullptr);
        return;
    }
    if (!adoptChallenge(side)) return;
    ErrorRef why;
    if (!side.authentication->isValid(&why)) {
        answerRejectedCredentials(side, why);
        return;
    }
    // Ends the stream that was kept open while authentication was needed, before any restart or
    // failure.
    cancelLoad();
    if (side.applied) {
        // NTLM challenged again after two applications will not get further.
        const int retries = side.proxy ? face_.proxyAuthenticationRetryCount_ : face_.authenticationRetryCount_;
        // Example: a proxy challenging again under NTLM once proxyAuthenticationRetryCount_ is 2
        // fails rather than applying the same credentials a third time.
        if (side.authentication->isNtlm() && retries >= 2) {
            failAuthentication(AuthenticationErrorType, nullptr);
            return;
        }
        // The same challenge again for credentials that were not refused (a stale nonce).
        if (!applyAndRestart(side, side.applied))
            failAuthentication(InternalErrorWhileApplyingCredentialsType,
                               side.proxy ? HttpRequestError::kCannotApplyProxyCredentials
                                          : HttpRequestError::kCannotApplyCredentials);
        return;
    }
    answerWithoutCredentials(side);
}

// Takes the challenge of the response that just ended; false (failed with code 7) when there
// is nothing to answer it with.
bool HttpRequestEngine::adoptChallenge(ChallengeSide& side) {
    // An existing object is fed the new response before the validity check; with no object, one is
    // made from the response, and failing that the request fails.
    platform::net::HttpMessageRef response = readStream_ ? readStream_->responseHeader() : nullptr;
    if (side.authentication && response) side.authentication->noteResponse(*response);
    if (!side.authentication) {
        std::shared_ptr<HttpAuthentication> made =
            response ? HttpAuthentication::createFromResponse(*response) : nullptr;
        if (!made) {
            failAuthentication(InternalErrorWhileApplyingCredentialsType, HttpRequestError::kNoAuthenticationObject);
            return false;
        }
        platform::MutexLock lock(side.lock);
        side.authentication = std::move(made);
        // The scheme is set only when the object is created; the realm is refreshed on every
        // challenge.
        side.scheme = side.authentication->method();
    }
    std::optional<std::string> realm;
    // The realm is cleared for schemes that need an account domain, which makes later storage
    // lookups use realm "".
    if (!side.authentication->requiresAccountDomain()) realm = side.authentication->realm();
    platform::MutexLock lock(side.lock);
    side.realm = std::move(realm);
    return true;
}

void HttpRequestEngine::answerRejectedCredentials(ChallengeSide& side, const ErrorRef& why) {
    {
        platform::MutexLock lock(side.lock);
        // The object is dropped so that applySessionRecord makes a fresh one from the response
        // that just arrived.
        side.authentication.reset();
    }
    if (!isBadCredentials(why)) {
        failAuthentication(AuthenticationErrorType, nullptr);
        return;
    }
    // Refused credentials are removed from the shared store and cleared from the request, so the
    // lookups below do not return them.
    side.store.remove(side.applied);
    {
        platform::MutexLock lock(side.lock);
        side.applied.reset();
    }
    if (applySessionRecord(side)) return;
    // The last activity time is cleared only on this path, just before a delegate or dialog is
    // asked.
    face_.setLastActivityTime(std::nullopt);
    if (askSomeone(side)) return;
    failAuthentication(AuthenticationErrorType, nullptr);
}

void HttpRequestEngine::answerWithoutCredentials(ChallengeSide& side) {
    // A scheme that needs no user name and password cannot be helped by credentials, so the
    // request fails at once.
    if (!side.authentication->requiresUserNameAndPassword()) {
        failAuthentication(AuthenticationErrorType, nullptr);
        return;
    }
    // Order: a session record stored by another request, then findCredentials or
    // findProxyCredentials, then a delegate or dialog.
    if (applySessionRecord(side)) return;
    HttpCredentialsRef found = side.proxy ? findProxyCredentials() : findCredentials();
    if (found) {
        if (!applyAndRestart(side, found))
            failAuthentication(InternalErrorWhileApplyingCredentialsType,
                               side.proxy ? HttpRequestError::kCannotApplyProxyCredentials
                                          : HttpRequestError::kCannotApplyCredentials);
        return;
    }
    if (askSomeone(side)) return;
    failAuthentication(AuthenticationErrorType, nullptr);
}

bool HttpRequestEngine::applyAndRestart(ChallengeSide& side, const HttpCredentialsRef& credentials) {
    bool applied;
    {
        // Applying runs under the process-wide delegateAuthenticationLock, so requests applying
        // credentials and writing the shared stores take turns.
        platform::MutexLock lock(HttpRequest::shared().delegateAuthenticationLock);
        applied = side.proxy ? applyProxyCredentials(credentials) : applyCredentials(credentials);
    }
    if (!applied) return false;
    // The request restarts only after credentials were applied; on failure nothing is restarted
    // and the caller fails the request.
    cancelLoad();
    startRequest();
    return true;
}

// Credentials another request stored for the same server or proxy.
bool HttpRequestEngine::applySessionRecord(ChallengeSide& side) {
    HttpRequest& r = face_;
    // Needs session persistence, plus a proxy host for the proxy side or a URL for the server
    // side.
    if (!r.useSessionPersistence_) return false;
    std::optional<HttpSessionCredentialRecord> record;
    if (side.proxy && r.proxyHost_) record = side.store.findForProxy(*r.proxyHost_, r.proxyPort_);
    else if (!side.proxy && r.url_)
        record = side.store.findForURL(*r.url_, r.authenticationRealm_, r.username_, r.password_);
    if (!record || !record->credentials) return false;
    if (!side.authentication) {
        platform::net::HttpMessageRef response = readStream_ ? readStream_->responseHeader() : nullptr;
        // The challenge just received (a fresh nonce) before the one the record was made from.
        std::shared_ptr<HttpAuthentication> made =
            response ? HttpAuthentication::createFromResponse(*response) : nullptr;
        // The record's own object is the fallback, so the same object may then be shared by more
        // than one request.
        if (!made) made = record->authentication;
        if (!made) return false;
        platform::MutexLock lock(side.lock);
        side.authentication = std::move(made);
    }
    return applyAndRestart(side, record->credentials);
}

bool HttpRequestEngine::askSomeone(ChallengeSide& side) {
    // The delegate or block is tried first; the dialog only when neither can answer. True means
    // the request now waits for retryUsingSuppliedCredentials or cancelAuthentication.
    return willAskDelegateForCredentials(side.proxy) || showAuthenticationDialog(side.proxy);
}

// ---------------------------------------------------------------------------------------------
// Asking the delegate or a person

namespace {

HttpAuthenticationDelegate* authenticationTarget(const platform::ObjectRef& delegate, const platform::ObjectRef& queue,
                                                 bool proxy, platform::ObjectRef* holder) {
    *holder = delegate ? delegate : queue;
    auto* a = dynamic_cast<HttpAuthenticationDelegate*>(holder->get());
    if (!a) return nullptr;
    // Null when the object is not an HttpAuthenticationDelegate or does not answer this side of
    // the challenge.
    return (proxy ? a->answersProxyAuthenticationNeeded() : a->answersAuthenticationNeeded()) ? a : nullptr;
}

}  // namespace

bool HttpRequestEngine::willAskDelegateForCredentials(bool proxy) {
    HttpRequest& r = face_;
    // Synchronous requests are never handed to a delegate or block.
    if (r.isSynchronous_) return false;
    platform::ObjectRef holder;
    const bool answers = authenticationTarget(r.delegate(), r.queue(), proxy, &holder) != nullptr;
    {
        platform::MutexLock lock(r.cancelledLock_);
        const bool block = proxy ? static_cast<bool>(r.blocks_->proxyAuthenticationNeeded)
                                 : static_cast<bool>(r.blocks_->authenticationNeeded);
        // The block is read under cancelledLock_; without a delegate that answers or a block,
        // nobody is asked.
        if (!answers && !block) return false;
    }
    HttpRequestRef me = self();
    // The ask is posted to the main thread with a reference that keeps the request alive until it
    // runs.
    if (proxy) HttpRequest::performOnMainThread([me] { me->askDelegateForProxyCredentials(); });
    else HttpRequest::performOnMainThread([me] { me->askDelegateForCredentials(); });
    return true;
}

void HttpRequest::askDelegateForCredentials() {
    platform::ObjectRef holder;
    // A delegate that answers wins over the block; the target is looked up again here because this
    // runs later, on the main thread.
    if (auto* a = authenticationTarget(delegate(), queue(), false, &holder)) {
        a->authenticationNeededForRequest(*this);
        return;
    }
    BasicBlock block;
    {
        platform::MutexLock lock(cancelledLock_);
        block = blocks_->authenticationNeeded;
    }
    // The block is copied under the lock and called only after the lock is released.
    if (block) block();
}

void HttpRequest::askDelegateForProxyCredentials() {
    platform::ObjectRef holder;
    if (auto* a = authenticationTarget(delegate(), queue(), true, &holder)) {
        a->proxyAuthenticationNeededForRequest(*this);
        return;
    }
    BasicBlock block;
    {
        platform::MutexLock lock(cancelledLock_);
        block = blocks_->proxyAuthenticationNeeded;
    }
    // Same order as for the server: delegate first, then a copy of the proxy block called outside
    // the lock.
    if (block) block();
}

// The dialog is shown on the main thread; with no window to show it in, it cancels the
// request's authentication at once (code 3).
namespace {
platform::Mutex& dialogPresenterLock() {
    // NoDestructor keeps the mutex and the presenter alive through program exit, so a late call
    // never meets a destroyed object.
    static platform::NoDestructor<platform::Mutex> lock;
    return *lock;
}
HttpRequest::AuthenticationDialogPresenter& dialogPresenter() {
    static platform::NoDestructor<HttpRequest::AuthenticationDialogPresenter> presenter;
    return *presenter;
}
HttpRequest::AuthenticationDialogPresenter installedDialogPresenter() {
    // Returns a copy taken under the lock, so the presenter runs without the lock held and a later
    // install does not touch a dialog already posted.
    platform::MutexLock lock(dialogPresenterLock());
    return dialogPresenter();
}
}  // namespace

void HttpRequest::setAuthenticationDialogPresenter(AuthenticationDialogPresenter presenter) {
    platform::MutexLock lock(dialogPresenterLock());
    // An empty presenter makes showAuthenticationDialog return false from then on.
    dialogPresenter() = std::move(presenter);
}

bool HttpRequestEngine::showAuthenticationDialog(bool proxy) {
    HttpRequest& r = face_;
    const bool wanted = proxy ? r.shouldPresentProxyAuthenticationDialog_ : r.shouldPresentAuthenticationDialog_;
    // Needs an asynchronous request, the side's dialog flag and an installed presenter; otherwise
    // the caller fails the request.
    if (r.isSynchronous_ || !wanted) return false;
    auto presenter = installedDialogPresenter();
    if (!presenter) return false;
    HttpRequestRef me = self();
    // The presenter receives the request and is expected to end in retryUsingSuppliedCredentials
    // or cancelAuthentication.
    HttpRequest::performOnMainThread([me, presenter = std::move(presenter)] { presenter(me); });
    return true;
}

// ---------------------------------------------------------------------------------------------
// Resuming after a prompt

void HttpRequest::retryUsingSuppliedCredentials() {
    HttpRequestRef me = self();
    // Runs on the request thread; when the engine still holds a message, the pending challenge is
    // answered again, otherwise main starts the request over.
    performOnRequestThread([me] {
        if (me->engine_->hasMessage()) me->engine_->attemptToApplyCredentialsAndResume();
        else me->main();
    });
}

void HttpRequest::cancelAuthentication() {
    HttpRequestRef me = self();
    // Stops the load and fails the request with the authentication-needed error on the request
    // thread.
    performOnRequestThread([me] {
        me->engine_->cancelLoad();
        me->failWithError(HttpRequestError::authenticationNeeded());
    });
}

}  // namespace common::http
