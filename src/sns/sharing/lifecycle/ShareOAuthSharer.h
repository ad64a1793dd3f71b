#pragma once
// ShareOAuthSharer: the base of every sharer whose service authorises with OAuth 1.0 in three
// legs: a request token (signed with the consumer alone), the service's authorise page in a
// ShareOAuthView, which catches the redirect to the callback address, and the access token
// (signed with the request token), kept through ShareCenter under "accessKey", "accessSecret"
// and "sessionHandle". A refresh signs the access leg with the access token and its session
// handle. Subclasses set the consumer, the three endpoints and the callback in setUp, add their
// parameters in the two Modify hooks (the verifier, in the access leg) and sign their own
// calls with accessToken().
//
//   no token -> tokenRequest -> tokenAuthorize (the page) -> callback -> tokenAccess
//            -> stored, the pending action resumed, then authDidFinish YES
//   a failed or cancelled page, a refused or foreign callback, a failed access leg:
//            "Authorize Error" / "Access Error" (unless quiet), authDidFinish NO
//   a failed request leg: "Request Error" only
//
// xAuth (setXAuth) swaps the first two legs for the login form: its user name and password go
// in the access leg directly ("x_auth_username", "x_auth_password", "x_auth_mode" =
// "client_auth"), the password a Secret until it is written into that one request, which goes
// only over https or to this machine (else "Access Error", nothing sent). A refused login shows
// "Access Error" with the service's text and keeps the form for another try; an accepted one
// is handed to xAuthFormAccepted, then the form closes and the access leg ends as above.
//
// Log lines name paths and byte counts, never a token, a secret or a verifier. Main thread
// only: the fetchers and the page answer there.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/network/Url.h"
#include "src/sns/sharing/lifecycle/ShareOAuthView.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"
#include "src/sns/sharing/oauth/OAuth1Consumer.h"
#include "src/sns/sharing/oauth/OAuth1Fetcher.h"
#include "src/sns/sharing/oauth/OAuth1MutableURLRequest.h"
#include "src/sns/sharing/oauth/OAuth1ServiceTicket.h"
#include "src/sns/sharing/oauth/OAuth1SignatureProviding.h"
#include "src/sns/sharing/oauth/OAuth1Token.h"

namespace sns::sharing {

inline constexpr const char* kShareOAuthAccessKey = "accessKey";
inline constexpr const char* kShareOAuthAccessSecret = "accessSecret";
inline constexpr const char* kShareOAuthSessionHandle = "sessionHandle";

// The class side: logout removes the stored token, then the cookies the service's authorise
// page set (those a request to its address would carry), and no other host's.
class ShareOAuthSharerClass : public SharerClass {
public:
    void logout() const override;
    // Removes the three stored values of the sharer id.
    void deleteStoredAccessToken() const;

protected:
    using SharerClass::SharerClass;
};

class ShareOAuthSharer : public Sharer, public ShareOAuthViewDelegate {
public:
    // ---- overrides ----
    // restoreAccessToken.
    bool isAuthorized() override;
    // xAuth: the login form; otherwise tokenRequest.
    void promptAuthorization() override;
    // The xAuth login: keeps the form as the pending form and asks for the access token.
    void authorizationFormValidate(ShareFormController& form) override;

    // ---- the three legs ----
    void tokenRequest();
    virtual void tokenRequestModifyRequest(oauth::OAuth1MutableURLRequest& request);
    void tokenRequestTicketDidFinishWithData(const oauth::OAuth1ServiceTicketRef& ticket, const std::string& data);
    void tokenRequestTicketDidFailWithError(const oauth::OAuth1ServiceTicketRef& ticket,
                                            const platform::ErrorRef& error);
    // Shows the authorise page: the authorise address with "oauth_token" and, when a callback
    // is set, "oauth_callback", each escaped, after "?" or, when it has a query, "&". A service
    // that wants other pairs writes its own address.
    virtual void tokenAuthorize();
    virtual std::string authorizePageAddress() const;
    // The page's outcome: success with the callback's parameters (decoded once), or failure.
    void tokenAuthorizeViewDidFinish(ShareOAuthView& view, bool success, const platform::DictRef& queryParams,
                                     const platform::ErrorRef& error) override;
    void tokenAuthorizeCancelledView(ShareOAuthView& view) override;
    void tokenAccess() { tokenAccess(false); }
    void tokenAccess(bool refresh);
    // The web flow's access leg only: an xAuth leg carries the login instead.
    virtual void tokenAccessModifyRequest(oauth::OAuth1MutableURLRequest& request);
    // The access leg's request before the hooks: POST to the access address, signed with the
    // token given. A service that signs more (a callback) makes its own kind here.
    virtual oauth::OAuth1MutableURLRequestRef tokenAccessRequest(oauth::OAuth1TokenRef token) const;
    virtual void tokenAccessTicketDidFinishWithData(const oauth::OAuth1ServiceTicketRef& ticket,
                                                    const std::string& data);
    void tokenAccessTicketDidFailWithError(const oauth::OAuth1ServiceTicketRef& ticket,
                                           const platform::ErrorRef& error);
    // pendingAction 2 (send after the refresh), then tokenAccess(YES).
    void refreshToken();

    // ---- storage ----
    // Whether all three values were stored (a failure takes back what was stored).
    bool storeAccessToken();
    // The consumer rebuilt; YES with an access token held or stored (key and secret).
    bool restoreAccessToken();

    // ---- fields ----
    bool xAuth() const noexcept { return xAuth_; }
    void setXAuth(bool xAuth) noexcept { xAuth_ = xAuth; }
    const std::string& consumerKey() const { return consumerKey_; }
    void setConsumerKey(std::string key) { consumerKey_ = std::move(key); }
    const platform::Secret& secretKey() const { return secretKey_; }
    void setSecretKey(const platform::Secret& secret) { secretKey_ = secret; }
    const std::optional<platform::net::Url>& authorizeCallbackURL() const override { return authorizeCallbackURL_; }
    void setAuthorizeCallbackURL(std::optional<platform::net::Url> url) { authorizeCallbackURL_ = std::move(url); }
    const std::optional<platform::net::Url>& authorizeURL() const { return authorizeURL_; }
    void setAuthorizeURL(std::optional<platform::net::Url> url) { authorizeURL_ = std::move(url); }
    const std::optional<platform::net::Url>& requestURL() const { return requestURL_; }
    void setRequestURL(std::optional<platform::net::Url> url) { requestURL_ = std::move(url); }
    const std::optional<platform::net::Url>& accessURL() const { return accessURL_; }
    void setAccessURL(std::optional<platform::net::Url> url) { accessURL_ = std::move(url); }
    const oauth::OAuth1ConsumerRef& consumer() const { return consumer_; }
    void setConsumer(oauth::OAuth1ConsumerRef consumer) { consumer_ = std::move(consumer); }
    const oauth::OAuth1TokenRef& requestToken() const { return requestToken_; }
    void setRequestToken(oauth::OAuth1TokenRef token) { requestToken_ = std::move(token); }
    const oauth::OAuth1TokenRef& accessToken() const { return accessToken_; }
    void setAccessToken(oauth::OAuth1TokenRef token) { accessToken_ = std::move(token); }
    const oauth::OAuth1SignatureProviderRef& signatureProvider() const { return signatureProvider_; }
    void setSignatureProvider(oauth::OAuth1SignatureProviderRef provider) { signatureProvider_ = std::move(provider); }
    const platform::DictRef& authorizeResponseQueryVars() const { return authorizeResponseQueryVars_; }
    void setAuthorizeResponseQueryVars(platform::DictRef vars) { authorizeResponseQueryVars_ = std::move(vars); }

protected:
    ShareOAuthSharer() = default;

    // The unsigned request of a token leg: POST to the address with the consumer, the token,
    // no realm and the signature provider. A service that signs or sends its legs otherwise
    // makes its own.
    virtual oauth::OAuth1MutableURLRequestRef tokenLegRequest(const std::optional<platform::net::Url>& url,
                                                              oauth::OAuth1TokenRef token) const;
    // An accepted xAuth login's form, before it closes (the microblogs keep their follow
    // switch); nothing by default.
    virtual void xAuthFormAccepted(ShareFormController& form);

private:
    // Whether the callback's parameters belong to the request token of this flow.
    bool callbackMatchesRequestToken(const platform::DictRef& queryParams) const;
    void tokenAccessFetchFailed(const oauth::OAuth1ServiceTicketRef& ticket, const platform::ErrorRef& error);
    // Signs and sends a token leg; the outcome comes to this sharer on the main loop.
    void fetch(const oauth::OAuth1MutableURLRequestRef& request, const oauth::OAuth1Fetcher::FinishSelector& finished,
               const oauth::OAuth1Fetcher::FailSelector& failed);
    void alert(std::string_view title, const platform::ErrorRef& error, std::string_view fallback) const;
    // The pending login form's user name and password, into the access leg.
    void setXAuthParameters(oauth::OAuth1MutableURLRequest& request);
    // Whether an xAuth reply was a refusal, which is then reported and the form kept.
    bool xAuthRefused(const oauth::OAuth1ServiceTicketRef& ticket, const std::string& data);

    bool xAuth_ = false;
    std::string consumerKey_;
    platform::Secret secretKey_;
    std::optional<platform::net::Url> authorizeCallbackURL_, authorizeURL_, requestURL_, accessURL_;
    oauth::OAuth1ConsumerRef consumer_;
    oauth::OAuth1TokenRef requestToken_;
    oauth::OAuth1TokenRef accessToken_;
    oauth::OAuth1SignatureProviderRef signatureProvider_;
    platform::DictRef authorizeResponseQueryVars_;
};

}  // namespace sns::sharing
