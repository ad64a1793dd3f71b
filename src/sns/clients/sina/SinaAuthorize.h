#pragma once
// SinaAuthorize: one grant of an OAuth 2 access token by the microblog provider. The code
// grant shows the provider's authorize page (SinaAuthorizeWebView) in a navigation controller
// presented on the root screen, with a random "state" that the callback must bring back; the
// password grant exchanges a user name and password directly. Either ends with one POST to
// the provider's "/oauth2/access_token" (SinaRequest).
//
// Outcomes: a reply holding "access_token" and "uid" succeeds ("expires_in" as an integer, 0
// when absent); any other reply fails with 101 {"SinaClientErrorCodeKey": "203"}; the
// request's own errors pass on unchanged. At the callback, a refusal closes the page and tells
// nothing; a callback the grant did not ask for (no code, another state) closes it and fails
// with 101 {"SinaClientErrorCodeKey": "callback"}; Cancel closes it and tells nothing.
//
// The provider's base address is the caller's (the application's setting); its secret, codes
// and tokens go only where SinaTransportPolicy allows. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Secret.h"
#include "src/sns/clients/sina/SinaAuthorizeWebView.h"
#include "src/sns/clients/sina/SinaRequest.h"

namespace platform::ui {
class UIViewController;
}

namespace sns::clients::sina {

class SinaAuthorize;

inline constexpr const char* kSinaSDKErrorCodeUnaskedCallback = "callback";

// The delegate's operations (held weakly, asked by dynamic_cast).
class SinaAuthorizeDelegate {
public:
    virtual ~SinaAuthorizeDelegate() = default;
    virtual void authorizeDidSucceedWithAccessToken(SinaAuthorize& authorize, const platform::Secret& accessToken,
                                                    const std::string& userID, int32_t expiresIn) = 0;
    virtual void authorizeDidFailWithError(SinaAuthorize& authorize, const platform::ErrorRef& error) = 0;
};

class SinaAuthorize : public platform::Object, public SinaAuthorizeWebViewDelegate, public SinaRequestDelegate {
public:
    // initWithAppKey:appSecret:. `apiBaseURL`: the provider's address, without a trailing "/".
    static std::shared_ptr<SinaAuthorize> create(std::string appKey, const platform::Secret& appSecret,
                                                 std::string apiBaseURL);
    ~SinaAuthorize() override;

    // The code grant: presents the authorize page on the root screen.
    void startAuthorize();
    // The password grant.
    void startAuthorizeUsingUserID(const std::string& userID, const platform::Secret& password);
    void requestAccessTokenWithAuthorizeCode(const std::string& code);
    void requestAccessTokenWithUserID(const std::string& userID, const platform::Secret& password);
    // Dismisses what the root screen presents, animated.
    void goback();
    void dismissModalViewController() { goback(); }

    const std::string& appKey() const noexcept { return appKey_; }
    const platform::Secret& appSecret() const noexcept { return appSecret_; }
    const std::string& apiBaseURL() const noexcept { return apiBaseURL_; }
    const std::string& redirectURI() const noexcept { return redirectURI_; }
    void setRedirectURI(std::string uri) { redirectURI_ = std::move(uri); }
    const SinaRequestRef& request() const noexcept { return request_; }
    std::shared_ptr<platform::ui::UIViewController> rootViewController() const { return rootViewController_.lock(); }
    void setRootViewController(const std::shared_ptr<platform::ui::UIViewController>& root) {
        rootViewController_ = root;
    }
    platform::ObjectRef delegate() const { return delegate_.lock(); }
    void setDelegate(const platform::ObjectRef& delegate) { delegate_ = delegate; }
    // The page of the code grant under way (null before it starts).
    const std::shared_ptr<SinaAuthorizeWebView>& webView() const noexcept { return webView_; }

    // ---- SinaAuthorizeWebViewDelegate ----
    void authorizeWebViewDidReceiveAuthorizeCode(SinaAuthorizeWebView& view, const std::string& code) override;
    void authorizeWebViewDidReceiveRefusal(SinaAuthorizeWebView& view) override;
    void authorizeWebViewDidReceiveUnaskedCallback(SinaAuthorizeWebView& view) override;
    // ---- SinaRequestDelegate ----
    void requestDidFinishLoadingWithResult(SinaRequest& request, const platform::Value& result) override;
    void requestDidFailWithError(SinaRequest& request, const platform::ErrorRef& error) override;

    std::string className() const override { return "SinaAuthorize"; }

private:
    SinaAuthorize(std::string appKey, const platform::Secret& appSecret, std::string apiBaseURL);
    void requestAccessToken(const platform::DictRef& fields);
    void fail(const platform::ErrorRef& error);

    std::string appKey_;
    platform::Secret appSecret_;
    std::string apiBaseURL_;
    std::string redirectURI_;
    std::string state_;
    SinaRequestRef request_;
    std::shared_ptr<SinaAuthorizeWebView> webView_;
    std::weak_ptr<platform::ui::UIViewController> rootViewController_;
    std::weak_ptr<platform::Object> delegate_;
};

}  // namespace sns::clients::sina
