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


PangoLayout* makeLayout(cairo_t* cr, std::string_view text, const UIFont& font) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    pango_layout_context_changed(layout);

    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, familyList());
    pango_font_description_set_weight(desc, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(desc, font.pointSize() * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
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
    PangoMeasurer() {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cr_ = cairo_create(surface_);
    }
    ~PangoMeasurer() override {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    std::string name() const override { return "pango"; }
    CGFloat advance(char32_t cp, const UIFont& font) const override {
        std::string s = encodeUtf8({cp});
        return widthOf(s, font);
    }
    CGFloat widthOf(std::string_view text, const UIFont& font) const override {
        if (text.empty()) return 0;
        PangoLayout* layout = pango_text::makeLayout(cr_, text, font);
        CGFloat w = pango_text::logicalSize(layout).width;
        g_object_unref(layout);
        return w;
    }
    CGFloat lineHeight(const UIFont& font) const override {
        PangoLayout* layout = pango_text::makeLayout(cr_, "Ag", font);
        CGFloat h = pango_text::logicalSize(layout).height;
        g_object_unref(layout);
        return std::ceil(h);
    }
    CGFloat ascender(const UIFont& font) const override {
        PangoLayout* layout = pango_text::makeLayout(cr_, "Ag", font);
        CGFloat a = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
        g_object_unref(layout);
        return std::ceil(a);
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

}  // namespace

std::shared_ptr<TextMeasurer> TextMeasurer::makePango() { return std::make_shared<PangoMeasurer>(); }

}  // namespace platform::ui
