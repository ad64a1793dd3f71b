#include "platform/ui/PangoText.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"

#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIFont.h"

namespace platform::ui {
namespace pango_text {

const char* familyList() { return "DejaVu Sans,WenQuanYi Micro Hei"; }

PangoLayoutHandle makeLayout(cairo_t* cr, std::string_view text, const UIFont& font) {
    // The context and the layout copy the options and the description they are given.
    CairoFontOptionsHandle options(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    PangoLayoutHandle layout(pango_cairo_create_layout(cr));
    pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options.get());
    pango_layout_context_changed(layout.get());

    PangoFontDescriptionHandle desc(pango_font_description_new());
    pango_font_description_set_family(desc.get(), familyList());
    pango_font_description_set_weight(desc.get(), font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc.get(), font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(desc.get(), font.pointSize() * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), desc.get());
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
}

namespace {

std::string pangoLayoutKey(std::string_view text, const UIFont& font) {
    std::string key = std::to_string(font.pointSize());
    key += font.isBold() ? 'b' : '-';
    key += font.isItalic() ? 'i' : '-';
    key += '\n';
    key += text;
    return key;
}

// The layouts kept between drawings, by font and text. Bounded: a full shelf starts again.
class PangoLayoutShelf {
public:
    static PangoLayoutShelf& shared() {
        static NoDestructor<PangoLayoutShelf> shelf;  // never destroyed: drawing may run at exit
        return *shelf;
    }
    PangoLayoutHandle take(const std::string& key) {
        platform::MutexLock lock(mutex_);
        auto it = layouts_.find(key);
        if (it == layouts_.end()) return nullptr;
        PangoLayoutHandle layout = std::move(it->second);
        layouts_.erase(it);
        return layout;
    }
    void giveBack(std::string key, PangoLayoutHandle layout) {
        platform::MutexLock lock(mutex_);
        if (layouts_.size() >= kMostKept) layouts_.clear();
        layouts_.try_emplace(std::move(key), std::move(layout));
    }

private:
    static constexpr size_t kMostKept = 512;
    platform::Mutex mutex_;
    std::unordered_map<std::string, PangoLayoutHandle> layouts_ GUARDED_BY(mutex_);
};

}  // namespace

void bringLayoutTo(cairo_t* cr, PangoLayout* layout) {
    cairo_matrix_t now;
    cairo_get_matrix(cr, &now);
    const PangoMatrix identity = PANGO_MATRIX_INIT;
    const PangoMatrix* laidOutAt = pango_context_get_matrix(pango_layout_get_context(layout));
    if (!laidOutAt) laidOutAt = &identity;
    if (laidOutAt->xx == now.xx && laidOutAt->yx == now.yx && laidOutAt->xy == now.xy && laidOutAt->yy == now.yy)
        return;
    pango_cairo_update_layout(cr, layout);
}

// A kept layout's key: the font and text, and the matrix it is laid out at without its
// translation (a label squeezed into its box is laid out at the squeezed scale as well).
std::string keptLayoutKey(cairo_t* cr, std::string_view text, const UIFont& font) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    char scale[128];
    std::snprintf(scale, sizeof scale, "%a %a %a %a\n", m.xx, m.yx, m.xy, m.yy);
    return scale + pangoLayoutKey(text, font);
}

KeptLayout::KeptLayout(cairo_t* cr, std::string_view text, const UIFont& font)
    : key_(keptLayoutKey(cr, text, font)), layout_(PangoLayoutShelf::shared().take(key_)) {
    if (layout_) bringLayoutTo(cr, layout_.get());
    else layout_ = makeLayout(cr, text, font);
}

KeptLayout::~KeptLayout() {
    if (layout_) PangoLayoutShelf::shared().giveBack(std::move(key_), std::move(layout_));
}

CGSize logicalSize(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

}  // namespace pango_text

namespace {

// Widths of texts measured before, per font: screens lay out the same texts on every frame.
// Bounded: a full table starts again.
class PangoWidthCache {
public:
    std::optional<CGFloat> find(const std::string& key) const {
        platform::MutexLock lock(mutex_);
        auto it = widths_.find(key);
        if (it == widths_.end()) return std::nullopt;
        return it->second;
    }
    void keep(std::string key, CGFloat width) {
        platform::MutexLock lock(mutex_);
        if (widths_.size() >= kMostKept) widths_.clear();
        widths_.emplace(std::move(key), width);
    }

private:
    static constexpr size_t kMostKept = 8192;
    mutable platform::Mutex mutex_;
    std::unordered_map<std::string, CGFloat> widths_ GUARDED_BY(mutex_);
};

// Each character's advance along one shaped line: the glyph strings' logical widths, run by
// run (a cluster of several characters shares its width among them). Empty when Pango's
// characters do not line up with `count`.
std::vector<CGFloat> pangoCharacterWidths(PangoLayout* layout, const char* text, size_t count) {
    std::vector<CGFloat> widths(count, 0);
    PangoLayoutIterHandle iter(pango_layout_get_iter(layout));
    std::vector<int> units;
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter.get());
        if (!run) continue;
        const PangoItem* item = run->item;
        const auto first = static_cast<size_t>(g_utf8_pointer_to_offset(text, text + item->offset));
        const auto chars = static_cast<size_t>(item->num_chars);
        if (first + chars > count) return {};
        units.assign(chars, 0);
        pango_glyph_string_get_logical_widths(run->glyphs, text + item->offset, item->length,
                                              static_cast<int>(item->analysis.level), units.data());
        for (size_t i = 0; i < chars; ++i) widths[first + i] = static_cast<CGFloat>(units[i]) / PANGO_SCALE;
    } while (pango_layout_iter_next_run(iter.get()));
    return widths;
}

// Glyph positions as Pango shapes a run of text with the installed fonts, measured on a
// scratch surface.
class PangoMeasurer : public TextMeasurer {
public:
    PangoMeasurer()
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)), cr_(cairo_create(surface_.get())) {}
    std::string name() const override { return "pango"; }
    CGFloat advance(char32_t cp, const UIFont& font) const override {
        std::string s = encodeUtf8({cp});
        return widthOf(s, font);
    }
    CGFloat widthOf(std::string_view text, const UIFont& font) const override {
        if (text.empty()) return 0;
        std::string key = pango_text::pangoLayoutKey(text, font);
        if (auto known = widths_.find(key)) return *known;
        const CGFloat width = pango_text::logicalSize(layoutOf(text, font).get()).width;
        widths_.keep(std::move(key), width);
        return width;
    }
    std::vector<CGFloat> offsets(const std::vector<char32_t>& cps, size_t from, size_t to,
                                 const UIFont& font) const override {
        const std::string text = encodeUtf8(cps, from, to);
        std::vector<CGFloat> widths = pangoCharacterWidths(layoutOf(text, font).get(), text.c_str(), to - from);
        if (widths.empty()) return TextMeasurer::offsets(cps, from, to, font);
        std::vector<CGFloat> out{0};
        out.reserve(widths.size() + 1);
        for (CGFloat w : widths) out.push_back(out.back() + w);
        return out;
    }
    CGFloat lineHeight(const UIFont& font) const override {
        return std::ceil(pango_text::logicalSize(layoutOf("Ag", font).get()).height);
    }
    CGFloat ascender(const UIFont& font) const override {
        PangoLayoutHandle layout = layoutOf("Ag", font);
        return std::ceil(static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE);
    }

private:
    // The scratch context is shared by every caller: one layout at a time.
    PangoLayoutHandle layoutOf(std::string_view text, const UIFont& font) const {
        platform::MutexLock lock(scratchMutex_);
        return pango_text::makeLayout(cr_.get(), text, font);
    }

    CairoSurfaceHandle surface_;
    CairoHandle cr_;  // made after, and gone before, its surface
    mutable platform::Mutex scratchMutex_;
    mutable PangoWidthCache widths_;
};

}  // namespace

std::shared_ptr<TextMeasurer> TextMeasurer::makePango() { return std::make_shared<PangoMeasurer>(); }

}  // namespace platform::ui
