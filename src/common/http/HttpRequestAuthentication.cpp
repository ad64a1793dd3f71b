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
#include "platform/network/CredentialStorage.h"
#include "platform/network/HttpAuthentication.h"
#include "platform/network/NetErrors.h"
#include "src/common/http/HttpCredentials.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestDelegate.h"
#include "src/common/http/HttpRequestError.h"
#include "src/common/http/HttpRequestShared.h"

namespace common::http {

using platform::ErrorRef;
using platform::net::HttpAuthentication;

namespace {

// "DOM\user" names a domain and a user; any other form names only a user.
bool splitDomainUser(const std::string& text, std::string* domain, std::string* user) {
    size_t slash = text.find('\\');
    if (slash == std::string::npos || text.find('\\', slash + 1) != std::string::npos) return false;
    *domain = text.substr(0, slash);
    *user = text.substr(slash + 1);
    return true;
}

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

bool isBadCredentials(const ErrorRef& why) {
    return why && why->domain() == platform::kNetworkErrorDomain &&
           (why->code() == platform::net::kHttpAuthenticationBadUserName ||
            why->code() == platform::net::kHttpAuthenticationBadPassword);
}

platform::net::ProtectionSpace serverSpace(const std::string& host, int port, const std::string& protocol,
                                           const std::string& realm) {
    return {host, port, protocol, realm, false};
}

platform::net::ProtectionSpace serverSpace(const platform::net::Url& url, const std::optional<std::string>& realm) {
    return serverSpace(url.host().value_or(""), url.port().value_or(url.schemeLower() == "https" ? 443 : 80),
                       url.schemeLower(), realm.value_or(""));
}

platform::net::ProtectionSpace proxySpace(const std::string& host, int port, const std::optional<std::string>& realm) {
    return {host, port, "http-proxy", realm.value_or(""), true};
}

}  // namespace

// The fields one side of a challenge works on.
struct HttpRequest::ChallengeSide {
    bool proxy;
    std::shared_ptr<HttpAuthentication>& authentication;
    HttpCredentialsRef& applied;
    std::optional<std::string>& scheme;
    std::optional<std::string>& realm;
    HttpSessionCredentialStore& store;
};

HttpRequest::ChallengeSide HttpRequest::serverSide() {
    return {false, requestAuthentication_, requestCredentials_, authenticationScheme_, authenticationRealm_,
            shared().serverCredentials};
}

HttpRequest::ChallengeSide HttpRequest::proxySide() {
    return {true, proxyAuthentication_, proxyCredentials_, proxyAuthenticationScheme_, proxyAuthenticationRealm_,
            shared().proxyCredentials};
}

HttpSessionCredentialStore& HttpRequest::sessionCredentialsStore() { return shared().serverCredentials; }
HttpSessionCredentialStore& HttpRequest::sessionProxyCredentialsStore() { return shared().proxyCredentials; }

HttpCredentialsRef HttpRequest::requestCredentials() const {
    std::lock_guard lock(cancelledLock_);
    return requestCredentials_;
}

HttpCredentialsRef HttpRequest::proxyCredentials() const {
    std::lock_guard lock(cancelledLock_);
    return proxyCredentials_;
}

std::optional<std::string> HttpRequest::proxyAuthenticationRealm() const {
    std::lock_guard lock(cancelledLock_);
    return proxyAuthenticationRealm_;
}

// ---------------------------------------------------------------------------------------------
// Persistent credential storage

bool HttpRequest::saveCredentials(const platform::net::StoredCredential& credential, const std::string& host, int port,
                                  const std::string& protocol, const std::string& realm) {
    return platform::net::CredentialStorage::shared().setDefaultCredential(credential,
                                                                         serverSpace(host, port, protocol, realm));
}

bool HttpRequest::saveCredentialsForProxy(const platform::net::StoredCredential& credential, const std::string& host,
                                          int port, const std::string& realm) {
    return platform::net::CredentialStorage::shared().setDefaultCredential(credential, proxySpace(host, port, realm));
}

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
    std::lock_guard lock(cancelledLock_);
    addRequestHeader("Authorization", "Basic " + base64forData(user + ":" + password.reveal()));
    authenticationScheme_ = "Basic";
}

void HttpRequest::applyAuthorizationHeader() {
    std::lock_guard lock(cancelledLock_);
    if (!shouldPresentCredentialsBeforeChallenge_) return;
    const bool callerSetHeader = requestHeaders_ && requestHeaders_->get("Authorization").isString();
    if (!callerSetHeader) {
        if (username_ && password_ && authenticationScheme_ == "Basic")
            addBasicAuthenticationHeaderWithUsername(*username_, *password_);
        else if (useSessionPersistence_)
            applyServerSessionRecordBeforeChallenge();
    }
    if (useSessionPersistence_) applyProxySessionRecordBeforeChallenge();
}

void HttpRequest::applyServerSessionRecordBeforeChallenge() {
    if (!url_ || !request_) return;
    auto record = shared().serverCredentials.findForURL(*url_, authenticationRealm_, username_, password_);
    if (!record || !record->credentials) return;
    if (!record->authentication) {
        addBasicAuthenticationHeaderWithUsername(record->credentials->user, record->credentials->password);
        return;
    }
    const HttpCredentials& c = *record->credentials;
    if (record->authentication->applyCredentials(*request_, c.user, c.password, c.domain)) {
        requestAuthentication_ = record->authentication;
        requestCredentials_ = record->credentials;
        authenticationScheme_ = record->authenticationScheme;
    } else {
        shared().serverCredentials.remove(record->credentials);
    }
}

void HttpRequest::applyProxySessionRecordBeforeChallenge() {
    if (!proxyHost_ || !request_) return;
    auto record = shared().proxyCredentials.findForProxy(*proxyHost_, proxyPort_);
    if (!record || !record->credentials || !record->authentication) return;
    const HttpCredentials& c = *record->credentials;
    if (record->authentication->applyCredentials(*request_, c.user, c.password, c.domain)) {
        proxyAuthentication_ = record->authentication;
        proxyCredentials_ = record->credentials;
        proxyAuthenticationScheme_ = record->authenticationScheme;
    } else {
        shared().proxyCredentials.remove(record->credentials);
    }
}

void HttpRequest::storeBasicCredentialsAfterSuccess() {
    std::lock_guard lock(cancelledLock_);
    // A 401 passed through (shouldAnswerServerChallenges NO) is no success either.
    if (authenticationNeeded_ || responseStatusCode_ == 401 || requestAuthentication_ || !useSessionPersistence_ ||
        !url_)
        return;
    if (authenticationScheme_ != "Basic" || !username_ || !password_) return;
    auto c = std::make_shared<HttpCredentials>();
    c->user = *username_;
    c->password = *password_;
    HttpSessionCredentialRecord record;
    record.credentials = std::move(c);
    record.url = url_;
    record.authenticationScheme = "Basic";
    shared().serverCredentials.store(std::move(record));
}

// ---------------------------------------------------------------------------------------------
// Finding credentials

HttpCredentialsRef HttpRequest::findCredentials() {
    std::lock_guard lock(cancelledLock_);
    std::optional<std::string> user;
    std::optional<platform::Secret> password;
    HttpRequestRef head = mainRequest();
    if (url_ && url_->user() && url_->password()) {
        user = url_->user();
        password = platform::Secret(*url_->password());
    } else if (head && head->username() && head->password()) {
        user = head->username();
        password = head->password();
    } else if (username_ && password_) {
        user = username_;
        password = password_;
    } else if (useKeychainPersistence_ && url_) {
        if (auto saved = platform::net::CredentialStorage::shared().defaultCredential(serverSpace(*url_, authenticationRealm_))) {
            user = saved->user;
            password = saved->password;
        }
    }
    if (!user || !password) return nullptr;
    const bool needsDomain = requestAuthentication_ && requestAuthentication_->requiresAccountDomain();
    return makeCredentials(*user, *password, needsDomain, domain_, std::nullopt);
}

// The server's user name and password are never offered to a proxy: a proxy that asks for
// NTLM gets only proxy credentials.
HttpCredentialsRef HttpRequest::findProxyCredentials() {
    std::lock_guard lock(cancelledLock_);
    std::optional<std::string> user;
    std::optional<platform::Secret> password;
    HttpRequestRef head = mainRequest();
    if (head && head->proxyUsername() && head->proxyPassword()) {
        user = head->proxyUsername();
        password = head->proxyPassword();
    } else if (proxyUsername_ && proxyPassword_) {
        user = proxyUsername_;
        password = proxyPassword_;
    } else if (proxyHost_) {
        auto space = proxySpace(*proxyHost_, proxyPort_, proxyAuthenticationRealm_);
        if (auto saved = platform::net::CredentialStorage::shared().defaultCredential(space)) {
            user = saved->user;
            password = saved->password;
        }
    }
    if (!user || !password) return nullptr;
    const bool needsDomain = proxyAuthentication_ && proxyAuthentication_->requiresAccountDomain();
    return makeCredentials(*user, *password, needsDomain, proxyDomain_, domain_);
}

// ---------------------------------------------------------------------------------------------
// Applying credentials

bool HttpRequest::applyCredentials(const HttpCredentialsRef& credentials) {
    std::lock_guard lock(cancelledLock_);
    ++authenticationRetryCount_;
    if (!credentials || !requestAuthentication_ || !request_) return false;
    const HttpCredentials& c = *credentials;
    if (!requestAuthentication_->applyCredentials(*request_, c.user, c.password, c.domain)) {
        shared().serverCredentials.remove(credentials);
        return false;
    }
    if (useKeychainPersistence_ && url_)
        // Not kept across launches when the file cannot be written; the session still has it.
        (void)platform::net::CredentialStorage::shared().setDefaultCredential({c.user, c.password},
                                                                               serverSpace(*url_, authenticationRealm_));
    if (useSessionPersistence_) {
        HttpSessionCredentialRecord record;
        record.authentication = requestAuthentication_;
        record.credentials = credentials;
        record.url = url_;
        record.authenticationScheme = authenticationScheme_;
        record.authenticationRealm = authenticationRealm_;
        shared().serverCredentials.store(std::move(record));
    }
    requestCredentials_ = credentials;
    return true;
}

bool HttpRequest::applyProxyCredentials(const HttpCredentialsRef& credentials) {
    std::lock_guard lock(cancelledLock_);
    ++proxyAuthenticationRetryCount_;
    if (!credentials || !proxyAuthentication_ || !request_) return false;
    const HttpCredentials& c = *credentials;
    if (!proxyAuthentication_->applyCredentials(*request_, c.user, c.password, c.domain)) {
        shared().proxyCredentials.remove(credentials);
        return false;
    }
    if (useKeychainPersistence_ && proxyHost_)
        (void)platform::net::CredentialStorage::shared().setDefaultCredential(
            {c.user, c.password}, proxySpace(*proxyHost_, proxyPort_, proxyAuthenticationRealm_));
    if (useSessionPersistence_ && proxyHost_) {
        HttpSessionCredentialRecord record;
        record.authentication = proxyAuthentication_;
        record.credentials = credentials;
        record.proxyHost = *proxyHost_;
        record.proxyPort = proxyPort_;
        record.authenticationScheme = proxyAuthenticationScheme_;
        shared().proxyCredentials.store(std::move(record));
    }
    proxyCredentials_ = credentials;
    return true;
}

std::optional<platform::net::NtlmCredentials> HttpRequest::ntlmCredentialsForStream(bool proxy) const {
    const auto& authentication = proxy ? proxyAuthentication_ : requestAuthentication_;
    if (!authentication || !authentication->isNtlm() || authentication->ntlmUser().empty()) return std::nullopt;
    return platform::net::NtlmCredentials{authentication->ntlmUser(), authentication->ntlmDomain(),
                                          authentication->ntlmPassword()};
}

// ---------------------------------------------------------------------------------------------
// Answering a challenge

void HttpRequest::attemptToApplyCredentialsAndResume() {
    HttpRequestRef keep = self();
    std::lock_guard lock(cancelledLock_);
    if (error_ || isCancelled()) return;
    if (authenticationNeeded_ == 2) {
        attemptToApplyProxyCredentialsAndResume();
        return;
    }
    ChallengeSide side = serverSide();
    answerChallenge(side);
}

void HttpRequest::attemptToApplyProxyCredentialsAndResume() {
    HttpRequestRef keep = self();
    std::lock_guard lock(cancelledLock_);
    if (error_ || isCancelled()) return;
    ChallengeSide side = proxySide();
    answerChallenge(side);
}

bool HttpRequest::credentialLimitReached() const {
    return authenticationRetryCount_ + proxyAuthenticationRetryCount_ >= kMaxCredentialApplications;
}

void HttpRequest::failAuthentication(long code, const char* message) {
    cancelLoad();
    failWithError(code == AuthenticationErrorType ? HttpRequestError::authenticationNeeded()
                                                  : HttpRequestError::make(code, message));
}

void HttpRequest::answerChallenge(ChallengeSide& side) {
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
    cancelLoad();
    if (side.applied) {
        // NTLM challenged again after two applications will not get further.
        const int retries = side.proxy ? proxyAuthenticationRetryCount_ : authenticationRetryCount_;
        if (side.authentication->isNtlm() && retries >= 2) {
            failAuthentication(AuthenticationErrorType, nullptr);
            return;
        }
        // The same challenge again for credentials that were not refused (a stale nonce).
        if (!applyAndRestart(side, side.applied))
            failAuthentication(InternalErrorWhileApplyingCredentialsType, side.proxy
                                                                             ? HttpRequestError::kCannotApplyProxyCredentials
                                                                             : HttpRequestError::kCannotApplyCredentials);
        return;
    }
    answerWithoutCredentials(side);
}

// Takes the challenge of the response that just ended; false (failed with code 7) when there
// is nothing to answer it with.
bool HttpRequest::adoptChallenge(ChallengeSide& side) {
    platform::net::HttpMessageRef response = readStream_ ? readStream_->responseHeader() : nullptr;
    if (side.authentication && response) side.authentication->noteResponse(*response);
    if (!side.authentication) {
        if (response) side.authentication = HttpAuthentication::createFromResponse(*response);
        if (!side.authentication) {
            failAuthentication(InternalErrorWhileApplyingCredentialsType, HttpRequestError::kNoAuthenticationObject);
            return false;
        }
        side.scheme = side.authentication->method();
    }
    side.realm.reset();
    if (!side.authentication->requiresAccountDomain()) side.realm = side.authentication->realm();
    return true;
}

void HttpRequest::answerRejectedCredentials(ChallengeSide& side, const ErrorRef& why) {
    side.authentication.reset();
    if (!isBadCredentials(why)) {
        failAuthentication(AuthenticationErrorType, nullptr);
        return;
    }
    side.store.remove(side.applied);
    side.applied.reset();
    if (applySessionRecord(side)) return;
    lastActivityTime_.reset();
    if (askSomeone(side)) return;
    failAuthentication(AuthenticationErrorType, nullptr);
}

void HttpRequest::answerWithoutCredentials(ChallengeSide& side) {
    if (!side.authentication->requiresUserNameAndPassword()) {
        failAuthentication(AuthenticationErrorType, nullptr);
        return;
    }
    if (applySessionRecord(side)) return;
    HttpCredentialsRef found = side.proxy ? findProxyCredentials() : findCredentials();
    if (found) {
        if (!applyAndRestart(side, found))
            failAuthentication(InternalErrorWhileApplyingCredentialsType, side.proxy
                                                                             ? HttpRequestError::kCannotApplyProxyCredentials
                                                                             : HttpRequestError::kCannotApplyCredentials);
        return;
    }
    if (askSomeone(side)) return;
    failAuthentication(AuthenticationErrorType, nullptr);
}

bool HttpRequest::applyAndRestart(ChallengeSide& side, const HttpCredentialsRef& credentials) {
    bool applied;
    {
        platform::MutexLock lock(shared().delegateAuthenticationLock);
        applied = side.proxy ? applyProxyCredentials(credentials) : applyCredentials(credentials);
    }
    if (!applied) return false;
    cancelLoad();
    startRequest();
    return true;
}

// Credentials another request stored for the same server or proxy.
bool HttpRequest::applySessionRecord(ChallengeSide& side) {
    if (!useSessionPersistence_) return false;
    std::optional<HttpSessionCredentialRecord> record;
    if (side.proxy && proxyHost_)
        record = side.store.findForProxy(*proxyHost_, proxyPort_);
    else if (!side.proxy && url_)
        record = side.store.findForURL(*url_, authenticationRealm_, username_, password_);
    if (!record || !record->credentials) return false;
    if (!side.authentication) {
        platform::net::HttpMessageRef response = readStream_ ? readStream_->responseHeader() : nullptr;
        // The challenge just received (a fresh nonce) before the one the record was made from.
        side.authentication = response ? HttpAuthentication::createFromResponse(*response) : nullptr;
        if (!side.authentication) side.authentication = record->authentication;
        if (!side.authentication) return false;
    }
    return applyAndRestart(side, record->credentials);
}

bool HttpRequest::askSomeone(ChallengeSide& side) {
    if (side.proxy) return willAskDelegateForProxyCredentials() || showProxyAuthenticationDialog();
    return willAskDelegateForCredentials() || showAuthenticationDialog();
}

// ---------------------------------------------------------------------------------------------
// Asking the delegate or a person

namespace {

HttpAuthenticationDelegate* authenticationTarget(const platform::ObjectRef& delegate, const platform::ObjectRef& queue,
                                                 bool proxy, platform::ObjectRef* holder) {
    *holder = delegate ? delegate : queue;
    auto* a = dynamic_cast<HttpAuthenticationDelegate*>(holder->get());
    if (!a) return nullptr;
    return (proxy ? a->answersProxyAuthenticationNeeded() : a->answersAuthenticationNeeded()) ? a : nullptr;
}

}  // namespace

bool HttpRequest::willAskDelegateForCredentials() {
    if (isSynchronous_) return false;
    platform::ObjectRef holder;
    const bool answers = authenticationTarget(delegate(), queue(), false, &holder) != nullptr;
    {
        std::lock_guard lock(cancelledLock_);
        if (!answers && !blocks_->authenticationNeeded) return false;
    }
    HttpRequestRef me = self();
    performOnMainThread([me] { me->askDelegateForCredentials(); });
    return true;
}

bool HttpRequest::willAskDelegateForProxyCredentials() {
    if (isSynchronous_) return false;
    platform::ObjectRef holder;
    const bool answers = authenticationTarget(delegate(), queue(), true, &holder) != nullptr;
    {
        std::lock_guard lock(cancelledLock_);
        if (!answers && !blocks_->proxyAuthenticationNeeded) return false;
    }
    HttpRequestRef me = self();
    performOnMainThread([me] { me->askDelegateForProxyCredentials(); });
    return true;
}

void HttpRequest::askDelegateForCredentials() {
    platform::ObjectRef holder;
    if (auto* a = authenticationTarget(delegate(), queue(), false, &holder)) {
        a->authenticationNeededForRequest(*this);
        return;
    }
    BasicBlock block;
    {
        std::lock_guard lock(cancelledLock_);
        block = blocks_->authenticationNeeded;
    }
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
        std::lock_guard lock(cancelledLock_);
        block = blocks_->proxyAuthenticationNeeded;
    }
    if (block) block();
}

// The dialog is shown on the main thread; with no window to show it in, it cancels the
// request's authentication at once (code 3).
namespace {
platform::Mutex& dialogPresenterLock() {
    static platform::Mutex* lock = new platform::Mutex;
    return *lock;
}
HttpRequest::AuthenticationDialogPresenter& dialogPresenter() {
    static auto* presenter = new HttpRequest::AuthenticationDialogPresenter;
    return *presenter;
}
HttpRequest::AuthenticationDialogPresenter installedDialogPresenter() {
    platform::MutexLock lock(dialogPresenterLock());
    return dialogPresenter();
}
}  // namespace

void HttpRequest::setAuthenticationDialogPresenter(AuthenticationDialogPresenter presenter) {
    platform::MutexLock lock(dialogPresenterLock());
    dialogPresenter() = std::move(presenter);
}

bool HttpRequest::showAuthenticationDialog() {
    if (isSynchronous_ || !shouldPresentAuthenticationDialog_) return false;
    return presentAuthenticationDialog();
}

bool HttpRequest::showProxyAuthenticationDialog() {
    if (isSynchronous_ || !shouldPresentProxyAuthenticationDialog_) return false;
    return presentAuthenticationDialog();
}

bool HttpRequest::presentAuthenticationDialog() {
    auto presenter = installedDialogPresenter();
    if (!presenter) return false;
    HttpRequestRef me = self();
    performOnMainThread([me, presenter = std::move(presenter)] { presenter(me); });
    return true;
}

// ---------------------------------------------------------------------------------------------
// Resuming after a prompt

void HttpRequest::retryUsingSuppliedCredentials() {
    HttpRequestRef me = self();
    performOnRequestThread([me] {
        if (me->request_)
            me->attemptToApplyCredentialsAndResume();
        else
            me->main();
    });
}

void HttpRequest::cancelAuthentication() {
    HttpRequestRef me = self();
    performOnRequestThread([me] {
        std::lock_guard lock(me->cancelledLock_);
        me->cancelLoad();
        me->failWithError(HttpRequestError::authenticationNeeded());
    });
}

}  // namespace common::http
