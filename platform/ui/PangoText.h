#pragma once
// Pango helpers shared by the Cairo context and the Pango-backed measurer (internal to the UI
// layer; nothing outside platform/ui includes it).
#include <string>
#include <string_view>

#include "platform/ui/CairoHandles.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class UIFont;

namespace pango_text {

// A layout of one line of `text` in `font` for the cairo context (its current matrix decides
// the rendering resolution).
PangoLayoutHandle makeLayout(cairo_t* cr, std::string_view text, const UIFont& font);
// Brings a layout to the cairo context's matrix (pango_cairo_update_layout) unless only the
// matrix's translation differs, which moves the text without changing its layout: a layout
// brought to the context again is laid out again.
void bringLayoutTo(cairo_t* cr, PangoLayout* layout);

// A layout of one line of `text` in `font` kept between drawings (a screen draws the same
// labels on every frame), lent to one drawing at a time and given back when this ends. Each
// loan brings it to the cairo context (bringLayoutTo).
class KeptLayout {
public:
    KeptLayout(cairo_t* cr, std::string_view text, const UIFont& font);
    ~KeptLayout();
    KeptLayout(const KeptLayout&) = delete;
    KeptLayout& operator=(const KeptLayout&) = delete;
    PangoLayout* get() const noexcept { return layout_.get(); }

private:
    std::string key_;
    PangoLayoutHandle layout_;
};
// Logical size of the layout in user-space units.
CGSize logicalSize(PangoLayout* layout);
// Family list used for every font: a Latin face first, then the CJK face.
const char* familyList();

}  // namespace pango_text
}  // namespace platform::ui
