/*
 * Turns one HTML page into a laid-out litehtml document, draws it through cairo and answers link
 * queries. A shared State holds the engine context, the document container, the parsed document
 * and the page text. loadHTML prepares and parses the text, then fetchWanted asks for the style
 * sheets and pictures the container lists. Style sheets are counted until the last one answers,
 * and then the page is parsed again. Each picture triggers a relayout. Load answers are dropped
 * once the renderer is gone or the page has been cleared. layout must run after every load before
 * draw or any link query does anything, and engine work that recurses deeply runs inside
 * DeepStack::run.
 */
#include "platform/ui/WebPageRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/foundation/Handle.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/DeepStack.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/WebDocumentContainer.h"
#include "platform/ui/WebPageText.h"
#include "platform/ui/WebPicture.h"
#include "platform/ui/WebResourceLoader.h"
#include "platform/ui/WebURL.h"

namespace platform::ui {

namespace {

using CairoHandle = UniqueHandle<cairo_t, cairo_destroy>;
using SurfaceHandle = UniqueHandle<cairo_surface_t, cairo_surface_destroy>;

// Largest offscreen picture one draw makes (pixels); a taller clip is drawn in its top part.
constexpr double kWebMaxDrawPixels = 16.0 * 1024 * 1024;

// How elements look when the page says nothing: the usual rendering of HTML elements.
constexpr const char* kWebDefaultStyle = R"CSS(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, h1, h2, h3, h4, h5, h6, ol, p, ul,
center, hr, menu, pre, article, aside, figure, figcaption, footer, header, main, nav, section, details,
summary, legend, noscript { display: block; }
head, script, style, title, link, meta, template, base, param { display: none; }
html { color: black; font-family: sans-serif; }
body { display: block; margin: 8px; line-height: 1.2; }
p, dl, pre, figure { margin-top: 1em; margin-bottom: 1em; }
blockquote { margin: 1em 40px; }
dd { margin-left: 40px; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold; }
h4 { font-size: 1em; margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
pre, tt, code, kbd, samp { font-family: monospace; }
pre { white-space: pre; }
small, sub, sup { font-size: smaller; }
big { font-size: larger; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
center { text-align: center; }
a[href] { color: #0000ee; text-decoration: underline; }
ul, ol, menu { margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ul ul, ol ul, ul ol, ol ol { margin-top: 0; margin-bottom: 0; }
ul, menu { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; }
li { display: list-item; }
hr { border-top: 1px solid #888888; margin: 0.5em 0; }
table { display: table; border-spacing: 2px; border-collapse: separate; }
caption { display: table-caption; text-align: center; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
img { display: inline-block; }
input, select, textarea, button { display: inline-block; }
)CSS";

// Drops leading and trailing white space and turns each run inside into one space, e.g. "  a \n b
// " becomes "a b": the leading blanks leave space false while out is empty, and the trailing ones
// set it but nothing follows to flush it.
std::string webCollapsedText(const std::string& s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// The most tables (as laid out: markup or style sheets) inside one another.
int webTableDepth(const litehtml::element::ptr& root) {
    // Walks with its own stack so a deep tree cannot exhaust the call stack; each entry carries
    // the tables around it, itself included, so a table inside a cell of another table counts 2.
    int most = 0;
    std::vector<std::pair<litehtml::element::ptr, int>> pending;
    pending.emplace_back(root, 0);
    while (!pending.empty()) {
        auto [el, tables] = pending.back();
        pending.pop_back();
        auto display = el->get_display();
        if (display == litehtml::display_table || display == litehtml::display_inline_table) ++tables;
        most = std::max(most, tables);
        for (size_t i = 0, n = el->get_children_count(); i < n; ++i)
            pending.emplace_back(el->get_child(static_cast<int>(i)), tables);
    }
    return most;
}

// Only called for URLs whose scheme is "file", so substr(5) strips "file:"; a fragment and a query
// are dropped, and a maxBytes of 0 means no size limit.
std::optional<WebResource> webReadLocalFile(const std::string& url, size_t maxBytes) {
    std::string path = web_url::withoutFragment(url.substr(5));
    if (path.rfind("//", 0) == 0) path = path.substr(path.find('/', 2) == std::string::npos ? 2 : path.find('/', 2));
    path = path.substr(0, path.find('?'));
    // Opened at the end so tellg gives the file's size before the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    auto size = static_cast<long long>(in.tellg());
    if (size < 0 || (maxBytes > 0 && static_cast<unsigned long long>(size) > maxBytes)) return std::nullopt;
    in.seekg(0);
    WebResource out;
    out.url = url;
    out.data.resize(static_cast<size_t>(size));
    in.read(out.data.data(), size);
    // A short read fails the whole file rather than answering part of it.
    if (in.gcount() != size) return std::nullopt;
    return out;
}

// Only <a> elements (tag compared without case) that carry an href count as links.
bool webIsLink(const litehtml::element::ptr& el) {
    const char* tag = el->get_tagName();
    return tag && litehtml::t_strcasecmp(tag, "a") == 0 && el->get_attr("href");
}

}  // namespace

// Held by shared_ptr so that load callbacks can keep a weak_ptr to it and find out whether the
// renderer still exists.
struct WebPageRenderer::State {
    litehtml::context context;
    std::unique_ptr<WebDocumentContainer> container = std::make_unique<WebDocumentContainer>();
    litehtml::document::ptr document;
    std::string pageText;  // as parsed, for parsing again with style sheets that came later
    // Style sheets asked for and not yet answered; reaching 0 triggers the reparse.
    int pendingStyleSheets = 0;
    CGSize viewport;
    CGSize size;
    // Set by layout and cleared by clear; relayout, draw and the link queries do nothing while it
    // is false.
    bool laidOut = false;
    // Bumped by clear; a load answer tagged with an older value is thrown away.
    uint64_t generation = 0;
    size_t maxBytes = 0;
    std::function<void()> onChange;

    State() { context.load_master_stylesheet(kWebDefaultStyle); }
    ~State() { dropDocument(); }

    // A deep tree is freed as deep as it was built.
    void dropDocument() {
        if (!document) return;
        DeepStack::run([this] { document.reset(); });
    }

    // Parses the page text into a new document with the container as it is now (pictures
    // and style sheets it holds are kept). False when the tables nest too deep to lay out.
    bool parse() {
        // A missing document or root counts as fitting, so only a table depth past the limit makes
        // parse fail, and then no document is left.
        bool fits = true;
        DeepStack::run([this, &fits] {
            document.reset();
            document = litehtml::document::createFromUTF8(pageText.c_str(), container.get(), &context);
            fits =
                !document || !document->root() || webTableDepth(document->root()) <= web_page_text::kMaximumTableDepth;
            if (!fits) document.reset();
        });
        return fits;
    }

    void relayout() {
        // Before the first layout there is no width to lay out for, so nothing happens.
        if (!document || !laidOut) return;
        container->setViewport(static_cast<int>(viewport.width), static_cast<int>(viewport.height));
        // The layout width is floored and kept at least 1, e.g. a 0.5-point viewport renders at
        // width 1.
        int width = std::max(1, static_cast<int>(std::floor(viewport.width)));
        DeepStack::run([this, width] {
            document->media_changed();
            document->render(width);
        });
        // The answered width is never narrower than the viewport, even when the content is.
        size = CGSizeMake(std::max<double>(viewport.width, document->width()), document->height());
    }
};

WebPageRenderer::WebPageRenderer() : state_(std::make_shared<State>()) {}

WebPageRenderer::~WebPageRenderer() = default;

// A fresh container forgets every cached picture and style sheet, and the generation bump silences
// loads still running. The viewport, change handler and byte limit are kept.
void WebPageRenderer::clear() {
    auto& s = *state_;
    s.dropDocument();
    ++s.generation;
    s.container = std::make_unique<WebDocumentContainer>();
    s.size = CGSizeZero;
    s.laidOut = false;
}

bool WebPageRenderer::hasDocument() const { return state_->document != nullptr; }

// Clears laidOut through clear, so the caller has to call layout again before anything is drawn.
bool WebPageRenderer::loadHTML(const std::string& html, const std::string& pageURL) {
    clear();
    auto& s = *state_;
    s.container->setPageURL(pageURL);
    DeepStack::run([&s, &html] { s.pageText = web_page_text::prepare(html); });
    if (!s.parse()) {
        // A failed parse leaves no page at all, matching hasDocument.
        clear();
        return false;
    }
    fetchWanted();
    return true;
}

// The viewport is remembered even without a document; the fetches start after the relayout, for
// whatever the container now lists as wanted.
CGSize WebPageRenderer::layout(CGSize viewport) {
    auto& s = *state_;
    s.viewport = viewport;
    s.laidOut = true;
    if (!s.document) {
        s.size = CGSizeZero;
        return s.size;
    }
    s.relayout();
    fetchWanted();
    return s.size;
}

CGSize WebPageRenderer::documentSize() const { return state_->size; }

void WebPageRenderer::setChangeHandler(std::function<void()> handler) { state_->onChange = std::move(handler); }

void WebPageRenderer::setMaximumResourceBytes(size_t bytes) { state_->maxBytes = bytes; }

// A local page's own files are read here; everything else goes to its scheme's loader.
void WebPageRenderer::fetch(const std::string& url, std::function<void(WebResource, ErrorRef)> done) {
    auto& s = *state_;
    // A file URL is answered synchronously, before fetch returns, with either the file or an
    // error.
    if (web_url::schemeOf(url) == "file") {
        // Only a local page may read local files, whatever its <base> says.
        auto resource =
            web_url::schemeOf(s.container->pageURL()) == "file" ? webReadLocalFile(url, s.maxBytes) : std::nullopt;
        done(resource.value_or(WebResource{}), resource ? nullptr : Error::make(kURLErrorDomain, -1100, "file"));
        return;
    }
    auto loader = WebResourceLoading::loaderForURL(url);
    if (!loader) {
        // Also synchronous: a scheme with no registered loader fails at once.
        done({}, Error::make(kURLErrorDomain, kURLErrorUnsupportedURL, "unsupported URL"));
        return;
    }
    // The callback holds only a weak_ptr plus the generation at request time, so an answer
    // arriving after destruction or after clear/loadHTML is dropped.
    std::weak_ptr<State> weak = state_;
    uint64_t generation = s.generation;
    loader->load(url, s.maxBytes, [weak, generation, done = std::move(done)](WebResource resource, ErrorRef error) {
        auto state = weak.lock();
        if (!state || state->generation != generation) return;
        done(std::move(resource), std::move(error));
    });
}

void WebPageRenderer::fetchWanted() {
    auto& s = *state_;
    std::vector<std::string> sheets;
    for (auto& url : s.container->takeWantedStyleSheets()) {
        // A sheet nothing can load gets empty text at once and is never counted, so the count only
        // covers sheets that will answer.
        if (web_url::schemeOf(url) != "file" && !WebResourceLoading::loaderForURL(url))
            s.container->setStyleSheet(url, {});  // nothing to wait for
        else sheets.push_back(url);
    }
    // Counted before the first answer, which may come at once: the page is parsed again once.
    s.pendingStyleSheets += static_cast<int>(sheets.size());
    for (auto& url : sheets) {
        fetch(url, [this, url](const WebResource& resource, const ErrorRef& error) {
            auto& st = *state_;
            st.container->setStyleSheet(
                url, error ? std::string() : WebResourceLoading::decodeText(resource.data, resource.textEncodingName));
            // A failed sheet is stored as empty text so that it still counts down; only the last
            // answer reparses.
            if (--st.pendingStyleSheets == 0) styleSheetsArrived();
        });
    }
    for (auto& url : s.container->takeWantedImages()) {
        fetch(url, [this, url](const WebResource& resource, const ErrorRef& error) {
            auto& st = *state_;
            // A picture that fails to load or decode is stored as null and changes neither the
            // layout nor the handler.
            auto image = error ? nullptr : web_picture::decode(resource.data);
            st.container->setImage(url, image);
            if (!image) return;
            st.relayout();
            // The handler is copied before the call, so it may replace itself through
            // setChangeHandler while running.
            if (auto onChange = st.onChange) onChange();
        });
    }
}

// With every style sheet in, the page is parsed again so that they apply; sheets that make
// the layout run away are given up.
void WebPageRenderer::styleSheetsArrived() {
    auto& s = *state_;
    if (!s.parse()) {
        // If the sheets make tables nest past the limit, every sheet is dropped and the page is
        // parsed bare; that second parse is not checked.
        s.container->dropStyleSheets();
        static_cast<void>(s.parse());
    }
    s.relayout();
    // The new document may list sheets or pictures of its own; pendingStyleSheets is 0 here, so
    // they start a fresh count.
    fetchWanted();
    if (auto onChange = s.onChange) onChange();
}

void WebPageRenderer::draw(CGContext& context, const CGRect& rect) {
    auto& s = *state_;
    if (!s.document || !s.laidOut) return;
    // Only the part of the request inside both the context's clip and the document's bounds is
    // drawn.
    CGRect area = CGRectIntersection(rect, context.getClipBoundingBox());
    area = CGRectIntersection(area, CGRectMake(0, 0, s.size.width, s.size.height));
    if (CGRectIsNull(area) || CGRectIsEmpty(area)) return;
    CGAffineTransform ctm = context.getCTM();
    // The device scale is the length of the CTM's first column and never below 1, e.g. a=2, b=0
    // gives 2.
    double scale = std::max(1.0, std::hypot(ctm.a, ctm.b));
    area = CGRectIntegral(area);
    if (area.size.width * area.size.height * scale * scale > kWebMaxDrawPixels)
        area.size.height = std::max(1.0, std::floor(kWebMaxDrawPixels / (area.size.width * scale * scale)));
    int w = static_cast<int>(std::ceil(area.size.width * scale));
    int h = static_cast<int>(std::ceil(area.size.height * scale));
    auto pixels = CGImage::create(w, h);
    if (!pixels) return;
    {
        // The cairo surface writes straight into the picture's pixels; both handles die at the end
        // of this block, after the flush, before the picture is drawn.
        SurfaceHandle surface{cairo_image_surface_create_for_data(pixels->mutableData(), CAIRO_FORMAT_ARGB32, w, h,
                                                                  static_cast<int>(pixels->bytesPerRow()))};
        CairoHandle cr{cairo_create(surface.get())};
        // Scaling then translating maps the document point area.origin to pixel 0,0.
        cairo_scale(cr.get(), scale, scale);
        cairo_translate(cr.get(), -area.origin.x, -area.origin.y);
        litehtml::position clip(static_cast<int>(area.origin.x), static_cast<int>(area.origin.y),
                                static_cast<int>(area.size.width), static_cast<int>(area.size.height));
        auto* cairo = cr.get();
        DeepStack::run([&s, cairo, &clip] {
            s.container->beginDrawing(cairo);
            s.document->draw(reinterpret_cast<litehtml::uint_ptr>(cairo), 0, 0, &clip);
            s.container->endDrawing();
        });
        cairo_surface_flush(surface.get());
    }
    // Drawn at the area actually rendered, which may be shorter than the request when the pixel
    // cap cut it.
    UIImage::imageWithCGImage(pixels, scale)->drawInContext(context, area);
}

std::string WebPageRenderer::linkAt(CGPoint point) {
    auto& s = *state_;
    if (!s.document || !s.laidOut) return {};
    int x = static_cast<int>(std::floor(point.x)), y = static_cast<int>(std::floor(point.y));
    std::string href;
    DeepStack::run([&s, &href, x, y] {
        auto root = s.document->root();
        if (!root) return;
        // Starts at the innermost element under the point and climbs its ancestors, so text inside
        // an <a href> finds the link.
        for (auto el = root->get_element_by_point(x, y, x, y); el; el = el->parent()) {
            if (webIsLink(el)) {
                href = el->get_attr("href");
                return;
            }
        }
    });
    // An empty href answers "" instead of resolving to the page's own address.
    return href.empty() ? std::string() : s.container->resolve(href.c_str());
}

std::optional<WebPageRenderer::Link> WebPageRenderer::linkWithText(const std::string& text) {
    auto& s = *state_;
    if (!s.document || !s.laidOut) return std::nullopt;
    std::optional<Link> found;
    // Both sides are collapsed, so "Read   more" matches a link that shows "Read more"; the first
    // match in select_all order wins.
    std::string wanted = webCollapsedText(text);
    DeepStack::run([&] {
        auto root = s.document->root();
        if (!root) return;
        for (auto& el : root->select_all(litehtml::tstring("a"))) {
            if (!webIsLink(el)) continue;
            litehtml::tstring shown;
            el->get_text(shown);
            if (webCollapsedText(shown) != wanted) continue;
            // An inline link's boxes (one per line it spans) lie relative to its placement;
            // the first one is where a finger finds it.
            litehtml::position p = el->get_placement();
            litehtml::position::vector boxes;
            el->get_inline_boxes(boxes);
            if (!boxes.empty()) {
                p.x += boxes.front().x;
                p.y += boxes.front().y;
                p.width = boxes.front().width;
                p.height = boxes.front().height;
            }
            // Without inline boxes the frame is the element's whole placement.
            found = Link{s.container->resolve(el->get_attr("href")), CGRectMake(p.x, p.y, p.width, p.height)};
            return;
        }
    });
    return found;
}

}  // namespace platform::ui
