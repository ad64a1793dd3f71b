#pragma once
// Pango helpers shared by the Cairo context and the Pango-backed measurer (internal to the UI
// layer; nothing outside platform/ui includes it).
#include <string_view>

#include "platform/ui/CairoHandles.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class UIFont;

namespace pango_text {

// A layout of one line of `text` in `font` for the cairo context (its current matrix decides
// the rendering resolution).
PangoLayoutHandle makeLayout(cairo_t* cr, std::string_view text, const UIFont& font);
// Logical size of the layout in user-space units.
CGSize logicalSize(PangoLayout* layout);
// Family list used for every font: a Latin face first, then the CJK face.
const char* familyList();

}  // namespace pango_text
}  // namespace platform::ui
