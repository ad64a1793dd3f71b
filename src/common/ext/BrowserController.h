#pragma once
// BrowserController: the in-app browser: a web view over the whole screen, back and forward
// buttons that follow the history, "Done" to close, and a two-line title: the current address
// above the page title ("Loading..." while the page has none).
//
// Only http and https pages load: any other scheme (tel:, javascript:, the application's own
// schemes) is refused and logged. The browser stops loading when it goes away.
// Screens open outside links with `open`, which presents it in a navigation controller.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/network/Url.h"
#include "platform/ui/UIWebView.h"
#include "src/common/ext/XUIViewController.h"

namespace platform::ui {
class UIBarButtonItem;
class UILabel;
}  // namespace platform::ui

namespace common::ext {

class BrowserController : public XUIViewController, public platform::ui::UIWebViewDelegate {
public:
    // Presents a browser on the address, modally and animated, from the screen. An address
    // that is not text, or text that is no URL, presents nothing (answers null).
    static std::shared_ptr<BrowserController> open(const platform::Value& address,
                                                   const std::shared_ptr<platform::ui::UIViewController>& controller);
    static std::shared_ptr<BrowserController> open(const std::optional<platform::net::Url>& url,
                                                   const std::shared_ptr<platform::ui::UIViewController>& controller);
    // initWithURL: / initWithUrlString: (text that is no URL leaves `url` empty).
    static std::shared_ptr<BrowserController> create(const std::optional<platform::net::Url>& url);
    static std::shared_ptr<BrowserController> createWithUrlString(std::string_view text);
    ~BrowserController() override;

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::UIInterfaceOrientation) const override { return true; }

    // Whether the browser opens the address: http and https only (any case).
    static bool allowsNavigationTo(std::string_view address);

    const std::optional<platform::net::Url>& url() const noexcept { return url_; }
    void setUrl(const std::optional<platform::net::Url>& url) { url_ = url; }
    // `url` until a page starts loading.
    const std::optional<platform::net::Url>& curUrl();
    void setCurUrl(const std::optional<platform::net::Url>& url);

    // Back in the page history; the screen's own goBack(sender) still dismisses it.
    using XUIViewController::goBack;
    void goBack();
    void goForward();
    // Enables each history button exactly when the web view can go that way.
    void freshUI();
    // The page's "document.title", or "Loading..." while it is empty.
    void syncPageTitle();
    // Dismisses the browser, animated.
    void quit();

    bool webViewShouldStartLoadWithRequest(platform::ui::UIWebView& webView, const platform::ui::WebRequest& request,
                                           platform::ui::UIWebViewNavigationType type) override;
    void webViewDidStartLoad(platform::ui::UIWebView& webView) override;
    void webViewDidFinishLoad(platform::ui::UIWebView& webView) override;
    void webViewDidFailLoadWithError(platform::ui::UIWebView& webView, const platform::ErrorRef& error) override;

    const std::shared_ptr<platform::ui::UIWebView>& webView() const noexcept { return webView_; }
    const std::shared_ptr<platform::ui::UIBarButtonItem>& backBtn() const noexcept { return backBtn_; }
    const std::shared_ptr<platform::ui::UIBarButtonItem>& forwardBtn() const noexcept { return forwardBtn_; }
    const std::shared_ptr<platform::ui::UILabel>& urlLabel() const noexcept { return urlLabel_; }
    const std::shared_ptr<platform::ui::UILabel>& titleLabel() const noexcept { return titleLabel_; }

    std::string className() const override { return "BrowserController"; }

private:
    void makeWebView();
    void makeButtons();
    void makeTitleView();
    std::optional<platform::net::Url> url_;
    std::optional<platform::net::Url> curUrl_;
    std::shared_ptr<platform::ui::UIWebView> webView_;
    std::shared_ptr<platform::ui::UIBarButtonItem> backBtn_;
    std::shared_ptr<platform::ui::UIBarButtonItem> forwardBtn_;
    std::shared_ptr<platform::ui::UILabel> urlLabel_;
    std::shared_ptr<platform::ui::UILabel> titleLabel_;
};

}  // namespace common::ext
