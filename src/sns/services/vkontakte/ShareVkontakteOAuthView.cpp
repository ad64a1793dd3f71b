/*
 * Runs the implicit-grant login in a web view. viewDidLoad loads the authorize page with the
 * watcher's state, and webViewShouldStartLoadWithRequest catches the redirect to the blank page.
 * takeRedirect then hands the checked grant to the sharer. The screen holds the sharer until
 * close, which drops it and hides the current screen at most once.
 */
#include "src/sns/services/vkontakte/ShareVkontakteOAuthView.h"

#include "platform/foundation/Log.h"
#include "src/sns/services/vkontakte/ShareVkontakte.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"

namespace sns::services::vkontakte {

using namespace platform::ui;

namespace {}  // namespace

std::shared_ptr<ShareVkontakteOAuthView> ShareVkontakteOAuthView::create(std::string appID,
                                                                         std::shared_ptr<ShareVkontakte> delegate) {
    auto screen = UIViewController::make<ShareVkontakteOAuthView>();
    screen->appID_ = std::move(appID);
    // This is a strong reference, so the sharer stays alive while its login screen is open.
    screen->delegate_ = std::move(delegate);
    return screen;
}

void ShareVkontakteOAuthView::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Guards against building a second web view if the view loads again.
    if (vkWebView_) return;
    vkWebView_ = UIWebView::create(view()->bounds());
    vkWebView_->setDelegate(selfAs<ShareVkontakteOAuthView>());
    vkWebView_->setScalesPageToFit(true);
    vkWebView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(vkWebView_);
    // Without an app id there is no page to load, so the screen closes with the web view left
    // empty.
    if (appID_.empty()) {
        close();
        return;
    }
    watcher_.emplace(ShareVkontakte::blankPage(), ImplicitGrantWatcher::StateUse::Checked);
    vkWebView_->loadRequest(ShareVkontakte::authorizePage(appID_, watcher_->state()));
}

void ShareVkontakteOAuthView::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    if (!vkWebView_) return;
    vkWebView_->stopLoading();
    // Dropping the delegate keeps late callbacks from reaching a screen that is gone.
    vkWebView_->setDelegate(nullptr);
}

bool ShareVkontakteOAuthView::webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& request,
                                                                UIWebViewNavigationType) {
    if (!watcher_ || !watcher_->isCallback(request.url)) return true;
    takeRedirect(request.url);
    // Refusing the load keeps the blank page from loading.
    return false;
}

void ShareVkontakteOAuthView::takeRedirect(const std::string& address) {
    // close hides this screen and may release it, so a local reference keeps it alive to the end
    // of the method.
    const auto keep = selfAs<ShareVkontakteOAuthView>();
    const ImplicitGrant grant = watcher_->offer(address);
    // Copied before close, because close resets delegate_.
    const std::shared_ptr<ShareVkontakte> sharer = delegate_;
    switch (grant.outcome) {
        case ImplicitGrant::Outcome::Granted:
            if (sharer && sharer->storeGrant(grant)) {
                // The screen is closed before authComplete, so the share that follows starts with
                // the login screen gone.
                close();
                sharer->authComplete();
                return;
            }
            close();
            if (sharer) sharer->authDidFinish(false);
            return;
        case ImplicitGrant::Outcome::Unverified:
            platform::log("Vkontakte login redirect refused: state or values do not match");
            close();
            if (sharer) sharer->authDidFinish(false);
            return;
        default:
            // A denial closes quietly; another error is logged by its name alone.
            if (grant.parameters && grant.parameters->get("error").isString() &&
                grant.parameters->get("error").str() != "access_denied")
                platform::logf("Vkontakte login error: %@", grant.parameters->get("error").str());
            close();
            return;
    }
}

void ShareVkontakteOAuthView::webViewDidFailLoadWithError(UIWebView&, const platform::ErrorRef& error) {
    // Cancellations and interrupted frame loads are ignored, including the one a refused load can
    // cause.
    if (!error || error->code() == platform::ui::kURLErrorCancelled ||
        error->code() == platform::ui::kWebKitErrorFrameLoadInterrupted)
        return;
    platform::logf("Vkontakte login page failed: %@ %@", error->domain(), platform::Value(error->code()));
    close();
}

void ShareVkontakteOAuthView::close() {
    if (closed_) return;
    closed_ = true;
    delegate_.reset();
    sharing::ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
}

}  // namespace sns::services::vkontakte
