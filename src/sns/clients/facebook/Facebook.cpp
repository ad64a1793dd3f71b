/*
 * Runs the social service's login: through its app, through the browser or in an in-app dialog,
 * with a state-checked watcher for answers that come back by URL. It keeps the access token and
 * its expiry, which every request and dialog sends while the session is valid. Requests are held
 * until they complete or fail, and an expired-token failure ends the session. The session delegate
 * is held weakly and reached through role() for each callback.
 */
#include "src/sns/clients/facebook/Facebook.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/network/Url.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "src/sns/connectorkit/ServiceConnection.h"
#include "src/sns/sharing/oauth/StringAdditions.h"

namespace sns::clients::facebook {

using platform::Value;
using services::ImplicitGrant;

namespace {

// Comma-joins the items: {"email","user_photos"} gives "email,user_photos", and an empty list
// gives "".
std::string facebookJoined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
    return out;
}

// "access_denied" without "error_code", or no error at all: the person backed out.
bool facebookLoginCancelled(const platform::DictRef& parameters) {
    // Examples: {error: "access_denied"} is a cancel; the same with error_code is not; no
    // parameters at all is not.
    if (!parameters || parameters->has("error_code")) return false;
    const Value error = parameters->get("error");
    return error.isAbsent() || (error.isString() && error.str() == "access_denied");
}

}  // namespace

// The object is built owned by a shared_ptr, because login, requests and dialogs call
// shared_from_this on it.
std::shared_ptr<Facebook> Facebook::create(std::string appId, std::optional<std::string> urlSchemeSuffix,
                                           const platform::ObjectRef& sessionDelegate) {
    auto facebook = std::make_shared<Facebook>();
    facebook->appId_ = std::move(appId);
    facebook->urlSchemeSuffix_ = std::move(urlSchemeSuffix);
    facebook->sessionDelegate_ = sessionDelegate;
    return facebook;
}

// holder keeps the delegate alive through the callback. The result is null when the delegate is
// gone or is not a FacebookSessionDelegate.
FacebookSessionDelegate* Facebook::role(std::shared_ptr<platform::Object>& holder) const {
    holder = sessionDelegate_.lock();
    return dynamic_cast<FacebookSessionDelegate*>(holder.get());
}

std::string Facebook::getOwnBaseUrl() const { return "fb" + appId_ + urlSchemeSuffix_.value_or("") + "://authorize"; }

// ---- login ----

void Facebook::authorize(std::vector<std::string> permissions) {
    permissions_ = std::move(permissions);
    // Both other-app routes are off, so this always logs in through the in-app dialog.
    authorizeWithFBAppAuth(false, false);
}

platform::DictRef Facebook::loginParameters() const {
    auto params = platform::Dictionary::of({{"client_id", Value(appId_)},
                                            {"type", Value("user_agent")},
                                            {"redirect_uri", Value(kFacebookRedirectURL)},
                                            {"display", Value("touch")},
                                            {"sdk", Value("ios")}});
    // scope is sent only when there are permissions, and local_client_id only when there is a URL
    // scheme suffix.
    if (!permissions_.empty()) params->set("scope", facebookJoined(permissions_));
    if (urlSchemeSuffix_) params->set("local_client_id", *urlSchemeSuffix_);
    return params;
}

void Facebook::authorizeWithFBAppAuth(bool tryFBAppAuth, bool trySafariAuth) {
    platform::DictRef params = loginParameters();
    const std::string loginURL = endpoints_.dialogBase + "oauth";
    bool didOpenOtherApp = false;
    // Other apps are tried only on multitasking devices and only when asked. The watcher's state
    // goes into the parameters, so the answer that comes back can be checked against it.
    if (platform::ui::UIDevice::currentDevice()->isMultitaskingSupported() && (tryFBAppAuth || trySafariAuth)) {
        openURLWatcher_.emplace(getOwnBaseUrl(), services::ImplicitGrantWatcher::StateUse::Checked);
        params->set("state", openURLWatcher_->state());
        auto app = platform::ui::UIApplication::sharedApplication();
        if (tryFBAppAuth) {
            const std::string scheme = urlSchemeSuffix_ ? "fbauth2" : "fbauth";
            didOpenOtherApp = app->openURL(FacebookRequest::serializeURL(scheme + "://authorize", params));
        }
        if (trySafariAuth && !didOpenOtherApp) {
            // The browser has to send its answer back to this app's own URL scheme, not to the
            // dialog's redirect.
            params->set("redirect_uri", getOwnBaseUrl());
            didOpenOtherApp = app->openURL(FacebookRequest::serializeURL(loginURL, params));
        }
        // When neither app opened, the watcher is dropped and the parameters are rebuilt without
        // state and with the dialog's redirect, so the in-app dialog is used.
        if (!didOpenOtherApp) {
            openURLWatcher_.reset();
            params = loginParameters();
        }
    }
    if (didOpenOtherApp) return;
    loginDialog_ =
        FacebookLoginDialog::create(loginURL, params, std::static_pointer_cast<Facebook>(shared_from_this()));
    loginDialog_->show();
}

bool Facebook::handleOpenURL(const std::string& url) {
    // URLs outside this app's login scheme return false. Every URL inside it returns true, even
    // when the answer is refused.
    if (url.rfind(getOwnBaseUrl(), 0) != 0) return false;
    // This keeps the client alive through delegate callbacks that may release its last other
    // owner.
    const auto keep = std::static_pointer_cast<Facebook>(shared_from_this());
    if (!openURLWatcher_) {
        platform::log("Facebook login answer without a login waiting for it");
        fbDialogNotLogin(false);
        return true;
    }
    const ImplicitGrant grant = openURLWatcher_->offer(url);
    // The watcher is reset before the answer is handled, because takeLoginAnswer may start a new
    // login that sets a fresh watcher.
    openURLWatcher_.reset();
    takeLoginAnswer(grant);
    return true;
}

void Facebook::takeLoginAnswer(const ImplicitGrant& grant) {
    if (grant.outcome == ImplicitGrant::Outcome::Granted) {
        // A grant without an expiry is stored as never expiring, so isSessionValid still accepts
        // it.
        fbDialogLogin(grant.accessToken, grant.expiresAt.value_or(services::kImplicitGrantNeverExpires));
        return;
    }
    if (grant.outcome == ImplicitGrant::Outcome::Unverified) {
        platform::log("Facebook login answer refused: state or values do not match");
        fbDialogNotLogin(false);
        return;
    }
    const Value error = grant.parameters ? grant.parameters->get("error") : Value();
    // service_disabled_use_browser retries through the browser only; service_disabled retries in
    // the in-app dialog.
    if (error.isString() && error.str() == "service_disabled_use_browser") {
        authorizeWithFBAppAuth(false, true);
    } else if (error.isString() && error.str() == "service_disabled") {
        authorizeWithFBAppAuth(false, false);
    } else {
        fbDialogNotLogin(facebookLoginCancelled(grant.parameters));
    }
}

void Facebook::fbDialogLogin(const platform::Secret& token, std::optional<double> expirationDate) {
    accessToken_ = token;
    expirationDate_ = expirationDate;
    std::shared_ptr<platform::Object> holder;
    if (auto* delegate = role(holder)) delegate->fbDidLogin();
}

void Facebook::fbDialogNotLogin(bool cancelled) {
    std::shared_ptr<platform::Object> holder;
    if (auto* delegate = role(holder)) delegate->fbDidNotLogin(cancelled);
}

void Facebook::logout() {
    invalidateSession();
    std::shared_ptr<platform::Object> holder;
    if (auto* delegate = role(holder)) delegate->fbDidLogout();
}

// A session is valid only with a non-empty token and an expiry later than now.
bool Facebook::isSessionValid() const {
    return accessToken_ && !accessToken_->empty() && expirationDate_ && *expirationDate_ > platform::Clock::now();
}

void Facebook::invalidateSession() {
    accessToken_.reset();
    expirationDate_.reset();
    // The login site's cookies are deleted along with the token. This is skipped when the site URL
    // does not parse or has no host.
    const auto site = platform::net::Url::parse(endpoints_.loginSite);
    if (site && site->host()) services::ServiceConnection::deleteCookiesForHost(*site->host());
}

// ---- requests ----

FacebookRequestRef Facebook::requestWithParams(const platform::DictRef& params, const platform::ObjectRef& delegate) {
    // method is required and is taken out of the sent parameters; the call always uses GET.
    if (!params || !params->get("method").isString()) {
        platform::log("API Method must be specified");
        return nullptr;
    }
    const std::string method = params->get("method").str();
    platform::DictRef rest = params->mutableCopy();
    rest->remove("method");
    return requestWithMethodName(method, rest, "GET", delegate);
}

FacebookRequestRef Facebook::requestWithMethodName(const std::string& methodName, const platform::DictRef& params,
                                                   const std::string& httpMethod, const platform::ObjectRef& delegate) {
    return openUrl(endpoints_.restBase + methodName, params, httpMethod, delegate);
}

FacebookRequestRef Facebook::requestWithGraphPath(const std::string& path, const platform::ObjectRef& delegate) {
    return requestWithGraphPath(path, platform::Dictionary::make(), "GET", delegate);
}

FacebookRequestRef Facebook::requestWithGraphPath(const std::string& path, const platform::DictRef& params,
                                                  const platform::ObjectRef& delegate) {
    return requestWithGraphPath(path, params, "GET", delegate);
}

FacebookRequestRef Facebook::requestWithGraphPath(const std::string& path, const platform::DictRef& params,
                                                  const std::string& httpMethod, const platform::ObjectRef& delegate) {
    return openUrl(endpoints_.graphBase + path, params, httpMethod, delegate);
}

FacebookRequestRef Facebook::openUrl(const std::string& url, const platform::DictRef& params,
                                     const std::string& httpMethod, const platform::ObjectRef& delegate) {
    // The caller's dictionary is copied, never changed. The token is added only while the session
    // is valid.
    platform::DictRef sent = params ? params->mutableCopy() : platform::Dictionary::make();
    sent->set("format", "json");
    sent->set("sdk", "ios");
    sent->set("sdk_version", "2");
    if (isSessionValid()) sent->set("access_token", accessToken_->reveal());
    FacebookRequestRef request = FacebookRequest::getRequestWithParams(sent, httpMethod, delegate, url);
    // requests_ keeps the request alive until it completes or fails.
    requests_.insert(request);
    // The observer holds only a weak pointer, so a request that outlives the client does not keep
    // it alive or call into it.
    const std::weak_ptr<Facebook> weak = std::static_pointer_cast<Facebook>(shared_from_this());
    request->setStateObserver([weak](FacebookRequest& changed) {
        if (auto facebook = weak.lock()) facebook->requestStateChanged(changed);
    });
    request->connect();
    return request;
}

void Facebook::requestStateChanged(FacebookRequest& request) {
    const FacebookRequestState state = request.state();
    if (state != kFacebookRequestStateComplete && state != kFacebookRequestStateError) return;
    const auto keep = std::static_pointer_cast<Facebook>(shared_from_this());
    request.setStateObserver(nullptr);
    // The request is matched by address, and only the first match is removed.
    for (auto it = requests_.begin(); it != requests_.end(); ++it) {
        if (it->get() != &request) continue;
        requests_.erase(it);
        break;
    }
    // Only an error that is an expired-token error ends the session and tells the delegate.
    if (state != kFacebookRequestStateError || !isExpiredTokenError(request.error())) return;
    invalidateSession();
    std::shared_ptr<platform::Object> holder;
    if (auto* delegate = role(holder)) delegate->fbSessionInvalidated();
}

// The expired-token code is accepted either as the error's own code or as userInfo's "error"
// dictionary's "code".
bool Facebook::isExpiredTokenError(const platform::ErrorRef& error) {
    if (!error || error->domain() != kFacebookErrorDomain) return false;
    if (error->code() == kFacebookExpiredTokenCode) return true;
    const platform::DictRef info = error->userInfo();
    const Value entry = info ? info->get("error") : Value();
    const Value code = entry.isDictionary() ? entry.dict()->get("code") : Value();
    return code.isNumber() && code.longLongValue() == kFacebookExpiredTokenCode;
}

// ---- dialogs ----

void Facebook::dialog(const std::string& action, const platform::ObjectRef& delegate) {
    dialog(action, platform::Dictionary::make(), delegate);
}

void Facebook::dialog(const std::string& action, const platform::DictRef& params, const platform::ObjectRef& delegate) {
    const std::string url = endpoints_.dialogBase + action;
    platform::DictRef sent = params ? params->mutableCopy() : platform::Dictionary::make();
    sent->set("display", "touch");
    sent->set("sdk", "2");
    sent->set("redirect_uri", kFacebookRedirectURL);
    // oauth opens the login dialog with type user_agent and skips the app_id and token added
    // below.
    if (action == "oauth") {
        sent->set("type", "user_agent");
        loginDialog_ = FacebookLoginDialog::create(url, sent, std::static_pointer_cast<Facebook>(shared_from_this()));
        loginDialog_->show();
        return;
    }
    sent->set("app_id", appId_);
    if (isSessionValid())
        sent->set("access_token",
                  sharing::oauth::URLDecodedString(accessToken_->reveal()).value_or(accessToken_->reveal()));
    fbDialog_ = FacebookDialog::create(url, sent, delegate);
    fbDialog_->show();
}

}  // namespace sns::clients::facebook
