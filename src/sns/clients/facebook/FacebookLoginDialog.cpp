/*
 * Runs the login page in a dialog and turns the redirect it ends on into one report to the login
 * delegate. create attaches a watcher and adds its "state" value to the page parameters.
 * webViewShouldStartLoadWithRequest passes each callback address to that watcher and branches on
 * the outcome. A grant reaches fbDialogLogin. Cancels, load failures and all other outcomes go
 * through notLogin to fbDialogNotLogin, with true only for a plain cancel. The delegate is held
 * weakly, so every report first locks it and is dropped if the delegate is gone.
 */
#include "src/sns/clients/facebook/FacebookLoginDialog.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWebView.h"
#include "src/sns/clients/facebook/FacebookRequest.h"

namespace sns::clients::facebook {

using services::ImplicitGrant;

namespace {}  // namespace

std::shared_ptr<FacebookLoginDialog> FacebookLoginDialog::create(
    std::string loginURL, const platform::DictRef& loginParams,
    const std::shared_ptr<FacebookLoginDialogDelegate>& loginDelegate) {
    auto dialog = platform::ui::UIView::make<FacebookLoginDialog>();
    // The watcher is set up before the parameters are built because its state() supplies the
    // "state" value added below.
    dialog->watcher_.emplace(kFacebookRedirectURL, services::ImplicitGrantWatcher::StateUse::Checked,
                             kFacebookCancelURL);
    // A null parameter dictionary starts an empty one. Otherwise "state" is set on mutableCopy's
    // result rather than on loginParams.
    platform::DictRef params = loginParams ? loginParams->mutableCopy() : platform::Dictionary::make();
    params->set("state", dialog->watcher_->state());
    dialog->configure(std::move(loginURL), params, nullptr);
    dialog->loginDelegate_ = loginDelegate;
    return dialog;
}

bool FacebookLoginDialog::webViewShouldStartLoadWithRequest(platform::ui::UIWebView& webView,
                                                            const platform::ui::WebRequest& request,
                                                            platform::ui::UIWebViewNavigationType type) {
    // Only watcher callbacks are decided here; every other address keeps the base dialog's
    // handling. Returning false at the end means a callback address is never loaded.
    if (!watcher_->isCallback(request.url))
        return FacebookDialog::webViewShouldStartLoadWithRequest(webView, request, type);
    // Holds a strong reference for the rest of the call, so the dialog outlives a dismissal or
    // delegate call that drops its other owners.
    const auto keep = selfAs<FacebookLoginDialog>();
    const ImplicitGrant grant = watcher_->offer(request.url);
    // Checked before the plain Cancelled branch: a cancel that carries an error code becomes a
    // failure in the Facebook domain with that code and the page's "error_msg". A cancel without a
    // code goes on to dialogDidCancel.
    if (grant.outcome == ImplicitGrant::Outcome::Cancelled && grant.errorCode) {
        failWithError(
            platform::Error::make(kFacebookErrorDomain, static_cast<long>(*grant.errorCode),
                                  platform::Dictionary::of({{"error_msg", grant.parameters->get("error_msg")}})));
    } else if (grant.outcome == ImplicitGrant::Outcome::Granted) {
        // The delegate receives the token and expiry before the dialog is dismissed.
        if (auto delegate = loginDelegate_.lock()) delegate->fbDialogLogin(grant.accessToken, grant.expiresAt);
        dismissWithSuccess(true, true);
    } else if (grant.outcome == ImplicitGrant::Outcome::Cancelled) {
        dialogDidCancel(request.url);
    } else {
        // Every remaining outcome dismisses without success and reports a non-cancelled failure.
        // Only Unverified, a state mismatch, is logged.
        if (grant.outcome == ImplicitGrant::Outcome::Unverified) platform::log("Facebook login: state does not match");
        dismissWithSuccess(false, true);
        notLogin(false);
    }
    return false;
}

// Every answer on the redirect address goes through the watcher; a success reaching here came
// some other way and grants nothing.
void FacebookLoginDialog::dialogDidSucceed(const std::string& url) { dialogDidCancel(url); }

// Dismisses without success, then reports cancelled=true.
void FacebookLoginDialog::dialogDidCancel(const std::string&) {
    const auto keep = selfAs<FacebookLoginDialog>();
    dismissWithSuccess(false, true);
    notLogin(true);
}

// A load error is ignored when the base ignores it, or when it is a URL load cancellation.
bool FacebookLoginDialog::ignoresLoadError(const platform::ErrorRef& error) const {
    return FacebookDialog::ignoresLoadError(error) ||
           (error->domain() == platform::kURLErrorDomain && error->code() == platform::ui::kURLErrorCancelled);
}

// The base handles the error first, then the delegate hears a non-cancelled failed login.
void FacebookLoginDialog::failWithError(const platform::ErrorRef& error) {
    const auto keep = selfAs<FacebookLoginDialog>();
    FacebookDialog::failWithError(error);
    notLogin(false);
}

void FacebookLoginDialog::notLogin(bool cancelled) {
    if (auto delegate = loginDelegate_.lock()) delegate->fbDialogNotLogin(cancelled);
}

}  // namespace sns::clients::facebook
