/*
 * Wires a web view, history buttons and a two-line title into the navigation item when the view
 * loads, then loads curUrl. The controller is the web view's delegate: each navigation first
 * passes allowsNavigationTo, and the start, finish and failure callbacks move curUrl, refresh the
 * buttons through freshUI and reread the page title. curUrl falls back to url_ until a load
 * starts, and setCurUrl keeps the address label in step.
 */
#include "src/common/ext/BrowserController.h"

#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/utils/Functions.h"

namespace common::ext {

using namespace platform::ui;

namespace {

constexpr double kBrowserTitleSideRoom = 160;
constexpr double kBrowserUrlLineHeight = 14;

// Builds centred one-line labels, truncated at the tail, that widen with the title view.
std::shared_ptr<UILabel> browserLabel(const CGRect& frame, const UIFontRef& font, const UIColorRef& color) {
    auto label = createLabel(frame, font, nullptr, color, nullptr, CGSizeZero, NSTextAlignmentCenter, 1,
                             NSLineBreakByTruncatingTail);
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    return label;
}

}  // namespace

std::shared_ptr<BrowserController> BrowserController::create(const std::optional<platform::net::Url>& url) {
    auto browser = make<BrowserController>();
    browser->setUrl(url);
    return browser;
}

std::shared_ptr<BrowserController> BrowserController::createWithUrlString(std::string_view text) {
    return create(platform::net::Url::parse(text));
}

std::shared_ptr<BrowserController> BrowserController::open(const platform::Value& address,
                                                           const std::shared_ptr<UIViewController>& controller) {
    // A value that is not text presents nothing. Text that does not parse gives an empty URL,
    // which the other open also turns into null.
    if (!address.isString()) return nullptr;
    return open(platform::net::Url::parse(address.str()), controller);
}

std::shared_ptr<BrowserController> BrowserController::open(const std::optional<platform::net::Url>& url,
                                                           const std::shared_ptr<UIViewController>& controller) {
    if (!url || !controller) return nullptr;
    auto browser = create(url);
    // The browser is wrapped in a navigation controller so its navigation item, carrying the
    // buttons and the title view, has a bar to show on.
    controller->presentViewController(XUINavigationController::create(browser), true);
    return browser;
}

BrowserController::~BrowserController() {
    if (!webView_) return;
    // The delegate is cleared before stopping, so nothing stopLoading reports reaches a controller
    // that is being destroyed.
    webView_->setDelegate(nullptr);
    webView_->stopLoading();
}

bool BrowserController::allowsNavigationTo(std::string_view address) { return common::utils::isHttpUrl(address); }

// ---- screen ----

void BrowserController::viewDidLoad() {
    XUIViewController::viewDidLoad();
    // The web view, buttons and labels are made before the curUrl() call below. That call's first
    // run goes through setCurUrl, which fills the address label and lets freshUI set the buttons.
    makeWebView();
    makeButtons();
    makeTitleView();
    const std::optional<platform::net::Url>& first = curUrl();
    // With no URL at all, an empty address is requested.
    webView_->loadRequest(WebRequest{first ? first->absoluteString() : std::string()});
}

void BrowserController::makeWebView() {
    webView_ = UIWebView::create(view()->bounds());
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    webView_->setDelegate(shared_from_this());
    view()->addSubview(webView_);
}

void BrowserController::makeButtons() {
    const auto self = selfAs<BrowserController>();
    // The typed member pointer picks the no-argument goBack, since the using-declaration also
    // brings in the screen's own goBack overload.
    void (BrowserController::*historyBack)() = &BrowserController::goBack;
    backBtn_ = createImageBarButtonItem("backward", TargetAction(self, historyBack));
    forwardBtn_ = createImageBarButtonItem("forward", TargetAction(self, &BrowserController::goForward));
    const std::shared_ptr<UINavigationItem> item = navigationItem();
    item->setLeftBarButtonItems(
        {backBtn_, UIBarButtonItem::createWithSystemItem(UIBarButtonSystemItemFixedSpace), forwardBtn_});
    item->setRightBarButtonItem(
        createBarButtonItem(NSLocalizedString("Done"), TargetAction(self, &BrowserController::quit)));
}

void BrowserController::makeTitleView() {
    const std::shared_ptr<UINavigationController> navigation = navigationController();
    // Without a navigation controller, a 320 by 44 bar is assumed.
    const CGRect bar = navigation ? navigation->navigationBar()->bounds() : CGRectMake(0, 0, 320, 44);
    // This leaves 160 points for the bar buttons. On a 320-wide bar the title is 160 wide, the
    // address line sits at y 2 and is 14 high, and the page title starts at y 16 and is 44 − 5 −
    // 16 = 23 high.
    auto title = UIView::create(CGRectMake(0, 0, bar.size.width - kBrowserTitleSideRoom, bar.size.height));
    title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    const CGSize size = title->bounds().size;
    urlLabel_ = browserLabel(CGRectMake(0, 2, size.width, kBrowserUrlLineHeight), UIFont::systemFontOfSize(12),
                             UIColor::colorWithWhite(0.9, 1));
    const double titleTop = 2 + kBrowserUrlLineHeight;
    titleLabel_ = browserLabel(CGRectMake(0, titleTop, size.width, size.height - 5 - titleTop),
                               UIFont::boldSystemFontOfSize(14), UIColor::whiteColor());
    title->addSubview(urlLabel_);
    title->addSubview(titleLabel_);
    navigationItem()->setTitleView(title);
    // The address is filled only if curUrl_ is already set; otherwise the first curUrl() call
    // fills it through setCurUrl.
    if (curUrl_) urlLabel_->setText(curUrl_->absoluteString());
}

// ---- state ----

const std::optional<platform::net::Url>& BrowserController::curUrl() {
    // Copies url_ on the first call, and again on any call while curUrl_ is still empty, for
    // example when url_ is empty too.
    if (!curUrl_) setCurUrl(url_);
    return curUrl_;
}

void BrowserController::setCurUrl(const std::optional<platform::net::Url>& url) {
    curUrl_ = url;
    if (urlLabel_) urlLabel_->setText(url ? url->absoluteString() : std::string());
    freshUI();
}

void BrowserController::goBack() {
    if (webView_ && webView_->canGoBack()) webView_->goBack();
}

void BrowserController::goForward() {
    if (webView_ && webView_->canGoForward()) webView_->goForward();
}

void BrowserController::freshUI() {
    if (!webView_) return;
    if (backBtn_) backBtn_->setEnabled(webView_->canGoBack());
    if (forwardBtn_) forwardBtn_->setEnabled(webView_->canGoForward());
}

void BrowserController::syncPageTitle() {
    if (!webView_ || !titleLabel_) return;
    const std::string title = webView_->stringByEvaluatingJavaScriptFromString("document.title");
    titleLabel_->setText(title.empty() ? NSLocalizedString("Loading...") : title);
}

void BrowserController::quit() { dismissViewControllerAnimated(true); }

// ---- web view ----

bool BrowserController::webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& request,
                                                          UIWebViewNavigationType) {
    if (allowsNavigationTo(request.url)) return true;
    platform::logf("refused url:%@", request.url);
    return false;
}

void BrowserController::webViewDidStartLoad(UIWebView& webView) {
    platform::logf("load url:%@", webView.request().url);
    // The address of the request being loaded becomes curUrl; an address that does not parse
    // leaves the label blank.
    setCurUrl(platform::net::Url::parse(webView.request().url));
    freshUI();
    syncPageTitle();
}

void BrowserController::webViewDidFinishLoad(UIWebView&) {
    platform::log("webViewDidFinishLoad");
    freshUI();
    syncPageTitle();
}

// On failure only the title is refreshed; the buttons keep the state set by the last start.
void BrowserController::webViewDidFailLoadWithError(UIWebView&, const platform::ErrorRef&) { syncPageTitle(); }

}  // namespace common::ext
