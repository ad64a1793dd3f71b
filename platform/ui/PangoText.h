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
// A layout of one line of `text` in `font` kept between drawings (a screen draws the same
// labels on every frame), lent to one drawing at a time and given back when this ends. Each
// loan brings it to the cairo context's matrix and target, as a new layout would start; Pango
// lays it out again only when they differ from the last loan's.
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
