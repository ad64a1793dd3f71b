/*
 * Runs the three-leg OAuth 1.0 exchange for a sharer and keeps its result in ShareCenter's auth
 * store. tokenRequest sends a request leg signed only with the consumer, and the token in its
 * reply goes to tokenAuthorize, which opens a ShareOAuthView. That view's finish or cancel
 * callback either calls tokenAccess or ends with authDidFinish(false). tokenAccess signs the
 * access leg with the request token, or with the held access token on a refresh, and its reply
 * becomes accessToken_. storeAccessToken writes that token under three keys and restoreAccessToken
 * reads it back. Each leg goes through fetch, so its outcome comes back to this sharer through the
 * member selectors passed with it.
 */
#include "src/sns/sharing/lifecycle/ShareOAuthSharer.h"

#include "platform/foundation/Log.h"
#include "platform/ui/UIAlertView.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareOAuthView.h"
#include "src/sns/sharing/oauth/OAuth1AsynchronousDataFetcher.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "src/sns/sharing/plumbing/ShareAdditions.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::sharing {

using oauth::OAuth1AsynchronousDataFetcher;
using oauth::OAuth1Fetcher;
using oauth::OAuth1ServiceTicketRef;
using oauth::OAuth1Token;
using oauth::OAuth1TokenRef;
using platform::Value;
using services::ServiceTransportPolicy;

// ---- the class ----

void ShareOAuthSharerClass::deleteStoredAccessToken() const {
    // Clears the same three keys that storeAccessToken writes, including the session handle even
    // when none was stored.
    for (const char* key : {kShareOAuthAccessKey, kShareOAuthAccessSecret, kShareOAuthSessionHandle})
        ShareCenter::removeAuthValueForKey(key, sharerId());
}

void ShareOAuthSharerClass::logout() const {
    deleteStoredAccessToken();
    // An instance is made only because the authorize address is an instance field. If create()
    // gives no ShareOAuthSharer, or one without that address, only the stored token is removed.
    const auto sharer = std::dynamic_pointer_cast<ShareOAuthSharer>(create());
    if (sharer && sharer->authorizeURL()) cookies::deleteCookiesForURL(*sharer->authorizeURL());
}

// ---- authorisation ----

bool ShareOAuthSharer::isAuthorized() { return restoreAccessToken(); }

void ShareOAuthSharer::promptAuthorization() {
    if (xAuth_) authorizationFormShow();
    else tokenRequest();
}

void ShareOAuthSharer::authorizationFormValidate(ShareFormController& form) {
    // The form is kept before the transport check so that setXAuthParameters can read it in
    // tokenAccess and the finish handler can close it after an accepted login.
    setPendingForm(form.selfAs<ShareFormController>());
    // The password goes in the access leg's body: over https, or to this machine.
    if (!accessURL_ || !ServiceTransportPolicy::maySendSecretsTo(*accessURL_)) {
        tokenAccessTicketDidFailWithError(nullptr, ServiceTransportPolicy::insecureTransportError());
        return;
    }
    tokenAccess();
}

oauth::OAuth1MutableURLRequestRef ShareOAuthSharer::tokenLegRequest(const std::optional<platform::net::Url>& url,
                                                                    oauth::OAuth1TokenRef token) const {
    // std::nullopt is the realm. The token is null for the request leg and is the request or
    // access token for the access leg.
    auto request =
        oauth::OAuth1MutableURLRequest::create(url, consumer_, std::move(token), std::nullopt, signatureProvider_);
    request->setHTTPMethod("POST");
    return request;
}

void ShareOAuthSharer::fetch(const oauth::OAuth1MutableURLRequestRef& request,
                             const OAuth1Fetcher::FinishSelector& finished, const OAuth1Fetcher::FailSelector& failed) {
    // The selectors are member pointers invoked on the sharer passed here. start() sends the
    // request, and the result arrives later through exactly one of them.
    OAuth1AsynchronousDataFetcher::asynchronousFetcherWithRequest(request, shared_from_this(), finished, failed)
        ->start();
}

void ShareOAuthSharer::alert(std::string_view title, const platform::ErrorRef& error, std::string_view fallback) const {
    // quiet() suppresses only the dialog. Callers still hide the indicator and report
    // authDidFinish themselves.
    if (quiet()) return;
    // The service's error text wins over the fallback. A null error, for example, shows the
    // localized fallback such as "There was an error while sharing".
    platform::ui::UIAlertView::create(ShareLocalizedFormat(title),
                                      error ? error->localizedDescription() : ShareLocalizedFormat(fallback), nullptr,
                                      ShareLocalizedFormat("Close"))
        ->show();
}

void ShareOAuthSharer::tokenRequest() {
    ShareActivityIndicator::currentIndicator()->displayActivity(ShareLocalizedFormat("Connecting..."));
    // Built lazily here and in tokenAccess. restoreAccessToken rebuilds it on every call, so a
    // changed key or secret takes effect after the next isAuthorized.
    if (!consumer_) consumer_ = oauth::OAuth1Consumer::create(consumerKey_, secretKey_);
    // No token: the request leg is signed with the consumer alone. tokenRequestModifyRequest lets
    // a subclass add parameters before sending.
    auto request = tokenLegRequest(requestURL_, nullptr);
    tokenRequestModifyRequest(*request);
    fetch(request, OAuth1Fetcher::FinishSelector::of(&ShareOAuthSharer::tokenRequestTicketDidFinishWithData),
          OAuth1Fetcher::FailSelector::of(&ShareOAuthSharer::tokenRequestTicketDidFailWithError));
}

void ShareOAuthSharer::tokenRequestModifyRequest(oauth::OAuth1MutableURLRequest&) {}

void ShareOAuthSharer::tokenRequestTicketDidFinishWithData(const OAuth1ServiceTicketRef& ticket,
                                                           const std::string& data) {
    // Only the size is logged, because the body is what gets parsed into the request token.
    platform::logf("tokenRequestTicket Response Body: %@ bytes", Value(static_cast<long long>(data.size())));
    ShareActivityIndicator::currentIndicator()->hide();
    // A ticket that reports failure is treated like an empty body, so no token is parsed from it.
    OAuth1TokenRef token = ticket && ticket->didSucceed ? OAuth1Token::createWithHTTPResponseBody(data) : nullptr;
    // A reply without a token cannot open the authorise page.
    if (!token || !token->key() || token->key()->empty()) {
        tokenRequestTicketDidFailWithError(
            ticket, ShareCenter::error(ShareLocalizedFormat("There was a problem requesting authorization from %@",
                                                            {Value(sharerTitle())})));
        return;
    }
    // Kept for authorizePageAddress, callbackMatchesRequestToken and the signature of the access
    // leg.
    requestToken_ = std::move(token);
    tokenAuthorize();
}

void ShareOAuthSharer::tokenRequestTicketDidFailWithError(const OAuth1ServiceTicketRef&,
                                                          const platform::ErrorRef& error) {
    ShareActivityIndicator::currentIndicator()->hide();
    alert("Request Error", error, "There was an error while sharing");
}

std::string ShareOAuthSharer::authorizePageAddress() const {
    std::string address = authorizeURL_ ? authorizeURL_->absoluteString() : std::string();
    address += address.find('?') == std::string::npos ? "?" : "&";
    address += "oauth_token=" +
               oauth::URLEncodedString(requestToken_ && requestToken_->key() ? *requestToken_->key() : std::string());
    const std::string callback = authorizeCallbackURL_ ? authorizeCallbackURL_->absoluteString() : std::string();
    // An unset callback, or one whose text is empty, adds no oauth_callback pair.
    if (!callback.empty()) address += "&oauth_callback=" + oauth::URLEncodedString(callback);
    return address;
}

void ShareOAuthSharer::tokenAuthorize() {
    // The page holds this sharer as its delegate. Its outcome comes back through
    // tokenAuthorizeViewDidFinish or tokenAuthorizeCancelledView.
    auto page = ShareOAuthView::create(authorizePageAddress(), selfAs<ShareOAuthSharer>());
    ShareCenter::currentHelper()->showViewController(page);
}

bool ShareOAuthSharer::callbackMatchesRequestToken(const platform::DictRef& queryParams) const {
    const Value token = queryParams ? queryParams->get("oauth_token") : Value();
    if (!token.present()) return true;  // the service does not echo the token
    // A present token must be a string equal to the request token's key. Any value is refused when
    // no request token is held, as is a callback left from another flow.
    return requestToken_ && requestToken_->key() && token.isString() && token.str() == *requestToken_->key();
}

void ShareOAuthSharer::tokenAuthorizeViewDidFinish(ShareOAuthView&, bool success, const platform::DictRef& queryParams,
                                                   const platform::ErrorRef& error) {
    // Hidden first, whatever the outcome.
    ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
    // oauth_problem in the callback marks a refusal even when the page reported success.
    const bool problem = queryParams && queryParams->has("oauth_problem");
    platform::ErrorRef failure = error;
    if (success && !problem) {
        if (callbackMatchesRequestToken(queryParams)) {
            // Kept so tokenAccessModifyRequest overrides can read the callback's values, such as a
            // verifier, for the access leg.
            authorizeResponseQueryVars_ = queryParams;
            tokenAccess();
            return;
        }
        // Replaces the null page error so that the alert names the mismatch.
        failure = ShareCenter::error(ShareLocalizedFormat("The authorization answer does not belong to this request"));
    }
    // Only the problem's value is logged, not the whole query, which carries the token.
    if (success && problem) platform::logf("oauth_problem reported: %@", queryParams->get("oauth_problem"));
    alert("Authorize Error", failure, "There was an error while authorizing");
    authDidFinish(false);
}

void ShareOAuthSharer::tokenAuthorizeCancelledView(ShareOAuthView&) {
    ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
    // No alert here, unlike a failed page: only authDidFinish(false).
    authDidFinish(false);
}

void ShareOAuthSharer::tokenAccess(bool refresh) {
    // A refresh shows no indicator, though the finish handler still calls hide.
    if (!refresh)
        ShareActivityIndicator::currentIndicator()->displayActivity(ShareLocalizedFormat("Authenticating..."));
    if (!consumer_) consumer_ = oauth::OAuth1Consumer::create(consumerKey_, secretKey_);
    // A refresh signs with the held access token. The first access leg signs with the token from
    // the request leg, which xAuth mode never runs.
    auto request = tokenAccessRequest(refresh ? accessToken_ : requestToken_);
    // The session extension: a refresh names the session the access token belongs to.
    if (refresh && accessToken_ && accessToken_->sessionHandle())
        request->setOAuthParameterName(std::string("oauth_session_handle"), accessToken_->sessionHandle());
    // The two are exclusive: an xAuth access leg never reaches tokenAccessModifyRequest.
    if (xAuth_) setXAuthParameters(*request);
    else tokenAccessModifyRequest(*request);
    // A transport failure goes to tokenAccessFetchFailed, which adds authDidFinish(false) to the
    // alert.
    fetch(request, OAuth1Fetcher::FinishSelector::of(&ShareOAuthSharer::tokenAccessTicketDidFinishWithData),
          OAuth1Fetcher::FailSelector::of(&ShareOAuthSharer::tokenAccessFetchFailed));
}

oauth::OAuth1MutableURLRequestRef ShareOAuthSharer::tokenAccessRequest(oauth::OAuth1TokenRef token) const {
    return tokenLegRequest(accessURL_, std::move(token));
}

void ShareOAuthSharer::tokenAccessModifyRequest(oauth::OAuth1MutableURLRequest&) {}

void ShareOAuthSharer::setXAuthParameters(oauth::OAuth1MutableURLRequest& request) {
    const auto& form = pendingForm();
    // The password stays a Secret until reveal() writes it into this one request. With no pending
    // form, an empty user name and password are sent.
    const platform::Secret password = form ? form->secretValue("password") : platform::Secret();
    oauth::setParameters(
        request, {oauth::OAuth1RequestParameter("x_auth_username", form ? form->textValue("username") : std::string()),
                  oauth::OAuth1RequestParameter("x_auth_password", password.reveal()),
                  oauth::OAuth1RequestParameter("x_auth_mode", "client_auth")});
}

void ShareOAuthSharer::xAuthFormAccepted(ShareFormController&) {}

bool ShareOAuthSharer::xAuthRefused(const OAuth1ServiceTicketRef& ticket, const std::string& data) {
    // A ticket reporting success is never a refusal. A null ticket counts as refused, with status
    // 0.
    if (ticket && ticket->didSucceed) return false;
    // The reply is the service's reason; it goes to the alert, the log gets its size.
    const int status = ticket && ticket->response ? ticket->response->statusCode() : 0;
    platform::logf("%@ xAuth login refused: status %@, %@ bytes", className(), Value(status),
                   Value(static_cast<long long>(data.size())));
    // The reply body becomes the alert text. Returning true makes the finish handler skip closing
    // the form, parsing and storing, and authDidFinish is not called.
    tokenAccessTicketDidFailWithError(ticket, ShareCenter::error("%@", {Value(data)}));
    return true;
}

void ShareOAuthSharer::tokenAccessTicketDidFinishWithData(const OAuth1ServiceTicketRef& ticket,
                                                          const std::string& data) {
    if (xAuth_ && xAuthRefused(ticket, data)) return;
    // Happens only in xAuth mode after a non-refused reply. The form closes even if the parse
    // below then fails.
    if (const auto form = xAuth_ ? pendingForm() : nullptr) {
        xAuthFormAccepted(*form);
        form->close();
        setPendingForm(nullptr);
    }
    platform::logf("tokenAccessTicket Response Body: %@ bytes", Value(static_cast<long long>(data.size())));
    ShareActivityIndicator::currentIndicator()->hide();
    OAuth1TokenRef token = ticket && ticket->didSucceed ? OAuth1Token::createWithHTTPResponseBody(data) : nullptr;
    // The secret must be present but may be empty. The key may not be empty.
    const bool complete = token && token->key() && !token->key()->empty() && token->secret();
    if (complete) {
        accessToken_ = std::move(token);
        // If storage fails, the token is dropped so that restoreAccessToken, which trusts a held
        // token, does not report an authorization that was not kept.
        if (storeAccessToken()) {
            // The pending action runs before observers hear of success. After refreshToken that is
            // SharePendingRefreshToken.
            tryPendingAction();
            authDidFinish(true);
            return;
        }
        accessToken_.reset();
        alert("Access Error", nullptr, "There was an error while sharing");
    } else {
        tokenAccessTicketDidFailWithError(
            ticket, ShareCenter::error(
                        ShareLocalizedFormat("There was a problem requesting access from %@", {Value(sharerTitle())})));
    }
    // Reached by both a storage failure and an unusable reply.
    authDidFinish(false);
}

void ShareOAuthSharer::tokenAccessTicketDidFailWithError(const OAuth1ServiceTicketRef&,
                                                         const platform::ErrorRef& error) {
    ShareActivityIndicator::currentIndicator()->hide();
    alert("Access Error", error, "There was an error while sharing");
}

// No reply at all ends the authorisation as a refused one does: observers wait for its end.
void ShareOAuthSharer::tokenAccessFetchFailed(const OAuth1ServiceTicketRef& ticket, const platform::ErrorRef& error) {
    tokenAccessTicketDidFailWithError(ticket, error);
    authDidFinish(false);
}

void ShareOAuthSharer::refreshToken() {
    // Set first so that tryPendingAction resumes it once the refreshed token is stored.
    setPendingAction(SharePendingRefreshToken);
    tokenAccess(true);
}

// ---- storage ----

bool ShareOAuthSharer::storeAccessToken() {
    // A token without key or secret is not written, which leaves the previously stored values
    // untouched.
    if (!accessToken_ || !accessToken_->key() || !accessToken_->secret()) return false;
    const std::string id = sharerId();
    bool stored = ShareCenter::setAuthValue(platform::Secret(*accessToken_->key()), kShareOAuthAccessKey, id) &&
                  ShareCenter::setAuthValue(*accessToken_->secret(), kShareOAuthAccessSecret, id);
    // Without a handle the stored one is removed, so an older session handle is not restored
    // beside a new token.
    if (stored && accessToken_->sessionHandle())
        stored =
            ShareCenter::setAuthValue(platform::Secret(*accessToken_->sessionHandle()), kShareOAuthSessionHandle, id);
    else if (stored) ShareCenter::removeAuthValueForKey(kShareOAuthSessionHandle, id);
    // Any failed write removes all three keys, so a partial write cannot leave a new key beside an
    // old secret.
    if (!stored)
        for (const char* key : {kShareOAuthAccessKey, kShareOAuthAccessSecret, kShareOAuthSessionHandle})
            ShareCenter::removeAuthValueForKey(key, id);
    return stored;
}

bool ShareOAuthSharer::restoreAccessToken() {
    // Rebuilt on every call, even when an access token is already held.
    consumer_ = oauth::OAuth1Consumer::create(consumerKey_, secretKey_);
    // A held token wins without checking that it is still stored.
    if (accessToken_) return true;
    const std::optional<platform::Secret> key = getAuthValueForKey(kShareOAuthAccessKey);
    const std::optional<platform::Secret> secret = getAuthValueForKey(kShareOAuthAccessSecret);
    // Key and secret must both be stored. The session handle is optional.
    if (!key || !secret) return false;
    accessToken_ = OAuth1Token::create(key->reveal(), *secret);
    if (const std::optional<platform::Secret> handle = getAuthValueForKey(kShareOAuthSessionHandle))
        accessToken_->setSessionHandle(handle->reveal());
    return true;
}

}  // namespace sns::sharing
