/*
 * Registers the check-in sharer and runs its whole flow. setUp reads the client id and callback
 * address from settings. isAuthorized restores a stored token. promptAuthorization shows the
 * authorise page, whose result arrives in tokenAuthorizeViewDidFinish or
 * tokenAuthorizeCancelledView. For a text item, show opens the venues form; the check-in form's
 * send copies its text into the item and starts the check-in request. That request's finish
 * callback hides the screen and reports success or failure. accessToken_ holds the token once
 * restored or received, and checkInRequest_ holds the running request until it finishes.
 */
#include "src/sns/services/foursquare/ShareFoursquareV2.h"

#include "platform/ui/CLLocationManager.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UITextView.h"
#include "src/sns/connectorkit/ServiceConnection.h"
#include "src/sns/services/foursquare/ShareFoursquareV2CheckInForm.h"
#include "src/sns/services/foursquare/ShareFoursquareV2OAuthView.h"
#include "src/sns/services/foursquare/ShareFoursquareV2VenuesForm.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/SharerTraits.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::foursquare {

using platform::Value;
using sharing::ShareCenter;
using sharing::ShareLocalizedFormat;

namespace {

// The check-in form's text limit, passed on as its maximum length.
constexpr unsigned kFoursquareCheckInLength = 140;

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareFoursquareV2::makeClass() {
    return sharing::DescribedSharerClass<sharing::SharerClass>::create(
        {.name = "ShareFoursquareV2",
         .title = "Foursquare",
         .text = true,
         .offline = false,
         // Location services on, and the application allowed to use them or not asked yet.
         .canShare =
             [] {
                 const platform::ui::CLAuthorizationStatus status =
                     platform::ui::CLLocationManager::authorizationStatus();
                 // Denied or restricted statuses, or location services switched off, hide the
                 // sharer; NotDetermined still counts, so an application never asked is offered
                 // it.
                 return platform::ui::CLLocationManager::locationServicesEnabled() &&
                        (status == platform::ui::kCLAuthorizationStatusAuthorized ||
                         status == platform::ui::kCLAuthorizationStatusNotDetermined);
             },
         // The token, then the authorise page's cookies.
         .logout =
             [](const sharing::SharerClass& self) {
                 // With the stored token removed, the next isAuthorized finds nothing unless a
                 // token is still held in memory.
                 ShareCenter::removeAuthValueForKey(kShareFoursquareV2AccessTokenKey, self.sharerId());
                 // An unparsable web address skips cookie removal; an address without a host
                 // passes an empty host.
                 if (const auto web = platform::net::Url::parse(sharing::settingText("foursquareV2WebURL")))
                     ServiceConnection::deleteCookiesForHost(web->host().value_or(""));
             },
         .make = [] { return platform::ui::UIViewController::make<ShareFoursquareV2>(); }});
}

void ShareFoursquareV2::setUp() {
    Sharer::setUp();
    // An unparsable redirect setting leaves authorizeCallbackURL_ empty, which gives an empty
    // redirect_uri here and an empty callback address to the page's watcher.
    clientId_ = sharing::settingText("foursquareV2ClientId");
    authorizeCallbackURL_ = platform::net::Url::parse(sharing::settingText("foursquareV2RedirectURI"));
}

// ---- authorisation ----

bool ShareFoursquareV2::restoreAccessToken() {
    // A token already in memory skips the credential store, so a token just received counts even
    // before it is read back.
    if (accessToken_) return true;
    accessToken_ = getAuthValueForKey(kShareFoursquareV2AccessTokenKey);
    return accessToken_.has_value();
}

bool ShareFoursquareV2::storeAccessToken() {
    // False when there is no token or the store refuses it; tokenAuthorizeViewDidFinish turns that
    // into a failed login.
    return accessToken_ && ShareCenter::setAuthValue(*accessToken_, kShareFoursquareV2AccessTokenKey, sharerId());
}

std::string ShareFoursquareV2::authorizeAddress() const {
    // response_type=token asks for the token in the callback's fragment, which the authorise page
    // reads; both query values are URL-encoded.
    const std::string callback = authorizeCallbackURL_ ? authorizeCallbackURL_->absoluteString() : std::string();
    return sharing::settingText("foursquareV2WebURL") +
           "/oauth2/authenticate?client_id=" + sharing::oauth::URLEncodedString(clientId_) +
           "&response_type=token&redirect_uri=" + sharing::oauth::URLEncodedString(callback);
}

void ShareFoursquareV2::promptAuthorization() {
    // The page holds this sharer as its delegate until it reports one outcome back.
    ShareCenter::currentHelper()->showViewController(
        ShareFoursquareV2OAuthView::create(authorizeAddress(), selfAs<ShareFoursquareV2>()));
}

void ShareFoursquareV2::tokenAuthorizeViewDidFinish(ShareFoursquareV2OAuthView&, bool success,
                                                    const platform::Secret& accessToken,
                                                    const platform::ErrorRef& error) {
    // The page is hidden first, on success and failure alike.
    ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
    if (success) {
        accessToken_ = accessToken;
        // A token that cannot be kept is no login.
        success = storeAccessToken();
    }
    if (success) {
        // Resumes the share that needed the login; on failure the alert uses the error's
        // description, or the generic message when the page gave no error, as for a callback
        // without a token.
        tryPendingAction();
    } else {
        platform::ui::UIAlertView::create(
            ShareLocalizedFormat("Access Error"),
            error ? error->localizedDescription() : ShareLocalizedFormat("There was an error while sharing"), nullptr,
            ShareLocalizedFormat("Close"))
            ->show();
    }
    // Reported after the pending action or the alert, with a success that includes whether the
    // token could be stored.
    authDidFinish(success);
}

void ShareFoursquareV2::tokenAuthorizeCancelledView(ShareFoursquareV2OAuthView&) {
    ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
    // Cancelling shows no alert and reports the login as not finished.
    authDidFinish(false);
}

// ---- the check-in ----

void ShareFoursquareV2::show() {
    // A missing item or a non-text item shows nothing.
    if (item() && item()->shareType() == sharing::ShareTypeText) showFoursquareV2VenuesForm();
}

void ShareFoursquareV2::showFoursquareV2VenuesForm() {
    presentScreen(ShareFoursquareV2VenuesForm::create(selfAs<ShareFoursquareV2>()));
}

void ShareFoursquareV2::showFoursquareV2CheckInForm() {
    // The form's delegate is this sharer, so its Check In comes back through sendForm.
    auto form = ShareFoursquareV2CheckInForm::create(shared_from_this());
    form->setText(item()->text());
    form->setMaxTextLength(kFoursquareCheckInLength);
    // Over the venue list already shown: only the bar and the push.
    tintBar();
    pushViewController(form, true);
}

void ShareFoursquareV2::sendForm(sharing::ShareFormControllerLargeTextField& form) {
    // The edited text replaces the item's text before startCheckInRequest reads item()->text().
    item()->setText(form.textView()->text());
    startCheckInRequest();
}

void ShareFoursquareV2::startCheckInRequest() {
    sendDidStart();
    // Location and venue are whatever the venues form set through setLocation and setVenue; a
    // missing token is sent as an empty Secret.
    checkInRequest_ = ShareFoursquareV2Request::requestCheckin(
        location_, venue_, item()->text(), shared_from_this(),
        ShareFoursquareV2Request::FinishSelector::of(&ShareFoursquareV2::finishCheckInRequest),
        accessToken_.value_or(platform::Secret()), true);
}

void ShareFoursquareV2::finishCheckInRequest(ShareFoursquareV2Request& request) {
    ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
    // A failure passes the request's error and its relogin flag, so a login rejected by the
    // service can ask for a new one.
    if (request.success()) sendDidFinish();
    else sendDidFailWithError(request.foursquareError(), request.foursquareRelogin());
    // Released only after the outcome is reported, so the request stays alive through its own
    // callback.
    checkInRequest_.reset();
}

}  // namespace sns::services::foursquare
