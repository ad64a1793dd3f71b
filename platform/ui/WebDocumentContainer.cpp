/*
 * Serves as the HTML engine's container. The engine calls it to make and measure Pango fonts,
 * split text at ICU line breaks, and draw text, backgrounds, borders, list markers and clips with
 * cairo. Fonts and drawing contexts cross the engine's interface as integers: each font is owned
 * by fonts_, keyed by its own pointer, and the cairo context is the one passed as hdc. Pictures
 * and remote style sheets are never fetched here. load_image and import_css only queue their
 * addresses; the caller drains the queues with takeWantedImages and takeWantedStyleSheets and
 * hands results back with setImage and setStyleSheet. Drawing must be bracketed by beginDrawing
 * and endDrawing, which create the Pango drawing context and unwind any clips left open.
 */
#include "platform/ui/WebDocumentContainer.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/foundation/Check.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Utf.h"
#include "platform/ui/PangoText.h"
#include "platform/ui/WebPicture.h"
#include "platform/ui/WebResourceLoader.h"
#include "platform/ui/WebURL.h"

namespace platform::ui {

namespace {

using LayoutHandle = UniqueHandle<PangoLayout, g_object_unref>;
using ContextHandle = UniqueHandle<PangoContext, g_object_unref>;
using FontDescriptionHandle = UniqueHandle<PangoFontDescription, pango_font_description_free>;
using FontMetricsHandle = UniqueHandle<PangoFontMetrics, pango_font_metrics_unref>;
using SurfaceHandle = UniqueHandle<cairo_surface_t, cairo_surface_destroy>;
using PatternHandle = UniqueHandle<cairo_pattern_t, cairo_pattern_destroy>;
using TextHandle = UniqueHandle<UText, utext_close>;
using BreakHandle = UniqueHandle<UBreakIterator, ubrk_close>;

// The engine's default size in pixels; it is returned by get_default_font_size.
constexpr int kWebDefaultFontSize = 16;
constexpr int kWebMaxFontSize = 2048;
// A limit shared by "data:" sheets and local sheet files: a sheet larger than 1 MB is dropped, not
// cut short.
constexpr size_t kWebMaxImportedStyleBytes = size_t{1} << 20;

// Metrics that do not snap to the device grid, so that widths measured at one scale match
// the text drawn at another.
void webUnhintedOptions(PangoContext* context) {
    // The options are copied into the context, so they can be destroyed straight after.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
}

// "'Helvetica Neue', Arial" -> "Helvetica Neue,Arial,<the UI's family list>".
std::string webFamilyList(const char* faceName) {
    std::string out;
    std::string names = faceName ? faceName : "";
    size_t start = 0;
    // Uses <= so that the last name after the final comma, or an empty list, is still visited
    // once.
    while (start <= names.size()) {
        size_t comma = names.find(',', start);
        std::string name = names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
        name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
        size_t a = name.find_first_not_of(" \t\r\n");
        size_t b = name.find_last_not_of(" \t\r\n");
        // Names that are empty after trimming are skipped, so ",,Arial" gives "Arial,". Every kept
        // name ends with a comma, ready for the UI's list.
        if (a != std::string::npos) out += name.substr(a, b - a + 1) + ",";
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out + pango_text::familyList();
}

void webSetColor(cairo_t* cr, const litehtml::web_color& c) {
    // The engine's colour channels run from 0 to 255; cairo wants them from 0 to 1.
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// A rectangle with its corners rounded by the radii (zero radii: a plain rectangle).
void webRoundedRect(cairo_t* cr, double x, double y, double w, double h, const litehtml::border_radiuses& r) {
    auto arcCorner = [cr](double cx, double cy, double rx, double ry, double from, double to) {
        if (rx <= 0 || ry <= 0) {
            // A corner with no radius is a straight line to the corner point. The offset only
            // applies to the arc starting at pi, the top-left corner.
            cairo_line_to(cr, cx + (from == M_PI ? -rx : 0), cy);
            return;
        }
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        // The unit circle is scaled by both radii, so unequal radii give an elliptical corner;
        // save and restore keep the scale off the rest of the path.
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, to);
        cairo_restore(cr);
    };
    cairo_new_sub_path(cr);
    // Only the x radii are checked: a box whose x radii are all zero is drawn as a plain
    // rectangle, whatever its y radii.
    if (r.top_left_x <= 0 && r.top_right_x <= 0 && r.bottom_left_x <= 0 && r.bottom_right_x <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Negative radii become 0, and each radius is capped at half its side. A 40-wide box with a 30
    // radius uses 20.
    auto clampR = [&](int v, double limit) { return std::min<double>(std::max(v, 0), limit / 2); };
    double tlx = clampR(r.top_left_x, w), tly = clampR(r.top_left_y, h);
    double trx = clampR(r.top_right_x, w), try_ = clampR(r.top_right_y, h);
    double brx = clampR(r.bottom_right_x, w), bry = clampR(r.bottom_right_y, h);
    double blx = clampR(r.bottom_left_x, w), bly = clampR(r.bottom_left_y, h);
    cairo_move_to(cr, x + tlx, y);
    cairo_line_to(cr, x + w - trx, y);
    // Corners run clockwise from the top right. The angles follow cairo's y-down space, where
    // -pi/2 points up.
    if (trx > 0 && try_ > 0) arcCorner(x + w - trx, y + try_, trx, try_, -M_PI / 2, 0);
    cairo_line_to(cr, x + w, y + h - bry);
    if (brx > 0 && bry > 0) arcCorner(x + w - brx, y + h - bry, brx, bry, 0, M_PI / 2);
    cairo_line_to(cr, x + blx, y + h);
    if (blx > 0 && bly > 0) arcCorner(x + blx, y + h - bly, blx, bly, M_PI / 2, M_PI);
    cairo_line_to(cr, x, y + tly);
    if (tlx > 0 && tly > 0) arcCorner(x + tlx, y + tly, tlx, tly, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

bool webVisible(const litehtml::border& b) {
    // A border draws only when it has width, a style that is not none or hidden, and some opacity.
    return b.width > 0 && b.style != litehtml::border_style_none && b.style != litehtml::border_style_hidden &&
           b.color.alpha > 0;
}

bool webSpaceChar(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string webTrimmed(const char* text) {
    std::string s = text ? text : "";
    size_t a = s.find_first_not_of(" \t\r\n\f");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n\f");
    return s.substr(a, b - a + 1);
}

// The address an @import names: `url(...)` or a string, quotes removed.
std::string webStyleSheetAddress(const std::string& written) {
    std::string a = webTrimmed(written.c_str());
    // Handles "url(...)" in any case. For example, " url('a.css') " becomes "'a.css'" here and
    // "a.css" after the quote step.
    if (a.size() >= 5 && utf::asciiLower(a.substr(0, 4)) == "url(" && a.back() == ')')
        a = webTrimmed(a.substr(4, a.size() - 5).c_str());
    // Quotes are removed only when both ends carry the same kind of quote.
    if (a.size() >= 2 && (a.front() == '"' || a.front() == '\'') && a.back() == a.front())
        a = a.substr(1, a.size() - 2);
    return a;
}

// A local style sheet's text; "" when it cannot be read or is too large.
std::string readLocalStyleSheet(const std::string& address) {
    std::string path = web_url::withoutFragment(address.substr(5));
    // A host part after "//" is dropped: "//host/x.css" becomes "/x.css". If no slash follows the
    // host, only the two slashes are removed.
    if (path.rfind("//", 0) == 0) path = path.substr(path.find('/', 2) == std::string::npos ? 2 : path.find('/', 2));
    path = path.substr(0, path.find('?'));
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // One byte more than the limit is read, which tells a sheet of exactly 1 MB, which is kept,
    // from a larger one, which returns "".
    std::string css(kWebMaxImportedStyleBytes + 1, '\0');
    in.read(css.data(), static_cast<std::streamsize>(css.size()));
    size_t n = static_cast<size_t>(in.gcount());
    return n <= kWebMaxImportedStyleBytes ? css.substr(0, n) : std::string();
}

}  // namespace

struct WebDocumentContainer::Font {
    FontDescriptionHandle description;
    unsigned decoration = 0;
    litehtml::font_metrics metrics;
    // Stored positive, in pixels below the baseline.
    double underlinePosition = 0;  // below the baseline
    double underlineThickness = 1;
};

// The engine's own font map, shared by every page: Pango's default map belongs to the thread
// that asks, and the engine measures on the deep-stack worker. Pages are laid out one at a
// time, so the map is never used by two threads at once.
namespace {
PangoFontMap* webFontMap() {
    static PangoFontMap* map = pango_cairo_font_map_new();  // lives as long as the process
    return map;
}

// The engine hands our fonts and drawing contexts back as the integers it was given.
template <class T>
T* webContainerHandle(litehtml::uint_ptr handle) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the engine's interface carries handles as integers
    return reinterpret_cast<T*>(handle);
}
}  // namespace

struct WebDocumentContainer::PangoState {
    // The measuring context exists for the container's whole life. Widths are always measured with
    // it, whatever surface is drawn later.
    ContextHandle measuring{pango_font_map_create_context(webFontMap())};
    ContextHandle drawing;  // while a draw is in progress

    PangoState() { webUnhintedOptions(measuring.get()); }

    LayoutHandle layout(PangoContext* context, const Font& font, const char* text) const {
        LayoutHandle l{pango_layout_new(context)};
        pango_layout_set_font_description(l.get(), font.description.get());
        // Single-paragraph mode draws newlines as glyphs instead of starting new lines, so every
        // text run stays on one line, as the engine expects.
        pango_layout_set_single_paragraph_mode(l.get(), TRUE);
        pango_layout_set_text(l.get(), text, -1);
        return l;
    }
};

// ICU's line-break iterator, made once per container.
struct WebDocumentContainer::LineBreaks {
    BreakHandle iterator;
    LineBreaks() {
        UErrorCode status = U_ZERO_ERROR;
        // Uses the root locale. If opening fails the iterator stays null, and split_text then
        // splits at white space only.
        iterator.reset(ubrk_open(UBRK_LINE, "", nullptr, 0, &status));
        if (U_FAILURE(status)) iterator.reset();
    }
};

WebDocumentContainer::WebDocumentContainer()
    : pango_(std::make_unique<PangoState>()), lineBreaks_(std::make_unique<LineBreaks>()) {}

WebDocumentContainer::~WebDocumentContainer() = default;

void WebDocumentContainer::setPageURL(const std::string& url) {
    pageURL_ = url;
    // A new page also resets the base address; a later <base> element may move it again.
    baseURL_ = url;
}

std::string WebDocumentContainer::resolve(const char* href) const {
    // Links are resolved against the base address, which may differ from the page address after
    // set_base_url.
    return web_url::resolve(baseURL_, webTrimmed(href));
}

void WebDocumentContainer::setViewport(int width, int height) {
    viewportWidth_ = width;
    viewportHeight_ = height;
}

std::vector<std::string> WebDocumentContainer::takeWantedImages() {
    std::vector<std::string> out;
    // Swapping hands over the queue and leaves it empty, so each address is returned once.
    out.swap(wanted_);
    return out;
}

void WebDocumentContainer::setImage(const std::string& url, CGImageRef image) { images_[url] = std::move(image); }

bool WebDocumentContainer::hasImage(const std::string& url) const {
    auto it = images_.find(url);
    // An address with a null picture, such as one whose data could not be decoded, counts as
    // missing.
    return it != images_.end() && it->second;
}

void WebDocumentContainer::beginDrawing(cairo_t* cr) {
    drawing_ = cr;
    // A fresh drawing context is made for each draw and matched to cr's transform, so glyphs are
    // rendered for the target's scale, while measurements still come from the unhinted measuring
    // context.
    pango_->drawing.reset(pango_font_map_create_context(webFontMap()));
    webUnhintedOptions(pango_->drawing.get());
    pango_cairo_update_context(cr, pango_->drawing.get());
}

void WebDocumentContainer::endDrawing() {
    while (clipDepth_ > 0) del_clip();
    pango_->drawing.reset();
    drawing_ = nullptr;
}

// ---- fonts and text ----

litehtml::uint_ptr WebDocumentContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                                     litehtml::font_style italic, unsigned int decoration,
                                                     litehtml::font_metrics* fm) {
    auto font = std::make_unique<Font>();
    font->description.reset(pango_font_description_new());
    PangoFontDescription* d = font->description.get();
    pango_font_description_set_family(d, webFamilyList(faceName).c_str());
    // FreeType fails on glyphs of absurd sizes; no screen needs more than this.
    pango_font_description_set_absolute_size(d, std::clamp(size, 1, kWebMaxFontSize) * PANGO_SCALE);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
    pango_font_description_set_style(d, italic == litehtml::fontStyleItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    font->decoration = decoration;

    FontMetricsHandle metrics{pango_context_get_metrics(pango_->measuring.get(), d, nullptr)};
    auto& m = font->metrics;
    // Ascent and descent are rounded up to whole pixels; height is their sum, so lines are never
    // shorter than the glyphs.
    m.ascent = static_cast<int>(std::ceil(pango_font_metrics_get_ascent(metrics.get()) / double(PANGO_SCALE)));
    m.descent = static_cast<int>(std::ceil(pango_font_metrics_get_descent(metrics.get()) / double(PANGO_SCALE)));
    m.height = m.ascent + m.descent;
    // Pango gives the underline position above the baseline, with negative values below it. The
    // sign is flipped so the stored value is a distance below the baseline.
    font->underlinePosition = -pango_font_metrics_get_underline_position(metrics.get()) / double(PANGO_SCALE);
    font->underlineThickness =
        std::max(1.0, pango_font_metrics_get_underline_thickness(metrics.get()) / double(PANGO_SCALE));
    PangoRectangle ink;
    auto x = pango_->layout(pango_->measuring.get(), *font, "x");
    pango_layout_get_pixel_extents(x.get(), &ink, nullptr);
    // The x-height is the ink height of an "x" in this font. If that is empty, half the ascent is
    // used.
    m.x_height = ink.height > 0 ? ink.height : m.ascent / 2;
    // Decorated fonts ask the engine to draw spaces too, so underlines and strike-throughs run
    // across the gaps between words.
    m.draw_spaces = decoration != litehtml::font_decoration_none;
    if (fm) *fm = m;

    const Font* key = font.get();
    fonts_.emplace(key, std::move(font));
    // The font's own address is the handle. fonts_ keeps the font alive until delete_font erases
    // that key.
    return reinterpret_cast<litehtml::uint_ptr>(key);
}

void WebDocumentContainer::delete_font(litehtml::uint_ptr hFont) {
    fonts_.erase(webContainerHandle<const Font>(hFont));
}

int WebDocumentContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
    const auto* font = webContainerHandle<const Font>(hFont);
    // A null font, null text or empty text measures 0.
    if (!font || !text || !*text) return 0;
    auto layout = pango_->layout(pango_->measuring.get(), *font, text);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    // The logical width, which includes advance and side bearings, is rounded up to whole pixels.
    return static_cast<int>(std::ceil(logical.width / double(PANGO_SCALE)));
}

void WebDocumentContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                                     litehtml::web_color color, const litehtml::position& pos) {
    auto* cr = webContainerHandle<cairo_t>(hdc);
    const auto* font = webContainerHandle<const Font>(hFont);
    // Nothing is drawn outside a beginDrawing/endDrawing pair, because there is no drawing context
    // then.
    if (!cr || !font || !text || !pango_->drawing) return;
    auto layout = pango_->layout(pango_->drawing.get(), *font, text);
    // The baseline sits one descent above the box bottom. The layout is moved up by its own
    // baseline offset so both baselines line up.
    double baseline = pos.bottom() - font->metrics.descent;
    double layoutBaseline = pango_layout_get_baseline(layout.get()) / double(PANGO_SCALE);
    cairo_save(cr);
    webSetColor(cr, color);
    cairo_move_to(cr, pos.x, baseline - layoutBaseline);
    pango_cairo_show_layout(cr, layout.get());
    double thickness = font->underlineThickness;
    if (font->decoration & litehtml::font_decoration_underline)
        cairo_rectangle(cr, pos.x, baseline + std::max(1.0, font->underlinePosition), pos.width, thickness);
    if (font->decoration & litehtml::font_decoration_linethrough)
        cairo_rectangle(cr, pos.x, baseline - font->metrics.x_height / 2.0, pos.width, thickness);
    if (font->decoration & litehtml::font_decoration_overline)
        cairo_rectangle(cr, pos.x, baseline - font->metrics.ascent, pos.width, thickness);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Converts at 96 px per inch, matching the resolution in get_media_features: 12 pt gives 16 px.
int WebDocumentContainer::pt_to_px(int pt) const { return static_cast<int>(std::lround(pt * 96.0 / 72.0)); }

int WebDocumentContainer::get_default_font_size() const { return kWebDefaultFontSize; }

const litehtml::tchar_t* WebDocumentContainer::get_default_font_name() const { return "sans-serif"; }

// Break opportunities by ICU's line rules: between words, and between CJK characters. White
// space goes out one character at a time, so that preformatted text keeps its line ends.
void WebDocumentContainer::split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                                      const std::function<void(const litehtml::tchar_t*)>& on_space) {
    std::string_view all(text ? text : "");
    auto emitRun = [&](std::string_view run) {
        size_t i = 0;
        while (i < run.size()) {
            if (webSpaceChar(static_cast<unsigned char>(run[i]))) {
                // Each white-space character goes out alone. "a  b" gives word "a", space, space,
                // word "b".
                on_space(std::string(1, run[i]).c_str());
                ++i;
                continue;
            }
            size_t j = i;
            while (j < run.size() && !webSpaceChar(static_cast<unsigned char>(run[j]))) ++j;
            on_word(std::string(run.substr(i, j - i)).c_str());
            i = j;
        }
    };
    UBreakIterator* breaks = lineBreaks_->iterator.get();
    UErrorCode status = U_ZERO_ERROR;
    // The UText reads the caller's bytes in place, so the text must stay valid until the iterator
    // is detached below.
    TextHandle ut{utext_openUTF8(nullptr, all.data(), static_cast<int64_t>(all.size()), &status)};
    if (breaks && U_SUCCESS(status)) ubrk_setUText(breaks, ut.get(), &status);
    if (!breaks || U_FAILURE(status)) {
        // If ICU is unavailable, the whole text is treated as one segment, so words break only at
        // white space.
        emitRun(all);
        return;
    }
    // The iterator must not outlive its text: detach it on every path.
    ScopeExit detach([breaks] {
        UErrorCode ignored = U_ZERO_ERROR;
        ubrk_setText(breaks, nullptr, 0, &ignored);
    });
    int32_t start = ubrk_first(breaks);
    for (int32_t end = ubrk_next(breaks); end != UBRK_DONE; start = end, end = ubrk_next(breaks))
        emitRun(all.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

void WebDocumentContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    switch (tt) {
        case litehtml::text_transform_uppercase: text = utf::toUpper(text); break;
        case litehtml::text_transform_lowercase: text = utf::toLower(text); break;
        case litehtml::text_transform_capitalize: {
            size_t first = 0;
            while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
            size_t next = first + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
            if (first < text.size()) text = utf::toUpper(text.substr(0, next)) + text.substr(next);
            break;
        }
        default: break;
    }
}

// ---- pictures ----

void WebDocumentContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
    std::string base = baseurl && *baseurl ? web_url::resolve(baseURL_, baseurl) : baseURL_;
    std::string url = web_url::resolve(base, webTrimmed(src));
    // asked_ makes each resolved address count once per container, whether it ended up decoded or
    // queued.
    if (url.empty() || !asked_.insert(url).second) return;
    if (web_url::schemeOf(url) == "data") {
        auto resource = WebResourceLoading::decodeDataURL(url);
        // "data:" pictures are decoded at once. If decoding fails, null is stored, which later
        // reads as size 0 by 0 and is not drawn.
        images_[url] = resource ? web_picture::decode(resource->data) : nullptr;
        return;
    }
    wanted_.push_back(url);
}

void WebDocumentContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                                          litehtml::size& sz) {
    std::string base = baseurl && *baseurl ? web_url::resolve(baseURL_, baseurl) : baseURL_;
    auto it = images_.find(web_url::resolve(base, webTrimmed(src)));
    if (it == images_.end() || !it->second) {
        // Unknown or failed pictures report 0 by 0 until setImage supplies one and the page is
        // laid out again.
        sz.width = sz.height = 0;
        return;
    }
    sz.width = it->second->width();
    sz.height = it->second->height();
}

void WebDocumentContainer::drawImage(cairo_t* cr, const CGImage& image, const litehtml::background_paint& bg) {
    if (bg.image_size.width <= 0 || bg.image_size.height <= 0) return;
    // The surface reads the picture's bytes in place, so the image must outlive this fill.
    SurfaceHandle surface{cairo_image_surface_create_for_data(const_cast<uint8_t*>(image.data()), CAIRO_FORMAT_ARGB32,
                                                              image.width(), image.height(),
                                                              static_cast<int>(image.bytesPerRow()))};
    PatternHandle pattern{cairo_pattern_create_for_surface(surface.get())};
    cairo_matrix_t m;
    // Maps user space to picture pixels: the translation runs first, then the scale. A 200-px-wide
    // picture shown 100 wide at x = 10 scales by 2, so user x = 10 reads source x = 0.
    cairo_matrix_init_scale(&m, image.width() / double(bg.image_size.width),
                            image.height() / double(bg.image_size.height));
    cairo_matrix_translate(&m, -bg.position_x, -bg.position_y);
    cairo_pattern_set_matrix(pattern.get(), &m);
    cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_GOOD);
    const auto& clip = bg.clip_box;
    double x = clip.x, y = clip.y, w = clip.width, h = clip.height;
    switch (bg.repeat) {
        case litehtml::background_repeat_no_repeat:
            // Padded, so that a scaled picture keeps crisp edges instead of fading out.
            x = bg.position_x, y = bg.position_y, w = bg.image_size.width, h = bg.image_size.height;
            cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
            break;
        case litehtml::background_repeat_repeat_x:
            // repeat-x fills one picture-high band across the clip box; repeat-y, below, fills one
            // picture-wide column. Any other repeat tiles the whole clip box.
            y = bg.position_y, h = bg.image_size.height;
            cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
            break;
        case litehtml::background_repeat_repeat_y:
            x = bg.position_x, w = bg.image_size.width;
            cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
            break;
        default: cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT); break;
    }
    cairo_set_source(cr, pattern.get());
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// ---- boxes ----

void WebDocumentContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
    auto* cr = webContainerHandle<cairo_t>(hdc);
    if (!cr) return;
    cairo_save(cr);
    const auto& c = bg.clip_box;
    webRoundedRect(cr, c.x, c.y, c.width, c.height, bg.border_radius);
    // Every later paint, colour or picture, stays inside the rounded clip box until the restore.
    cairo_clip(cr);
    if (bg.color.alpha > 0) {
        webSetColor(cr, bg.color);
        cairo_paint(cr);
    }
    if (!bg.image.empty()) {
        std::string base = bg.baseurl.empty() ? baseURL_ : web_url::resolve(baseURL_, bg.baseurl);
        auto it = images_.find(web_url::resolve(base, webTrimmed(bg.image.c_str())));
        // A picture that has not arrived, or failed, leaves only the colour drawn.
        if (it != images_.end() && it->second) drawImage(cr, *it->second, bg);
    }
    cairo_restore(cr);
}

void WebDocumentContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b,
                                        const litehtml::position& pos, bool) {
    auto* cr = webContainerHandle<cairo_t>(hdc);
    if (!cr) return;
    cairo_save(cr);
    const double x = pos.x, y = pos.y, w = pos.width, h = pos.height;
    const auto& r = b.radius;
    bool rounded = r.top_left_x > 0 || r.top_right_x > 0 || r.bottom_left_x > 0 || r.bottom_right_x > 0;
    // Rounded borders are drawn as one ring in the top edge's colour. This happens only when the
    // top edge is visible; other rounded borders fall through to the straight sides.
    if (rounded && webVisible(b.top)) {
        // One ring between the outer rounded edge and the inner one.
        webRoundedRect(cr, x, y, w, h, r);
        litehtml::border_radiuses inner = r;
        // The inner radii shrink by the adjoining border widths; results below zero are treated as
        // zero when the path is built.
        inner.top_left_x -= b.left.width, inner.top_left_y -= b.top.width;
        inner.top_right_x -= b.right.width, inner.top_right_y -= b.top.width;
        inner.bottom_right_x -= b.right.width, inner.bottom_right_y -= b.bottom.width;
        inner.bottom_left_x -= b.left.width, inner.bottom_left_y -= b.bottom.width;
        webRoundedRect(cr, x + b.left.width, y + b.top.width, w - b.left.width - b.right.width,
                       h - b.top.width - b.bottom.width, inner);
        // Even-odd filling of the outer and inner paths paints only the band between them.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        webSetColor(cr, b.top.color);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    auto side = [cr](const litehtml::border& edge, double sx, double sy, double sw, double sh, bool horizontal) {
        if (!webVisible(edge)) return;
        webSetColor(cr, edge.color);
        if (edge.style == litehtml::border_style_dotted || edge.style == litehtml::border_style_dashed) {
            // Dotted edges use dashes one border-width long; dashed edges use three widths, so a
            // 2-px dashed border has 6-px dashes and gaps.
            double dash = edge.style == litehtml::border_style_dotted ? edge.width : edge.width * 3.0;
            cairo_set_dash(cr, &dash, 1, 0);
            cairo_set_line_width(cr, edge.width);
            if (horizontal) {
                cairo_move_to(cr, sx, sy + sh / 2);
                cairo_line_to(cr, sx + sw, sy + sh / 2);
            } else {
                cairo_move_to(cr, sx + sw / 2, sy);
                cairo_line_to(cr, sx + sw / 2, sy + sh);
            }
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
            return;
        }
        // Solid sides are filled rectangles. Horizontal sides span the full width, so corners are
        // painted by both edges that meet there.
        cairo_rectangle(cr, sx, sy, sw, sh);
        cairo_fill(cr);
    };
    side(b.top, x, y, w, b.top.width, true);
    side(b.bottom, x, y + h - b.bottom.width, w, b.bottom.width, true);
    side(b.left, x, y, b.left.width, h, false);
    side(b.right, x + w - b.right.width, y, b.right.width, h, false);
    cairo_restore(cr);
}

void WebDocumentContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    auto* cr = webContainerHandle<cairo_t>(hdc);
    if (!cr) return;
    const auto& p = marker.pos;
    if (!marker.image.empty()) {
        std::string base = marker.baseurl && *marker.baseurl ? web_url::resolve(baseURL_, marker.baseurl) : baseURL_;
        auto it = images_.find(web_url::resolve(base, webTrimmed(marker.image.c_str())));
        // An image marker is drawn at its natural size, with its top-left corner at the marker
        // position. If the picture is missing, the shape below is drawn instead.
        if (it != images_.end() && it->second) {
            litehtml::background_paint bg;
            bg.image_size.width = it->second->width();
            bg.image_size.height = it->second->height();
            bg.position_x = p.x;
            bg.position_y = p.y;
            bg.repeat = litehtml::background_repeat_no_repeat;
            cairo_save(cr);
            drawImage(cr, *it->second, bg);
            cairo_restore(cr);
            return;
        }
    }
    cairo_save(cr);
    webSetColor(cr, marker.color);
    switch (marker.marker_type) {
        case litehtml::list_style_type_none: break;
        case litehtml::list_style_type_square:
            cairo_rectangle(cr, p.x, p.y, p.width, p.height);
            cairo_fill(cr);
            break;
        case litehtml::list_style_type_circle:
            cairo_set_line_width(cr, 1);
            // A circle is a 1-px ring, inset half a pixel so the stroke stays inside the marker
            // box; its radius is at least 0.5.
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, std::max(0.5, p.width / 2.0 - 0.5), 0, 2 * M_PI);
            cairo_stroke(cr);
            break;
        default:
            // Any type other than none, square or circle is drawn as a filled disc.
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
    }
    cairo_restore(cr);
}

void WebDocumentContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius,
                                    bool valid_x, bool valid_y) {
    if (!drawing_) return;
    // An axis the engine marks invalid is left effectively unbounded, by spanning 1e7 px either
    // side.
    constexpr double kFar = 1e7;
    cairo_save(drawing_);
    double x = valid_x ? pos.x : -kFar, w = valid_x ? pos.width : 2 * kFar;
    double y = valid_y ? pos.y : -kFar, h = valid_y ? pos.height : 2 * kFar;
    // Radii apply only when both axes are clipped.
    webRoundedRect(drawing_, x, y, w, h, valid_x && valid_y ? radius : litehtml::border_radiuses());
    cairo_clip(drawing_);
    // Each set_clip saves the cairo state once. del_clip restores once per save, and endDrawing
    // pops whatever is left.
    ++clipDepth_;
}

void WebDocumentContainer::del_clip() {
    if (!drawing_ || clipDepth_ == 0) return;
    cairo_restore(drawing_);
    --clipDepth_;
}

// ---- the page ----

void WebDocumentContainer::set_caption(const litehtml::tchar_t* caption) { title_ = caption ? caption : ""; }

void WebDocumentContainer::set_base_url(const litehtml::tchar_t* base_url) {
    std::string href = webTrimmed(base_url);
    // <base> is always resolved against the page address, not an earlier base; an empty href
    // restores the page address.
    baseURL_ = href.empty() ? pageURL_ : web_url::resolve(pageURL_, href);
}

// Style sheets named by <link> or @import: "data:" and local files are read at once; others
// are fetched by the renderer, which parses the page again once they are in.
void WebDocumentContainer::import_css(litehtml::tstring& text, const litehtml::tstring& url,
                                      litehtml::tstring& baseurl) {
    std::string base = baseurl.empty() ? baseURL_ : web_url::resolve(baseURL_, baseurl);
    std::string address = web_url::resolve(base, webStyleSheetAddress(url));
    // The engine resolves addresses inside the sheet against this output value, so relative
    // @imports follow the sheet's own address.
    baseurl = address;
    std::string scheme = web_url::schemeOf(address);
    if (scheme == "data") {
        if (auto resource = WebResourceLoading::decodeDataURL(address);
            resource && resource->data.size() <= kWebMaxImportedStyleBytes)
            text = WebResourceLoading::decodeText(resource->data, resource->textEncodingName);
        return;
    }
    if (scheme == "file") {
        // Only local pages may read local files.
        if (web_url::schemeOf(pageURL_) == "file") text = readLocalStyleSheet(address);
        return;
    }
    // After dropStyleSheets, an address keeps its entry with empty text, so it reads as empty here
    // and is not queued again.
    if (auto it = styleSheets_.find(address); it != styleSheets_.end()) {
        text = it->second;
        return;
    }
    // Each address is queued once, and at most kMaximumStyleSheets addresses are asked for per
    // container; any beyond that stay empty.
    if (askedSheets_.size() < kMaximumStyleSheets && askedSheets_.insert(address).second)
        wantedSheets_.push_back(address);
}

std::vector<std::string> WebDocumentContainer::takeWantedStyleSheets() {
    std::vector<std::string> out;
    out.swap(wantedSheets_);
    return out;
}

void WebDocumentContainer::setStyleSheet(const std::string& url, std::string text) {
    styleSheets_[url] = std::move(text);
}

void WebDocumentContainer::dropStyleSheets() {
    // Only the texts are freed; the keys stay, so a later parse does not fetch the same sheets
    // again.
    for (auto& [url, text] : styleSheets_) text.clear();
}

void WebDocumentContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) {}

// Taps are hit-tested by the renderer itself, which asks the web view's delegate.
void WebDocumentContainer::on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) {}

void WebDocumentContainer::set_cursor(const litehtml::tchar_t*) {}

void WebDocumentContainer::get_client_rect(litehtml::position& client) const {
    client = litehtml::position(0, 0, viewportWidth_, viewportHeight_);
}

std::shared_ptr<litehtml::element> WebDocumentContainer::create_element(const litehtml::tchar_t*,
                                                                        const litehtml::string_map&,
                                                                        const std::shared_ptr<litehtml::document>&) {
    // Returning null lets the engine make its own element for every tag.
    return nullptr;
}

void WebDocumentContainer::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    // The viewport doubles as the device size, so width and device-width media queries give the
    // same answer.
    media.width = viewportWidth_;
    media.height = viewportHeight_;
    media.device_width = viewportWidth_;
    media.device_height = viewportHeight_;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

void WebDocumentContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    language = "zh";
    culture = "zh-CN";
}

}  // namespace platform::ui
