#include "platform/ui/PangoText.h"

#include <pango/pangocairo.h>

#include <cstdlib>

#include <cmath>
#include <map>
#include <string>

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

CGSize logicalSize(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

}  // namespace pango_text

namespace {

// Real glyph widths from the installed fonts, measured on a scratch surface.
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
        return pango_text::logicalSize(pango_text::makeLayout(cr_.get(), text, font).get()).width;
    }
    CGFloat lineHeight(const UIFont& font) const override {
        return std::ceil(pango_text::logicalSize(pango_text::makeLayout(cr_.get(), "Ag", font).get()).height);
    }
    CGFloat ascender(const UIFont& font) const override {
        PangoLayoutHandle layout = pango_text::makeLayout(cr_.get(), "Ag", font);
        return std::ceil(static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE);
    }

private:
    CairoSurfaceHandle surface_;
    CairoHandle cr_;  // made after, and gone before, its surface
};

}  // namespace

std::shared_ptr<TextMeasurer> TextMeasurer::makePango() { return std::make_shared<PangoMeasurer>(); }

}  // namespace platform::ui
