#pragma once
// Owning handles for the Cairo and Pango objects the drawing code makes (internal to the UI
// layer). Each releases its object with the library's own function; CairoSurfaceRef shares a
// surface by Cairo's reference count.
#include <cairo.h>
#include <pango/pangocairo.h>

#include "platform/foundation/Handle.h"

namespace platform::ui {

using CairoHandle = platform::UniqueHandle<cairo_t, cairo_destroy>;
using CairoSurfaceHandle = platform::UniqueHandle<cairo_surface_t, cairo_surface_destroy>;
using CairoSurfaceRef = platform::RefHandle<cairo_surface_t, cairo_surface_reference, cairo_surface_destroy>;
using CairoPatternHandle = platform::UniqueHandle<cairo_pattern_t, cairo_pattern_destroy>;
using CairoFontOptionsHandle = platform::UniqueHandle<cairo_font_options_t, cairo_font_options_destroy>;
using PangoLayoutHandle = platform::UniqueHandle<PangoLayout, g_object_unref>;
using PangoFontDescriptionHandle = platform::UniqueHandle<PangoFontDescription, pango_font_description_free>;
using PangoLayoutIterHandle = platform::UniqueHandle<PangoLayoutIter, pango_layout_iter_free>;

}  // namespace platform::ui
