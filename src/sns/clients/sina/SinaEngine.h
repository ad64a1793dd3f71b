#pragma once
// SinaEngine: the application's link to the person's account at the microblog provider. It
// holds the application's key and secret, the signed-in user's id, access token and expiry,
// logs in through SinaAuthorize, keeps the authorization in the keychain (SinaTokenStore) and
// calls the provider's REST API ("/2/" + a method name) with the token.
//
// Every engine of one key reads the same items, so a log-in through one is seen by the others
// after their next refresh. isLoggedIn does not look at the clock (an id, a token and an
// expiry above 0 are enough); isAuthorizeExpired does, and removes an expired authorization.
// A log-in whose authorization cannot be stored whole removes what was stored and reports
// engine:didFailToLogInWithError: with the keychain's error. Log-out removes the items.
//
// The delegate's operations are optional (a role with empty bodies). The provider's base
// address is the application's setting; secrets go only where SinaTransportPolicy allows.
// Main thread only; letting the engine go cancels its call and its grant.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "src/sns/clients/sina/SinaAuthorize.h"
#include "src/sns/clients/sina/SinaRequest.h"

namespace platform::ui {
class UIImage;
class UIViewController;
}  // namespace platform::ui

namespace sns::clients::sina {

class SinaEngine;

class SinaEngineDelegate {
public:
    virtual ~SinaEngineDelegate() = default;
    virtual void engineAlreadyLoggedIn(SinaEngine&) {}
    virtual void engineDidLogIn(SinaEngine&) {}
    virtual void engineDidFailToLogInWithError(SinaEngine&, const platform::ErrorRef&) {}
    virtual void engineDidLogOut(SinaEngine&) {}
    virtual void engineNotAuthorized(SinaEngine&) {}
    virtual void engineAuthorizeExpired(SinaEngine&) {}
    virtual void engineRequestDidFailWithError(SinaEngine&, const platform::ErrorRef&) {}
    virtual void engineRequestDidSucceedWithResult(SinaEngine&, const platform::Value&) {}
};

class SinaEngine : public platform::Object, public SinaAuthorizeDelegate, public SinaRequestDelegate {
public:
    // initWithAppKey:appSecret:: not user-exclusive, the stored authorization read.
    // `apiBaseURL`: the provider's address, without a trailing "/". `defaultRedirectURI`: the
    // callback address a grant names while redirectURI is empty (the application's shared
    // backend's "/mod/sns/callback.php").
    static std::shared_ptr<SinaEngine> create(std::string appKey, const platform::Secret& appSecret,
                                              std::string apiBaseURL, std::string defaultRedirectURI);
    ~SinaEngine() override;

    // Reads the stored authorization again.
    void refresh();
    // "SINA_" + appKey.
    std::string urlSchemeString() const;
    // False, with the keychain's error, when a write failed (the items are then gone).
    bool saveAuthorizeDataToKeychain(platform::ErrorRef* error = nullptr);
    void readAuthorizeDataFromKeychain();
    void deleteAuthorizeDataInKeychain();

    // The code grant on the root screen (engineAlreadyLoggedIn first when logged in; with
    // isUserExclusive that is all).
    void logIn();
    // The password grant; the user id is taken at once.
    void logInUsingUserID(const std::string& userID, const platform::Secret& password);
    void logOut();
    bool isLoggedIn() const;
    // Past the expiry by the clock: the stored authorization is removed, and YES.
    bool isAuthorizeExpired();

    // "/2/" + methodName with the token; engineNotAuthorized or engineAuthorizeExpired instead
    // when there is no usable token.
    void loadRequestWithMethodName(const std::string& methodName, const std::string& httpMethod,
                                   const platform::DictRef& params, int postDataType,
                                   const platform::DictRef& httpHeaderFields);
    // "statuses/update.json" as a form, or with a picture "statuses/upload.json" as multipart
    // ("pic").
    void sendWeiBoWithText(const std::optional<std::string>& text, const std::shared_ptr<platform::ui::UIImage>& image);

    const std::string& appKey() const noexcept { return appKey_; }
    const platform::Secret& appSecret() const noexcept { return appSecret_; }
    const std::string& apiBaseURL() const noexcept { return apiBaseURL_; }
    const std::optional<std::string>& userID() const noexcept { return userID_; }
    const std::optional<platform::Secret>& accessToken() const noexcept { return accessToken_; }
    double expireTime() const noexcept { return expireTime_; }
    // The callback address of the code grant (the application's: its shared backend's); empty
    // means the default given at creation.
    const std::string& redirectURI() const noexcept { return redirectURI_; }
    const std::string& defaultRedirectURI() const noexcept { return defaultRedirectURI_; }
    void setRedirectURI(std::string uri) { redirectURI_ = std::move(uri); }
    bool isUserExclusive() const noexcept { return isUserExclusive_; }
    void setIsUserExclusive(bool exclusive) { isUserExclusive_ = exclusive; }
    const SinaRequestRef& request() const noexcept { return request_; }
    const std::shared_ptr<SinaAuthorize>& authorize() const noexcept { return authorize_; }
    platform::ObjectRef delegate() const { return delegate_.lock(); }
    void setDelegate(const platform::ObjectRef& delegate) { delegate_ = delegate; }
    std::shared_ptr<platform::ui::UIViewController> rootViewController() const { return rootViewController_.lock(); }
    void setRootViewController(const std::shared_ptr<platform::ui::UIViewController>& root) {
        rootViewController_ = root;
    }

    // ---- SinaAuthorizeDelegate ----
    void authorizeDidSucceedWithAccessToken(SinaAuthorize& authorize, const platform::Secret& accessToken,
                                            const std::string& userID, int32_t expiresIn) override;
    void authorizeDidFailWithError(SinaAuthorize& authorize, const platform::ErrorRef& error) override;
    // ---- SinaRequestDelegate ----
    void requestDidFinishLoadingWithResult(SinaRequest& request, const platform::Value& result) override;
    void requestDidFailWithError(SinaRequest& request, const platform::ErrorRef& error) override;

    std::string className() const override { return "SinaEngine"; }

private:
    SinaEngine(std::string appKey, const platform::Secret& appSecret, std::string apiBaseURL,
               std::string defaultRedirectURI);
    // A new grant with this engine's settings.
    std::shared_ptr<SinaAuthorize> newAuthorize();
    // Logged in: engineAlreadyLoggedIn; true when nothing more should happen.
    bool stopsAtExistingLogIn();
    template <class Call>
    void tell(Call call);

    std::string appKey_;
    platform::Secret appSecret_;
    std::string apiBaseURL_;
    std::optional<std::string> userID_;
    std::optional<platform::Secret> accessToken_;
    double expireTime_ = 0;
    std::string redirectURI_;
    std::string defaultRedirectURI_;
    bool isUserExclusive_ = false;
    SinaRequestRef request_;
    std::shared_ptr<SinaAuthorize> authorize_;
    std::weak_ptr<platform::Object> delegate_;
    std::weak_ptr<platform::ui::UIViewController> rootViewController_;
};

}  // namespace sns::clients::sina
