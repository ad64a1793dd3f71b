/*
 * Loads pages into a scroll view and keeps back/forward history. navigate lets the delegate veto,
 * treats a fragment-only change as a history step with no load, and otherwise cancels any pending
 * load, takes a fresh token, reports didStartLoad and schedules resolve for the next run-loop
 * turn. resolve and resolveFrom pick a source in turn: an HTML string, the shared page table
 * (which may hold errors or redirects), a data URL, a network loader, a file, or an error. finish
 * hands the HTML to the renderer, updates history and tells the delegate, while fail only clears
 * the pending load. Every asynchronous step checks that pending_ still equals its token, so a
 * superseded load never finishes or fails.
 */
#include "platform/ui/UIWebView.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Utf.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/DeepStack.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIPasteboard.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/WebPageRenderer.h"
#include "platform/ui/WebPageText.h"
#include "platform/ui/WebResourceLoader.h"
#include "platform/ui/WebURL.h"

namespace platform::ui {

namespace {

// resolveFrom follows at most this many page-table redirects. Hops 0 to 9 follow one each; a
// redirect met at hop 10 fails with too many redirects.
constexpr int kMaxRedirects = 10;
constexpr long kURLErrorCannotFindHost = -1003;
constexpr long kURLErrorHTTPTooManyRedirects = -1007;
constexpr long kURLErrorCannotParseResponse = -1017;
constexpr long kURLErrorFileDoesNotExist = -1100;

// Process-wide state shared by every web view: pages registered by exact URL, and the script
// handler that stringByEvaluatingJavaScriptFromString falls back to. The one mutex guards both.
struct PageTable {
    platform::Mutex mutex;
    std::map<std::string, WebPage> pages GUARDED_BY(mutex);
    UIWebView::ScriptHandler script GUARDED_BY(mutex);
};
// A function-local static, so the table is built on first use.
PageTable& table() {
    static PageTable t;
    return t;
}

// The first token is 1, so a token is never 0, which pending_ uses to mean that no load is
// pending.
uint64_t nextToken() {
    static uint64_t n = 0;
    return ++n;
}

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

using web_url::schemeOf;
using web_url::withoutFragment;

// One page-size limit for all web views. finish checks it, and it is handed to network loaders and
// the renderer.
std::atomic<size_t> gMaximumPageBytes{UIWebView::kDefaultMaximumPageBytes};

// The web view's page inside its scroll view: draws the laid-out page and takes taps on it.
class WebDocumentView : public UIView {
public:
    // A weak reference: the web view owns this view through its scroll view, so a strong one would
    // keep both alive.
    void setWebView(const std::shared_ptr<UIWebView>& webView) { webView_ = webView; }
    void drawRect(const CGRect& rect) override {
        if (auto web = webView_.lock()) web->drawDocument(rect);
    }
    // Only the first touch counts. Its point is taken in this view's coordinates, which are the
    // coordinates of the laid-out page.
    void touchesEnded(const UITouchSet& touches, UIEvent*) override {
        auto web = webView_.lock();
        if (!web || touches.empty()) return;
        web->tapDocumentAt(touches.front()->locationInView(this));
    }
    void touchesBegan(const UITouchSet&, UIEvent*) override {}
    std::string className() const override { return "WebDocumentView"; }

private:
    std::weak_ptr<UIWebView> webView_;
};

// Shows plain text as HTML: it escapes &, < and >, and keeps line breaks with a wrapping pre
// block. For example, "a<b" gives the pre tag, then "a&lt;b", then "</pre>".
std::string escapedPlainText(const std::string& text) {
    std::string out = "<pre style=\"white-space: pre-wrap\">";
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out + "</pre>";
}

// Returns an empty string when s holds only whitespace. For example, "  hi \n" gives "hi".
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Decodes only the seven listed entities and copies any other & sequence unchanged. It makes one
// pass, so "&amp;lt;" becomes "&lt;", not "<".
std::string decodeEntities(const std::string& s) {
    static const std::pair<const char*, const char*> entities[] = {{"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
                                                                   {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"},
                                                                   {"&nbsp;", " "}};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool done = false;
        if (s[i] == '&')
            for (auto& [from, to] : entities) {
                size_t n = std::char_traits<char>::length(from);
                if (s.compare(i, n, from) == 0) {
                    out += to;
                    i += n;
                    done = true;
                    break;
                }
            }
        if (!done) out += s[i++];
    }
    return out;
}

// Turns each run of whitespace into one space. Leading and trailing runs vanish, because a space
// is only written before a following character. For example, " a \n b " gives "a b".
std::string collapseSpace(const std::string& s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// Position of `needle` in `hay` from `from`, ignoring ASCII case.
size_t findNoCase(const std::string& hay, const std::string& needle, size_t from = 0) {
    // An empty needle never matches, and neither does a start position too far along for the
    // needle to fit.
    if (needle.empty() || hay.size() < needle.size()) return std::string::npos;
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && std::tolower(static_cast<unsigned char>(hay[i + k])) ==
                                        std::tolower(static_cast<unsigned char>(needle[k])))
            ++k;
        if (k == needle.size()) return i;
    }
    return std::string::npos;
}

// The value of attribute `name` inside a tag's text.
std::string attribute(const std::string& tag, const std::string& name) {
    // The name must be followed directly by "=". For example, in a tag text with href='x.html' the
    // value is x.html. An unquoted value ends at a space, tab or '>'. An unclosed quote gives "".
    size_t p = findNoCase(tag, name + "=");
    if (p == std::string::npos) return {};
    p += name.size() + 1;
    if (p >= tag.size()) return {};
    char q = tag[p];
    if (q == '"' || q == '\'') {
        size_t e = tag.find(q, p + 1);
        return e == std::string::npos ? std::string() : tag.substr(p + 1, e - p - 1);
    }
    size_t e = tag.find_first_of(" \t>", p);
    return tag.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// The id of "document.getElementById('id').innerHTML" (either quote), or none for any other
// script.
std::optional<std::string> elementIdOfInnerHTMLScript(const std::string& script) {
    constexpr std::string_view kCall = "document.getElementById(";
    constexpr std::string_view kProperty = ").innerHTML";
    // The length check ensures the argument between the call and the property has at least two
    // characters, so front() and back() below are valid.
    if (script.size() < kCall.size() + kProperty.size() + 2 || script.compare(0, kCall.size(), kCall) != 0 ||
        script.compare(script.size() - kProperty.size(), kProperty.size(), kProperty) != 0)
        return std::nullopt;
    const std::string argument = script.substr(kCall.size(), script.size() - kCall.size() - kProperty.size());
    const char quote = argument.front();
    // Takes, for example, document.getElementById('main').innerHTML and yields "main". The
    // argument must open and close with the same quote.
    if ((quote != '\'' && quote != '"') || argument.back() != quote || argument.size() < 2) return std::nullopt;
    std::string id = argument.substr(1, argument.size() - 2);
    // Ids holding that quote or a backslash are refused, so only a plain literal counts.
    if (id.find(quote) != std::string::npos || id.find('\\') != std::string::npos) return std::nullopt;
    return id;
}

ErrorRef urlError(long code, std::string description) {
    return Error::make(kURLErrorDomain, code, std::move(description));
}

}  // namespace

// Takes the text of the first title element, matched without regard to case. Entities are decoded,
// whitespace collapsed and the ends trimmed, so "<TITLE> A &amp; B </title>" gives "A & B". A
// missing open tag, '>' or close tag gives "".
std::string htmlTitle(const std::string& html) {
    size_t open = findNoCase(html, "<title");
    if (open == std::string::npos) return {};
    size_t start = html.find('>', open);
    if (start == std::string::npos) return {};
    size_t end = findNoCase(html, "</title", start);
    if (end == std::string::npos) return {};
    return trim(collapseSpace(decodeEntities(html.substr(start + 1, end - start - 1))));
}

// Keeps the text outside tags. Elements whose tag starts with script, style, title or head are
// skipped up to their closing tag. Tags starting with br, p, /p or div add a space. An unclosed
// '<' ends the text there.
std::string htmlText(const std::string& html) {
    std::string out;
    size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            out += html[i++];
            continue;
        }
        size_t close = html.find('>', i);
        if (close == std::string::npos) break;
        // At most 8 characters of the tag, lowercased, are enough for the prefix tests below.
        std::string tag = lower(html.substr(i + 1, std::min<size_t>(close - i - 1, 8)));
        i = close + 1;
        for (const char* skip : {"script", "style", "title", "head"}) {
            if (tag.rfind(skip, 0) == 0) {
                size_t end = findNoCase(html, std::string("</") + skip, i);
                // A skipped element that is never closed hides everything after it, so the text
                // gathered so far is final.
                if (end == std::string::npos) return trim(collapseSpace(decodeEntities(out)));
                size_t gt = html.find('>', end);
                i = gt == std::string::npos ? html.size() : gt + 1;
                break;
            }
        }
        // rfind(x, 0) == 0 tests whether the tag starts with x.
        if (tag.rfind("br", 0) == 0 || tag.rfind('p', 0) == 0 || tag.rfind("/p", 0) == 0 || tag.rfind("div", 0) == 0)
            out += ' ';
    }
    return trim(collapseSpace(decodeEntities(out)));
}

// ---- the page table ----

void UIWebView::setPage(const std::string& url, WebPage page) {
    // Registering a URL again replaces its page.
    auto& t = table();
    platform::MutexLock lock(t.mutex);
    t.pages[url] = std::move(page);
}

void UIWebView::removePage(const std::string& url) {
    auto& t = table();
    platform::MutexLock lock(t.mutex);
    t.pages.erase(url);
}

// Also drops the script handler, so script evaluation returns to its built-in answers and "" for
// the rest.
void UIWebView::clearPagesForTesting() {
    auto& t = table();
    platform::MutexLock lock(t.mutex);
    t.pages.clear();
    t.script = nullptr;
}

void UIWebView::setScriptHandler(ScriptHandler handler) {
    auto& t = table();
    platform::MutexLock lock(t.mutex);
    t.script = std::move(handler);
}

// ---- the view ----

void UIWebView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::whiteColor());
    // The scroll view fills the web view and resizes with it. The document view inside it starts
    // with zero height, and layoutDocument gives it the renderer's size.
    scrollView_ = UIScrollView::create(bounds());
    scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    scrollView_->setBackgroundColor(nullptr);
    addSubview(scrollView_);
    auto document = UIView::make<WebDocumentView>(CGRectMake(0, 0, bounds().size.width, 0));
    document->setWebView(selfAs<UIWebView>());
    document->setBackgroundColor(nullptr);
    documentView_ = document;
    scrollView_->addSubview(documentView_);
    addEdgeShadows();
    renderer_ = std::make_shared<WebPageRenderer>();
    std::weak_ptr<UIWebView> weak = selfAs<UIWebView>();
    // The renderer is owned by the web view, so the handler holds it weakly. Any change the
    // renderer reports lays the page out again.
    renderer_->setChangeHandler([weak] {
        if (auto web = weak.lock()) web->layoutDocument();
    });
}

// Adds two image views of fixed height to the scroll view, after the document view. One sits at
// the top edge and one at the bottom, both stretch with the width, and their flexible margins keep
// each on its own edge.
void UIWebView::addEdgeShadows() {
    const CGFloat width = bounds().size.width, height = bounds().size.height;
    auto top = UIImageView::create(CGRectMake(0, 0, width, kWebViewEdgeShadowHeight));
    top->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    auto bottom =
        UIImageView::create(CGRectMake(0, height - kWebViewEdgeShadowHeight, width, kWebViewEdgeShadowHeight));
    bottom->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    scrollView_->addSubview(top);
    scrollView_->addSubview(bottom);
}

size_t UIWebView::maximumPageBytes() { return gMaximumPageBytes.load(); }

void UIWebView::setMaximumPageBytes(size_t bytes) { gMaximumPageBytes.store(bytes); }

UIWebView::~UIWebView() {
    // Drops a resolve or redirect step still scheduled on the run loop.
    if (performId_) RunLoop::current().cancelPerform(performId_);
}

// holder keeps the delegate alive while the returned raw pointer is in use. The result is null
// when the delegate is gone or is not a UIWebViewDelegate.
UIWebViewDelegate* UIWebView::role(std::shared_ptr<Object>& holder) const {
    holder = delegate_.lock();
    return dynamic_cast<UIWebViewDelegate*>(holder.get());
}

std::vector<std::string> UIWebView::historyURLs() const {
    std::vector<std::string> out;
    for (auto& e : history_) out.push_back(e.url);
    return out;
}

std::string UIWebView::resolveURL(const std::string& base, const std::string& href) {
    return web_url::resolve(base, href);
}

void UIWebView::loadRequest(const WebRequest& request) { navigate(request, UIWebViewNavigationTypeOther, -1, nullptr); }

void UIWebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    // Passing the HTML by pointer marks this as a string load. Its history entry then keeps the
    // HTML, so back, forward and reload can replay it.
    navigate(WebRequest{baseURL.empty() ? "about:blank" : baseURL}, UIWebViewNavigationTypeOther, -1, &html);
}

void UIWebView::loadData(const std::string& data, const std::string& MIMEType, const std::string& textEncodingName,
                         const std::string& baseURL) {
    // The data is decoded with the named encoding. text/plain, matched without regard to case, is
    // escaped into a pre block, and the result loads as an HTML string.
    std::string text = WebResourceLoading::decodeText(data, textEncodingName);
    if (utf::asciiLower(MIMEType) == "text/plain") text = escapedPlainText(text);
    loadHTMLString(text, baseURL);
}

void UIWebView::reload() {
    // With no history yet, for example after a first load that failed, the last request is sent
    // again if there was one.
    if (index_ < 0) {
        if (!request_.url.empty()) navigate(request_, UIWebViewNavigationTypeReload, -1, nullptr);
        return;
    }
    Entry e = history_[static_cast<size_t>(index_)];
    // Otherwise the current entry loads again with index_ as its target, so finish replaces that
    // entry instead of appending one.
    navigate(WebRequest{e.url}, UIWebViewNavigationTypeReload, index_, e.fromString ? &e.html : nullptr);
}

void UIWebView::goBack() {
    if (!canGoBack()) return;
    // The entry is copied before navigate runs. Its target index makes finish replace that entry
    // and move index_, so forward history survives.
    Entry e = history_[static_cast<size_t>(index_ - 1)];
    navigate(WebRequest{e.url}, UIWebViewNavigationTypeBackForward, index_ - 1, e.fromString ? &e.html : nullptr);
}

void UIWebView::goForward() {
    if (!canGoForward()) return;
    Entry e = history_[static_cast<size_t>(index_ + 1)];
    navigate(WebRequest{e.url}, UIWebViewNavigationTypeBackForward, index_ + 1, e.fromString ? &e.html : nullptr);
}

// The delegate hears a cancelled error only when a load was pending.
void UIWebView::stopLoading() { cancelPending(true); }

void UIWebView::tapLink(const std::string& url) {
    navigate(WebRequest{resolveURL(pageURL_, url)}, UIWebViewNavigationTypeLinkClicked, -1, nullptr);
}

bool UIWebView::tapLinkWithText(const std::string& text) {
    // With a rendered document the renderer finds the link. Otherwise anchors in the raw HTML are
    // searched and their text is compared after htmlText normalizes it.
    if (renderer_->hasDocument()) {
        auto link = renderer_->linkWithText(text);
        if (!link) return false;
        navigate(WebRequest{link->url}, UIWebViewNavigationTypeLinkClicked, -1, nullptr);
        return true;
    }
    const std::string& html = pageHTML_;
    for (size_t p = findNoCase(html, "<a"); p != std::string::npos; p = findNoCase(html, "<a", p + 2)) {
        // Skips tags such as "<abbr" that only start with "<a". The anchor tag must have
        // whitespace after "a".
        if (p + 2 < html.size() && !std::isspace(static_cast<unsigned char>(html[p + 2]))) continue;
        size_t gt = html.find('>', p);
        if (gt == std::string::npos) break;
        size_t end = findNoCase(html, "</a", gt);
        if (end == std::string::npos) break;
        if (htmlText(html.substr(gt + 1, end - gt - 1)) != text) continue;
        tapLink(attribute(html.substr(p, gt - p), "href"));
        return true;
    }
    return false;
}

std::optional<CGRect> UIWebView::frameOfLinkWithText(const std::string& text) {
    auto link = renderer_->linkWithText(text);
    if (!link) return std::nullopt;
    // Converts from the document view, which scrolls, to the web view's own coordinates. The
    // result is nullopt when the renderer has no link with that text.
    return documentView_->convertRectToView(link->frame, this);
}

CGSize UIWebView::documentSize() const { return renderer_->documentSize(); }

void UIWebView::submitForm(const std::string& url, const std::string& body) {
    // The form URL resolves against the current page and is sent as a POST that carries the body.
    navigate(WebRequest{resolveURL(pageURL_, url), "POST", body}, UIWebViewNavigationTypeFormSubmitted, -1, nullptr);
}

void UIWebView::copy() {
    if (!selectedText_.empty()) UIPasteboard::generalPasteboard()->setString(selectedText_);
}

bool UIWebView::canPerformAction(const std::string& action, const Object*) const {
    // copy: is the only action offered, and only while text is selected.
    return action == "copy:" && !selectedText_.empty();
}

bool UIWebView::performMenuAction(const std::string& action, Object*) {
    if (action != "copy:" || selectedText_.empty()) return false;
    copy();
    return true;
}

void UIWebView::navigate(const WebRequest& request, UIWebViewNavigationType type, long historyTarget,
                         const std::string* html) {
    auto self = selfAs<UIWebView>();
    std::shared_ptr<Object> holder;
    // The delegate may veto any navigation, reloads and back/forward included. A veto leaves no
    // trace.
    if (auto* d = role(holder); d && !d->webViewShouldStartLoadWithRequest(*this, request, type)) return;
    // A jump within the page shown: no load.
    if (!html && historyTarget < 0 && type != UIWebViewNavigationTypeReload && index_ >= 0 &&
        request.url.find('#') != std::string::npos && withoutFragment(request.url) == withoutFragment(pageURL_)) {
        request_ = request;
        pageURL_ = request.url;
        history_.resize(static_cast<size_t>(index_ + 1));
        history_.push_back(Entry{request.url, history_.back().html, history_.back().fromString});
        index_ = static_cast<long>(history_.size()) - 1;
        return;
    }
    // Any earlier load ends first, and its delegate hears a cancelled error before this load's
    // didStartLoad.
    cancelPending(true);
    uint64_t token = nextToken();
    pending_ = token;
    pendingTarget_ = historyTarget;
    pendingFromString_ = html != nullptr;
    pendingHTML_ = html ? *html : std::string();
    request_ = request;
    if (auto* d = role(holder)) d->webViewDidStartLoad(*this);
    // didStartLoad may start another navigation or stop loading. Either one changes pending_, and
    // then this load is dropped.
    if (pending_ != token) return;  // the delegate started something else
    std::weak_ptr<UIWebView> weak = self;
    // Resolution always waits for a later run-loop turn, so the load methods return before any
    // finish or fail. A destroyed view skips it.
    performId_ = RunLoop::current().performAfter(0, [weak, token] {
        if (auto s = weak.lock()) s->resolve(token);
    });
}

void UIWebView::cancelPending(bool tell) {
    // Does nothing when no load is pending. tell decides whether the delegate gets the cancelled
    // error.
    if (!pending_) return;
    pending_ = 0;
    if (performId_) RunLoop::current().cancelPerform(performId_);
    performId_ = 0;
    if (!tell) return;
    std::shared_ptr<Object> holder;
    if (auto* d = role(holder)) d->webViewDidFailLoadWithError(*this, urlError(kURLErrorCancelled, "cancelled"));
}

void UIWebView::resolve(uint64_t token) {
    // A stale token means this load was superseded or cancelled.
    if (pending_ != token) return;
    performId_ = 0;
    if (pendingFromString_) {
        // A string load needs no lookup. Its title comes from its own HTML.
        finish(request_.url, htmlTitle(pendingHTML_), pendingHTML_, true);
        return;
    }
    resolveFrom(token, request_.url);
}

bool UIWebView::offerRedirect(uint64_t token, const WebRequest& next) {
    std::shared_ptr<Object> holder;
    // The delegate sees each redirect as a new request of type Other. A veto fails the load only
    // if it is still the current one, since the delegate may have started another.
    if (auto* d = role(holder); d && !d->webViewShouldStartLoadWithRequest(*this, next, UIWebViewNavigationTypeOther)) {
        if (pending_ == token)
            fail(Error::make(kWebKitErrorDomain, kWebKitErrorFrameLoadInterrupted, "Frame load interrupted"));
        return false;
    }
    // The delegate may have navigated elsewhere while it answered.
    if (pending_ != token) return false;
    request_ = next;
    return true;
}

void UIWebView::resolveFrom(uint64_t token, std::string url) {
    auto self = selfAs<UIWebView>();
    // Sources are tried in order: about: gives an empty page, then the page table, a data URL, a
    // network loader for schemes other than file, then a file. Only page-table redirects loop
    // back.
    for (int hops = 0;; ++hops) {
        std::string scheme = schemeOf(url);
        if (scheme == "about") {
            finish(url, "", "", false);
            return;
        }
        WebPage page;
        bool found = false;
        {
            auto& t = table();
            platform::MutexLock lock(t.mutex);
            auto it = t.pages.find(url);
            // An exact URL wins. A registration without the fragment also serves a URL that has
            // one.
            if (it == t.pages.end()) it = t.pages.find(withoutFragment(url));
            if (it != t.pages.end()) {
                page = it->second;
                found = true;
            }
        }
        if (found) {
            if (page.error) {
                fail(page.error);
                return;
            }
            if (!page.redirectTo.empty()) {
                if (hops >= kMaxRedirects) {
                    fail(urlError(kURLErrorHTTPTooManyRedirects, "too many HTTP redirects"));
                    return;
                }
                // The redirect target resolves against the URL that redirected, so relative
                // targets work.
                WebRequest next{resolveURL(url, page.redirectTo)};
                if (!offerRedirect(token, next)) return;
                url = next.url;
                continue;
            }
            // A title registered with the page wins over the one in its HTML.
            finish(url, page.title.empty() ? htmlTitle(page.html) : page.title, page.html, false);
            return;
        }
        if (scheme == "data") {
            auto resource = WebResourceLoading::decodeDataURL(url);
            if (!resource) {
                fail(urlError(kURLErrorUnsupportedURL, "unsupported URL"));
                return;
            }
            std::string html = WebResourceLoading::decodeText(resource->data, resource->textEncodingName);
            finish(url, htmlTitle(html), html, false);
            return;
        }
        if (scheme != "file" && WebResourceLoading::loaderForURL(url)) {
            loadFromNetwork(token, url);
            return;
        }
        if (scheme == "file") {
            loadFile(url);
            return;
        }
        if (scheme == "http" || scheme == "https")
            fail(urlError(kURLErrorCannotFindHost, "A server with the specified hostname could not be found."));
        else fail(urlError(kURLErrorUnsupportedURL, "unsupported URL"));
        return;
    }
}

void UIWebView::loadFile(const std::string& url) {
    std::string path = url.substr(5);
    if (path.rfind("//", 0) == 0) {
        path = path.substr(2);
        if (path.rfind("localhost", 0) == 0) path = path.substr(9);
    }
    path = withoutFragment(path.substr(0, path.find('?')));
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(urlError(kURLErrorFileDoesNotExist, "The requested URL was not found on this server."));
        return;
    }
    std::ostringstream content;
    content << in.rdbuf();
    std::string html = content.str();
    finish(url, htmlTitle(html), html, false);
}

void UIWebView::loadFromNetwork(uint64_t token, const std::string& url) {
    auto loader = WebResourceLoading::loaderForURL(url);
    std::weak_ptr<UIWebView> weak = selfAs<UIWebView>();
    // The network request keeps the method and body of request_ but uses the URL reached so far.
    WebRequest request = request_;
    request.url = url;
    // The loader follows a redirect only when this returns true: the view still exists, this load
    // is still pending and followNetworkRedirect agrees.
    auto redirect = [weak, token, loader](const WebRequest& hop) {
        auto self = weak.lock();
        return self && self->pending_ == token && self->followNetworkRedirect(token, hop, loader);
    };
    loader->loadPage(request, maximumPageBytes(), redirect,
                     [weak, token, url](const WebResource& resource, const ErrorRef& error) {
                         auto self = weak.lock();
                         if (!self || self->pending_ != token) return;
                         if (error) {
                             self->fail(error);
                             return;
                         }
                         std::string html = WebResourceLoading::decodeText(resource.data, resource.textEncodingName);
                         if (utf::asciiLower(resource.mimeType) == "text/plain") html = escapedPlainText(html);
                         // The URL the loader reports, which may follow redirects, becomes the
                         // page URL. Without one, the requested URL is used.
                         self->request_.url = resource.url.empty() ? url : resource.url;
                         self->finish(self->request_.url, htmlTitle(html), html, false);
                     });
}

bool UIWebView::followNetworkRedirect(uint64_t token, const WebRequest& hop,
                                      const std::shared_ptr<WebResourceLoader>& loader) {
    if (!offerRedirect(token, hop)) return false;
    // The same loader carries on with the redirect itself.
    if (WebResourceLoading::loaderForURL(hop.url) == loader) return true;
    // Another scheme: its own loader, the page table or "unsupported URL" takes it from here,
    // once the loader has let its request go.
    std::weak_ptr<UIWebView> weak = selfAs<UIWebView>();
    // A different loader, the page table or an error takes over on the next turn. Returning false
    // makes the current loader stop following.
    performId_ = RunLoop::current().performAfter(0, [weak, token, url = hop.url] {
        auto self = weak.lock();
        if (!self || self->pending_ != token) return;
        self->performId_ = 0;
        self->resolveFrom(token, url);
    });
    return false;
}

void UIWebView::finish(const std::string& url, const std::string& title, const std::string& html, bool fromString) {
    // The limit applies to every source. With a limit of 1000 bytes, a 1001-byte page fails.
    if (html.size() > maximumPageBytes()) {
        fail(urlError(kURLErrorDataLengthExceedsMaximum, "resource exceeds maximum size"));
        return;
    }
    renderer_->setMaximumResourceBytes(maximumPageBytes());
    if (!renderer_->loadHTML(html, url)) {
        // The page shown stays: it laid out before.
        if (!pageHTML_.empty() || !pageURL_.empty()) static_cast<void>(renderer_->loadHTML(pageHTML_, pageURL_));
        layoutDocument();
        fail(urlError(kURLErrorCannotParseResponse, "cannot parse response"));
        return;
    }
    pending_ = 0;
    pageURL_ = url;
    selectedText_.clear();
    pageTitle_ = title;
    pageHTML_ = html;
    // Only string loads keep their HTML in history. Other entries load again by URL.
    Entry entry{url, fromString ? html : std::string(), fromString};
    // A valid target (back, forward, reload) replaces its entry in place. Otherwise forward
    // history is cut and the entry appended. For example, [A, B, C] with index 1 and a new page D
    // gives [A, B, D] with index 2. From an empty history, index -1 gives [D] with index 0.
    if (pendingTarget_ >= 0 && static_cast<size_t>(pendingTarget_) < history_.size()) {
        index_ = pendingTarget_;
        history_[static_cast<size_t>(index_)] = entry;
    } else {
        history_.resize(static_cast<size_t>(index_ + 1));
        history_.push_back(entry);
        index_ = static_cast<long>(history_.size()) - 1;
    }
    showPage();
    std::shared_ptr<Object> holder;
    if (auto* d = role(holder)) d->webViewDidFinishLoad(*this);
}

void UIWebView::fail(const ErrorRef& error) {
    // The page, history and request stay as they were. Only the pending load ends.
    pending_ = 0;
    std::shared_ptr<Object> holder;
    if (auto* d = role(holder)) d->webViewDidFailLoadWithError(*this, error);
}

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& scriptIn) {
    std::string script = trim(scriptIn);
    while (!script.empty() && script.back() == ';') script = trim(script.substr(0, script.size() - 1));
    if (script == "document.title") return pageTitle_;
    if (script == "document.location.href" || script == "window.location.href" || script == "location.href")
        return pageURL_;
    if (auto id = elementIdOfInnerHTMLScript(script)) {
        std::optional<std::string> inner;
        DeepStack::run([&] { inner = web_page_text::innerHTMLOfElementWithId(pageHTML_, *id); });
        // A missing element makes the script throw; the platform then answers "".
        return inner.value_or(std::string());
    }
    ScriptHandler handler;
    {
        auto& t = table();
        platform::MutexLock lock(t.mutex);
        // The handler is copied out under the lock and called after it is released, so it runs
        // without the table lock held. It receives the script as given, untrimmed.
        handler = t.script;
    }
    return handler ? handler(*this, scriptIn) : std::string();
}

void UIWebView::showPage() {
    // A new page starts scrolled to the top.
    scrollView_->setContentOffset(CGPointZero);
    layoutDocument();
}

void UIWebView::layoutDocument() {
    CGSize viewport = bounds().size;
    // The width is recorded so layoutSubviews can tell when a new layout is needed.
    laidOutWidth_ = viewport.width;
    CGSize size = renderer_->layout(viewport);
    documentView_->setFrame(CGRectMake(0, 0, size.width, size.height));
    documentView_->setNeedsDisplay();
    scrollView_->setContentSize(size);
}

void UIWebView::layoutSubviews() {
    UIView::layoutSubviews();
    // Only a width change lays the page out again. A change in height alone keeps the current
    // layout.
    if (renderer_->hasDocument() && bounds().size.width != laidOutWidth_) layoutDocument();
}

void UIWebView::drawDocument(const CGRect& rect) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    // Nothing is drawn when there is no current graphics context.
    if (ctx) renderer_->draw(*ctx, rect);
}

void UIWebView::tapDocumentAt(CGPoint point) {
    std::string url = renderer_->linkAt(point);
    // A tap that hits no link does nothing.
    if (!url.empty()) navigate(WebRequest{url}, UIWebViewNavigationTypeLinkClicked, -1, nullptr);
}

void UIWebView::describeAttributes(std::string& out) const {
    // Adds the page URL, the title and a loading marker to the view's description, leaving out the
    // empty ones.
    if (!pageURL_.empty()) out += " url=" + quotedText(pageURL_);
    if (!pageTitle_.empty()) out += " title=" + quotedText(pageTitle_);
    if (isLoading()) out += " loading";
}

}  // namespace platform::ui
