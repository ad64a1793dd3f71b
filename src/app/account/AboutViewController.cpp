/*
 * Shows the backend's about page in a web view that fills the screen. viewDidLoad builds the view,
 * shows "Loading..." and starts one download; the download's request is stored under a key so that
 * its completion can read the HTTP status. A success status passes the bytes to pageLoaded; any
 * other status, or a load error, goes to pageFailed.
 */
#include "src/app/account/AboutViewController.h"

#include "platform/foundation/Format.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIWebView.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/Endpoints.h"
#include "src/common/ext/UIWebViewAdditions.h"
#include "src/common/http/HttpRequest.h"

namespace app::account {

using namespace platform::ui;

namespace {

constexpr const char* kAboutRequestKey = "about";

}  // namespace

std::shared_ptr<AboutViewController> AboutViewController::create() { return make<AboutViewController>(); }

// Used both as the download address and as the base address of the loaded page.
std::string AboutViewController::aboutAddress() { return core::endpoints::about(); }

// The "Loading..." message stays until pageLoaded fades it out or pageFailed replaces it.
void AboutViewController::viewDidLoad() {
    AppBaseViewController::viewDidLoad();
    addHomeButton();
    webView_ = UIWebView::create(frame());
    webView_->setBackgroundColor(UIColor::colorWithWhite(0.98, 1));
    webView_->scrollView()->setBackgroundColor(UIColor::colorWithWhite(0.98, 1));
    view()->addSubview(webView_);
    setTitle(NSLocalizedString("About"));
    common::ext::removeShadow(*webView_);
    showMessage(NSLocalizedString("Loading..."));
    loadAbout();
}

void AboutViewController::loadAbout() {
    // Both callbacks hold the screen weakly, so a screen closed before the reply is not kept
    // alive, and a late reply does nothing.
    std::weak_ptr<AboutViewController> weak = selfAs<AboutViewController>();
    setRequest(core::AsyncLoader::loadData(
                   aboutAddress(), nullptr, true,
                   [weak](const std::optional<std::string>& bytes) {
                       auto self = weak.lock();
                       if (!self) return;
                       // The request is found by the key passed to setRequest. Without it the
                       // status is 0, which is not a success, so the page fails.
                       auto request = self->requestForKey(kAboutRequestKey);
                       const int status = request ? request->responseStatusCode() : 0;
                       // A server error page is not the about page.
                       if (!core::BackendReply::isHttpSuccessStatus(status)) {
                           self->pageFailed();
                           return;
                       }
                       self->pageLoaded(bytes.value_or(std::string()));
                   },
                   [weak](const platform::ErrorRef&) {
                       if (auto self = weak.lock()) self->pageFailed();
                   }),
               kAboutRequestKey);
}

void AboutViewController::pageLoaded(const std::string& bytes) {
    fadeOut();
    // Loading with aboutAddress as the base lets the page's relative links resolve against the
    // backend.
    webView_->loadData(bytes, "text/html", "utf-8", aboutAddress());
}

void AboutViewController::pageFailed() {
    // Loading an empty string clears any earlier page before the error message shows.
    webView_->loadHTMLString("", "");
    showMessageAndFadeOut(NSLocalizedString("Loaded error!"));
}

}  // namespace app::account
