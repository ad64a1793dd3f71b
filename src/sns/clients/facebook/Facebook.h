#pragma once
// Facebook: the client of the Facebook platform the Facebook sharer uses. It holds the OAuth 2
// session of one application id (the token as a Secret, its expiry), logs the user in, sends
// Graph and REST calls (FacebookRequest) and shows the platform's web dialogs (FacebookDialog,
// FacebookLoginDialog).
//
//   authorize(permissions) -> the inline login dialog -> fbDialogLogin / fbDialogNotLogin
//                          -> the session delegate's fbDidLogin / fbDidNotLogin
//   handleOpenURL("fb<app id><suffix>://authorize#...") -> the same answers, for a login that
//   went through another application or the browser (authorizeWithFBAppAuth)
//
// Every login answer must bring back the random "state" sent with it. A call that fails with
// the platform's expired-token code (190) ends the session (fbSessionInvalidated); any other
// failure keeps it. Ending the session deletes the login site's cookies.
// The addresses are the platform's published ones unless set (setEndpoints).
// Main thread only.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "src/sns/clients/facebook/FacebookDialog.h"
#include "src/sns/clients/facebook/FacebookLoginDialog.h"
#include "src/sns/clients/facebook/FacebookRequest.h"
#include "src/sns/connectorkit/ImplicitGrantWatcher.h"

namespace sns::clients::facebook {

inline constexpr long kFacebookExpiredTokenCode = 190;

struct FacebookEndpoints {
    // The mobile dialogs: the base followed by the dialog's name ("oauth" for the login).
    std::string dialogBase = "https://m.facebook.com/dialog/";
    std::string graphBase = "https://graph.facebook.com/";
    std::string restBase = "https://api.facebook.com/method/";
    // Its cookies go when the session ends.
    std::string loginSite = "https://login.facebook.com";
};

// The session delegate's optional operations (held weakly, asked by dynamic_cast).
class FacebookSessionDelegate {
public:
    virtual ~FacebookSessionDelegate() = default;
    virtual void fbDidLogin() {}
    virtual void fbDidNotLogin(bool /*cancelled*/) {}
    virtual void fbDidLogout() {}
    virtual void fbSessionInvalidated() {}
};

class Facebook : public platform::Object, public FacebookLoginDialogDelegate {
public:
    // initWithAppId:urlSchemeSuffix:andDelegate:
    static std::shared_ptr<Facebook> create(std::string appId, std::optional<std::string> urlSchemeSuffix,
                                            const platform::ObjectRef& sessionDelegate);

    const FacebookEndpoints& endpoints() const noexcept { return endpoints_; }
    void setEndpoints(FacebookEndpoints endpoints) { endpoints_ = std::move(endpoints); }

    // Stores the permissions and logs in with the inline dialog.
    void authorize(std::vector<std::string> permissions);
    // Through the Facebook application, then the browser (when the device multitasks), else
    // the inline dialog.
    void authorizeWithFBAppAuth(bool tryFBAppAuth, bool trySafariAuth);
    // YES when the address is this application's authorisation answer (then handled).
    bool handleOpenURL(const std::string& url);
    void logout();
    bool isSessionValid() const;
    // Token and expiry gone, the login site's cookies deleted.
    void invalidateSession();
    // "fb<app id><suffix>://authorize".
    std::string getOwnBaseUrl() const;

    // REST: the parameters' "method" names the call (taken out); null, logged, without it.
    FacebookRequestRef requestWithParams(const platform::DictRef& params, const platform::ObjectRef& delegate);
    FacebookRequestRef requestWithMethodName(const std::string& methodName, const platform::DictRef& params,
                                             const std::string& httpMethod, const platform::ObjectRef& delegate);
    FacebookRequestRef requestWithGraphPath(const std::string& path, const platform::ObjectRef& delegate);
    FacebookRequestRef requestWithGraphPath(const std::string& path, const platform::DictRef& params,
                                            const platform::ObjectRef& delegate);
    FacebookRequestRef requestWithGraphPath(const std::string& path, const platform::DictRef& params,
                                            const std::string& httpMethod, const platform::ObjectRef& delegate);

    void dialog(const std::string& action, const platform::ObjectRef& delegate);
    void dialog(const std::string& action, const platform::DictRef& params, const platform::ObjectRef& delegate);

    // FacebookLoginDialogDelegate.
    void fbDialogLogin(const platform::Secret& token, std::optional<double> expirationDate) override;
    void fbDialogNotLogin(bool cancelled) override;

    // Whether an error is the platform's "token no longer valid" (190, as the error's code or
    // as the code of its "error" entry).
    static bool isExpiredTokenError(const platform::ErrorRef& error);

    const std::optional<platform::Secret>& accessToken() const noexcept { return accessToken_; }
    void setAccessToken(std::optional<platform::Secret> token) { accessToken_ = std::move(token); }
    // Seconds since 1970; kImplicitGrantNeverExpires for a token without expiry.
    const std::optional<double>& expirationDate() const noexcept { return expirationDate_; }
    void setExpirationDate(std::optional<double> date) { expirationDate_ = date; }
    std::shared_ptr<platform::Object> sessionDelegate() const { return sessionDelegate_.lock(); }
    void setSessionDelegate(const platform::ObjectRef& delegate) { sessionDelegate_ = delegate; }
    const std::vector<std::string>& permissions() const noexcept { return permissions_; }
    const std::string& appId() const noexcept { return appId_; }
    const std::optional<std::string>& urlSchemeSuffix() const noexcept { return urlSchemeSuffix_; }
    size_t runningRequestCount() const noexcept { return requests_.size(); }
    const std::shared_ptr<FacebookLoginDialog>& loginDialog() const noexcept { return loginDialog_; }
    const FacebookDialogRef& fbDialog() const noexcept { return fbDialog_; }

    std::string className() const override { return "Facebook"; }

private:
    platform::DictRef loginParameters() const;
    FacebookRequestRef openUrl(const std::string& url, const platform::DictRef& params, const std::string& httpMethod,
                               const platform::ObjectRef& delegate);
    void requestStateChanged(FacebookRequest& request);
    void takeLoginAnswer(const services::ImplicitGrant& grant);
    FacebookSessionDelegate* role(std::shared_ptr<platform::Object>& holder) const;

    std::string appId_;
    std::optional<std::string> urlSchemeSuffix_;
    FacebookEndpoints endpoints_;
    std::optional<platform::Secret> accessToken_;
    std::optional<double> expirationDate_;
    std::weak_ptr<platform::Object> sessionDelegate_;
    std::vector<std::string> permissions_;
    std::set<FacebookRequestRef> requests_;
    std::shared_ptr<FacebookLoginDialog> loginDialog_;
    FacebookDialogRef fbDialog_;
    // The answer expected through handleOpenURL, with its state; none until a login leaves.
    std::optional<services::ImplicitGrantWatcher> openURLWatcher_;
};

using FacebookRef = std::shared_ptr<Facebook>;

}  // namespace sns::clients::facebook
