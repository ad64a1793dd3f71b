#pragma once
// UIWebView: pages from a scripted page table or from the network, drawn by an HTML engine.
// Pages come from a process-wide page table that tests (and tools) fill: each address answers
// a title and HTML, a failure, or a redirect. Local files (file://), "data:" addresses and
// HTML strings or data load as such; "about:blank" is an empty page. Any other address goes
// to the loader registered for its scheme (WebResourceLoader.h: the HTTP client registers
// itself for http and https); without one, an http(s) address fails as an unknown host and
// any other scheme as an unsupported URL. A page larger than the page limit (8 MB unless set)
// fails with NSURLErrorDataLengthExceedsMaximum (-1103), one whose style sheets nest tables
// too deep to lay out with NSURLErrorCannotParseResponse (-1017).
//
// A load (loadRequest, loadHTMLString, loadData, a link tap, a form submission, back, forward,
// reload) asks the delegate's shouldStart first (a refusal ends it there), then sends didStart
// and, on a later turn of the run loop, didFinish or didFail. The loader gets the request as
// it stands (a form's POST and body included). Every redirect, from the table or over the
// network, is put to shouldStart too (type Other) before it is followed: refusing it fails
// the load with "Frame load interrupted" (WebKitErrorDomain 102), as the platform does, and
// the hop is never fetched; a hop to a scheme the loader does not serve goes on through the
// page table and the other loaders (or fails as unsupported) once allowed. The page takes the
// final address, fragment kept. A new load or stopLoading interrupts a pending
// one, which fails with NSURLErrorCancelled (-999). An address that differs from the current
// one only by its fragment is a same-page jump: shouldStart is asked, no load follows.
//
// A page that finished is laid out for the view's width and drawn (WebPageRenderer.h) by a
// document view inside the scroll view, whose content size is the page's size; it is laid
// out before didFinish is sent. A tap on a drawn link asks shouldStart with the link's
// absolute address and type LinkClicked, and loads it when allowed.
//
// As on the platform, the scroll view also holds two edge shadows: image views along its top
// and bottom (without a picture here, so they draw nothing), which a screen may hide.
//
// History keeps the pages that finished loading; back and forward load them again. Script
// evaluation answers "document.title", the location's href and
// "document.getElementById('id').innerHTML" (from the parsed page) itself, anything else
// through a test hook: the page's own scripts never run.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/ui/UIView.h"
#include "platform/ui/WebResourceLoader.h"

namespace platform::ui {

// The failures of a load that a delegate tells apart from real ones: a load the view cancelled
// itself for a newer one (NSURLErrorDomain), and a load ended by a redirect the delegate refused.
inline constexpr long kURLErrorCancelled = -999;
inline constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
inline constexpr long kWebKitErrorFrameLoadInterrupted = 102;

class UIScrollView;
class UIWebView;
class WebPageRenderer;

enum UIWebViewNavigationType : int {
    UIWebViewNavigationTypeLinkClicked = 0,
    UIWebViewNavigationTypeFormSubmitted = 1,
    UIWebViewNavigationTypeBackForward = 2,
    UIWebViewNavigationTypeReload = 3,
    UIWebViewNavigationTypeFormResubmitted = 4,
    UIWebViewNavigationTypeOther = 5,
};

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest&, UIWebViewNavigationType) {
        return true;
    }
    virtual void webViewDidStartLoad(UIWebView&) {}
    virtual void webViewDidFinishLoad(UIWebView&) {}
    virtual void webViewDidFailLoadWithError(UIWebView&, const ErrorRef&) {}
};

// One entry of the page table.
struct WebPage {
    std::string title;
    std::string html;
    ErrorRef error;          // set: loading the address fails with it
    std::string redirectTo;  // set: the address redirects there
};

class UIWebView : public UIView {
public:
    static std::shared_ptr<UIWebView> create(const CGRect& frame = CGRectZero) { return make<UIWebView>(frame); }
    void initWithFrame(const CGRect& frame) override;
    ~UIWebView() override;

    // ---- the page table (process-wide; tests fill and clear it) ----
    static void setPage(const std::string& url, WebPage page);
    static void removePage(const std::string& url);
    static void clearPagesForTesting();
    // Answers scripts other than the built-in ones; null: they answer "".
    using ScriptHandler = std::function<std::string(UIWebView&, const std::string& script)>;
    static void setScriptHandler(ScriptHandler handler);

    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& d) { delegate_ = d; }

    void loadRequest(const WebRequest& request);
    void loadRequest(const std::string& url) { loadRequest(WebRequest{url}); }
    // The base URL names the page (empty: "about:blank").
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    // Bytes in a text encoding (an IANA name; empty or unknown: UTF-8), converted to text.
    // "text/plain" shows as preformatted text; anything else is read as HTML.
    void loadData(const std::string& data, const std::string& MIMEType, const std::string& textEncodingName,
                  const std::string& baseURL);

    // The largest page accepted, in bytes (process-wide; pictures have the same limit).
    static size_t maximumPageBytes();
    static void setMaximumPageBytes(size_t bytes);
    static constexpr size_t kDefaultMaximumPageBytes = size_t{8} << 20;
    void reload();
    void stopLoading();
    bool canGoBack() const { return index_ > 0; }
    bool canGoForward() const { return index_ + 1 < static_cast<long>(history_.size()); }
    void goBack();
    void goForward();
    bool isLoading() const noexcept { return pending_ != 0; }

    // The request of the page loading or shown (empty url before any load).
    const WebRequest& request() const noexcept { return request_; }
    // The page shown now.
    const std::string& pageURL() const noexcept { return pageURL_; }
    const std::string& pageTitle() const noexcept { return pageTitle_; }
    const std::string& pageHTML() const noexcept { return pageHTML_; }
    // The addresses in the history, oldest first, and the index of the one shown (-1: none).
    std::vector<std::string> historyURLs() const;
    long historyIndex() const noexcept { return index_; }

    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

    // What a person does in the page (the automation layer uses these): a tap on a link to
    // `url` (resolved against the page's address), a form sent to `url`.
    void tapLink(const std::string& url);
    // A tap on the first link whose text is `text`; false when the page has none.
    bool tapLinkWithText(const std::string& text);
    // Where the first link with the text is drawn, in this view's coordinates (scrolling
    // counted), or nothing when the page has no such link.
    std::optional<CGRect> frameOfLinkWithText(const std::string& text);
    // The laid-out page's size (zero before a page finished).
    CGSize documentSize() const;
    void submitForm(const std::string& url, const std::string& body = {});
    // Text a person selected in the page (empty: nothing selected); a new page clears it.
    void selectText(std::string text) { selectedText_ = std::move(text); }
    const std::string& selectedText() const noexcept { return selectedText_; }
    // copy: puts the selection on the general pasteboard (nothing without a selection).
    void copy();
    // The menu offers "copy:" while text is selected, and runs it.
    bool canPerformAction(const std::string& action, const Object* sender) const override;
    bool performMenuAction(const std::string& action, Object* sender) override;

    bool scalesPageToFit() const noexcept { return scalesPageToFit_; }
    void setScalesPageToFit(bool b) { scalesPageToFit_ = b; }
    unsigned dataDetectorTypes() const noexcept { return dataDetectors_; }
    void setDataDetectorTypes(unsigned t) { dataDetectors_ = t; }
    bool allowsInlineMediaPlayback() const noexcept { return inlineMedia_; }
    void setAllowsInlineMediaPlayback(bool b) { inlineMedia_ = b; }
    const std::shared_ptr<UIScrollView>& scrollView() const noexcept { return scrollView_; }

    // Resolves a link address against a page address.
    static std::string resolveURL(const std::string& base, const std::string& href);

    void layoutSubviews() override;
    void describeAttributes(std::string& out) const override;
    std::string displayedText() const override { return pageTitle_; }
    std::string className() const override { return "UIWebView"; }

    // The document view's side: drawing the page and a tap at a document point.
    void drawDocument(const CGRect& rect);
    void tapDocumentAt(CGPoint point);

private:
    static constexpr CGFloat kWebViewEdgeShadowHeight = 10;
    void addEdgeShadows();
    struct Entry {
        std::string url;
        std::string html;  // for pages loaded from a string
        bool fromString = false;
    };
    // A navigation: shouldStart, didStart, then the outcome on the next turn. `historyTarget`
    // is the history index the page takes when it finishes (-1: a new entry after the current).
    void navigate(const WebRequest& request, UIWebViewNavigationType type, long historyTarget, const std::string* html);
    void resolve(uint64_t token);
    // Follows the address through the page table, "data:", files and the loaders.
    void resolveFrom(uint64_t token, std::string url);
    // Puts a redirect to the delegate (type Other); a refusal fails the load with "Frame load
    // interrupted" (WebKitErrorDomain 102). True when the load goes on to the hop.
    bool offerRedirect(uint64_t token, const WebRequest& next);
    bool followNetworkRedirect(uint64_t token, const WebRequest& hop, const std::shared_ptr<WebResourceLoader>& loader);
    void loadFile(const std::string& url);
    void finish(const std::string& url, const std::string& title, const std::string& html, bool fromString);
    void fail(const ErrorRef& error);
    void cancelPending(bool tell);
    void loadFromNetwork(uint64_t token, const std::string& url);
    void showPage();
    void layoutDocument();
    UIWebViewDelegate* role(std::shared_ptr<Object>& holder) const;
    std::weak_ptr<Object> delegate_;
    WebRequest request_;
    std::string pageURL_;
    std::string pageTitle_;
    std::string pageHTML_;
    std::vector<Entry> history_;
    long index_ = -1;
    // The load in progress.
    uint64_t pending_ = 0;
    uint64_t performId_ = 0;
    long pendingTarget_ = -1;
    bool pendingFromString_ = false;
    std::string pendingHTML_;
    bool scalesPageToFit_ = false;
    unsigned dataDetectors_ = 0;
    bool inlineMedia_ = false;
    std::shared_ptr<UIScrollView> scrollView_;
    std::string selectedText_;
    std::shared_ptr<UIView> documentView_;
    std::shared_ptr<WebPageRenderer> renderer_;
    CGFloat laidOutWidth_ = -1;
};

// The text inside the first <title> element of an HTML text (entities &amp; &lt; &gt; &quot;
// &#39; decoded, white space collapsed), or "".
std::string htmlTitle(const std::string& html);
// The text of an HTML page without its tags, scripts and styles (for drawing and finders).
std::string htmlText(const std::string& html);

}  // namespace platform::ui
