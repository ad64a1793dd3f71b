/*
 * Runs one OAuth 2 token grant against the provider. startAuthorize builds the authorize address
 * with a fresh random state. It hands that state and the redirect address to a new
 * SinaAuthorizeWebView and presents the page, wrapped in a navigation controller, on the root
 * screen. The page's delegate callbacks close it, then either exchange the code for a token or
 * report failure. The password grant skips the page and posts the user name and password directly.
 * Both grants end in requestAccessToken, whose single SinaRequest answers through
 * requestDidFinishLoadingWithResult or requestDidFailWithError. Each outcome reaches the weakly
 * held delegate only while it is alive and is a SinaAuthorizeDelegate.
 */
#include "src/sns/clients/sina/SinaAuthorize.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/Random.h"
#include "platform/security/CredentialText.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIViewController.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUINavigationController.h"

namespace sns::clients::sina {

using platform::DictRef;
using platform::Value;

namespace {

constexpr const char* kSinaAuthorizePath = "/oauth2/authorize";
constexpr const char* kSinaAccessTokenPath = "/oauth2/access_token";
constexpr const char* kSinaAuthorizeTitle = "绑定新浪微博";
// Sixteen random bytes, hex-encoded by toHex, make the state that the callback must carry back.
constexpr size_t kSinaStateBytes = 16;

// A reply value as credential text: text as it is, a number in decimal; none for anything else
// or for text that is no credential (CredentialText.h).
std::optional<std::string> sinaReplyText(const Value& value, std::string_view field) {
    // Text still passes through credentialText, which may reject it. A number, such as a uid of
    // 12345, comes back from description(), so the reply may give either form.
    if (value.isString()) return platform::security::credentialText(value.str(), field);
    if (value.isNumber()) return value.description();
    return std::nullopt;
}

}  // namespace

// Construction goes only through here, so each instance is held by a shared_ptr before selfAs
// hands it out as a delegate or button target.
std::shared_ptr<SinaAuthorize> SinaAuthorize::create(std::string appKey, const platform::Secret& appSecret,
                                                     std::string apiBaseURL) {
    return std::shared_ptr<SinaAuthorize>(new SinaAuthorize(std::move(appKey), appSecret, std::move(apiBaseURL)));
}

SinaAuthorize::SinaAuthorize(std::string appKey, const platform::Secret& appSecret, std::string apiBaseURL)
    : appKey_(std::move(appKey)), appSecret_(appSecret), apiBaseURL_(std::move(apiBaseURL)) {}

SinaAuthorize::~SinaAuthorize() {
    // Cuts the running token request and the page off from this object, so neither reports to it
    // once it is gone.
    if (request_) request_->disconnect();
    if (webView_) webView_->setDelegate(nullptr);
}

void SinaAuthorize::startAuthorize() {
    // Each start makes a new state, so a callback carrying the state of an earlier page counts as
    // unasked.
    state_ = platform::crypto::toHex(platform::crypto::Random::bytes(kSinaStateBytes));
    const DictRef params = platform::Dictionary::of({{"client_id", appKey_},
                                                     {"response_type", "code"},
                                                     {"redirect_uri", redirectURI_},
                                                     {"display", "mobile"},
                                                     {"state", state_}});
    // The parameters go into the query of a GET address built from apiBaseURL_ plus
    // /oauth2/authorize.
    const std::string page = SinaRequest::serializeURL(apiBaseURL_ + kSinaAuthorizePath, params, "GET");
    // Any previous page is detached first, so its late callbacks no longer reach this object. The
    // new page learns the redirect address and state before it loads, because its callback
    // matching and state check read them.
    if (webView_) webView_->setDelegate(nullptr);
    webView_ = SinaAuthorizeWebView::create();
    webView_->setDelegate(selfAs<SinaAuthorize>());
    webView_->setCallback(redirectURI_, state_);
    webView_->loadRequestWithURL(page);

    // Cancel calls goback, which only dismisses the page, so the delegate hears nothing.
    auto screen = platform::ui::UIViewController::create();
    screen->setView(webView_);
    screen->navigationItem()->setLeftBarButtonItem(
        common::ext::createBarButtonItem(platform::ui::NSLocalizedString("Cancel"),
                                         platform::ui::TargetAction(selfAs<SinaAuthorize>(), &SinaAuthorize::goback)));
    screen->setTitle(kSinaAuthorizeTitle);
    // Without a root view controller the page is still built and loading but is never shown.
    if (auto root = rootViewController())
        root->presentViewController(common::ext::XUINavigationController::create(screen), true);
}

// Goes straight to the token request: no page, state or callback check is involved.
void SinaAuthorize::startAuthorizeUsingUserID(const std::string& userID, const platform::Secret& password) {
    requestAccessTokenWithUserID(userID, password);
}

void SinaAuthorize::requestAccessTokenWithAuthorizeCode(const std::string& code) {
    // client_secret and code travel as Secret values, while client_id and redirect_uri stay plain
    // text. The app secret is revealed only to build a new Secret.
    requestAccessToken(platform::Dictionary::of({{"client_id", appKey_},
                                                 {"client_secret", Value(platform::Secret::make(appSecret_.reveal()))},
                                                 {"grant_type", "authorization_code"},
                                                 {"redirect_uri", redirectURI_},
                                                 {"code", Value(platform::Secret::make(code))}}));
}

void SinaAuthorize::requestAccessTokenWithUserID(const std::string& userID, const platform::Secret& password) {
    // Same fields as the code grant except grant_type password. The user name goes as plain text
    // and the password is wrapped as a Secret.
    requestAccessToken(platform::Dictionary::of({{"client_id", appKey_},
                                                 {"client_secret", Value(platform::Secret::make(appSecret_.reveal()))},
                                                 {"grant_type", "password"},
                                                 {"redirect_uri", redirectURI_},
                                                 {"username", userID},
                                                 {"password", Value(platform::Secret::make(password.reveal()))}}));
}

void SinaAuthorize::requestAccessToken(const DictRef& fields) {
    // An earlier token request still held is disconnected before it is replaced.
    if (request_) request_->disconnect();
    request_ = SinaRequest::requestWithURL(apiBaseURL_ + kSinaAccessTokenPath, "POST", fields,
                                           kSinaRequestPostDataTypeNormal, nullptr, selfAs<SinaAuthorize>());
    request_->connect();
}

void SinaAuthorize::goback() {
    // Dismisses whatever the root presents, not necessarily the authorize page. Without a root it
    // does nothing.
    if (auto root = rootViewController()) root->dismissViewControllerAnimated(true);
}

void SinaAuthorize::authorizeWebViewDidReceiveAuthorizeCode(SinaAuthorizeWebView&, const std::string& code) {
    // The page closes before the exchange starts. The outcome arrives later through the request's
    // delegate methods.
    goback();
    requestAccessTokenWithAuthorizeCode(code);
}

// A refusal only closes the page; the delegate gets neither success nor failure.
void SinaAuthorize::authorizeWebViewDidReceiveRefusal(SinaAuthorizeWebView&) { goback(); }

void SinaAuthorize::authorizeWebViewDidReceiveUnaskedCallback(SinaAuthorizeWebView&) {
    goback();
    // Reported as an SDK error whose client code is kSinaSDKErrorCodeUnaskedCallback.
    fail(SinaRequest::errorWithCode(
        kSinaErrorCodeSDK, platform::Dictionary::of({{kSinaClientErrorCodeKey, kSinaSDKErrorCodeUnaskedCallback}})));
}

void SinaAuthorize::requestDidFinishLoadingWithResult(SinaRequest&, const Value& result) {
    // Holds a strong reference for the call, since the delegate may drop its last reference to
    // this object while handling the outcome.
    const std::shared_ptr<SinaAuthorize> keep = selfAs<SinaAuthorize>();
    // A reply that is not a dictionary yields neither value. A dictionary needs both fields as
    // acceptable text or numbers. For example, access_token "t" with uid 42 passes with uid "42",
    // while a missing uid fails with the authorize error.
    const std::optional<std::string> token =
        result.isDictionary() ? sinaReplyText(result["access_token"], "access_token") : std::nullopt;
    const std::optional<std::string> uid = result.isDictionary() ? sinaReplyText(result["uid"], "uid") : std::nullopt;
    if (!token || !uid) {
        fail(SinaRequest::errorWithCode(
            kSinaErrorCodeSDK, platform::Dictionary::of({{kSinaClientErrorCodeKey, kSinaSDKErrorCodeAuthorizeError}})));
        return;
    }
    // The token is wrapped in a Secret before it leaves. If the delegate is gone or is of another
    // type, the success is dropped.
    const platform::ObjectRef holder = delegate_.lock();
    if (auto* d = dynamic_cast<SinaAuthorizeDelegate*>(holder.get()))
        d->authorizeDidSucceedWithAccessToken(*this, platform::Secret(*token), *uid, result["expires_in"].intValue());
}

void SinaAuthorize::requestDidFailWithError(SinaRequest&, const platform::ErrorRef& error) { fail(error); }

void SinaAuthorize::fail(const platform::ErrorRef& error) {
    const std::shared_ptr<SinaAuthorize> keep = selfAs<SinaAuthorize>();
    const platform::ObjectRef holder = delegate_.lock();
    // Every failure path ends here, and like success it reaches only a live SinaAuthorizeDelegate.
    if (auto* d = dynamic_cast<SinaAuthorizeDelegate*>(holder.get())) d->authorizeDidFailWithError(*this, error);
}

}  // namespace sns::clients::sina
