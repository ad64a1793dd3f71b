#pragma once
// Navigation bar backgrounds: an image view (tag 999) kept behind the bar's content, an alpha
// carried in the bar's tag (hundredths), and the "top_bg.png" artwork drawn as background.
// installNavigationBarAdditions() puts the drawing and subview hooks on every bar; the
// application calls it once at start-up.
#include <memory>

#include "platform/ui/Geometry.h"
#include "platform/ui/UIImage.h"

namespace platform::ui {
class UINavigationBar;
}

namespace common::ext {

inline constexpr int kNavigationBarBackgroundTag = 999;

void installNavigationBarAdditions();
// Puts the image in an image view tagged 999: into the bar's own background view when it has
// one, else into the bar behind everything. The previous one goes.
void setBackgroundImage(platform::ui::UINavigationBar& bar, const platform::ui::UIImageRef& image);
// After a subview is added, the view tagged 999 goes behind the others.
void navigationBarDidAddSubview(platform::ui::UINavigationBar& bar);
// Sets the tag and asks the bar to redraw.
void setNavigationBarTag(platform::ui::UINavigationBar& bar, int tag);
// tag = alpha x 100 (truncated), and "top_bg.png" at that alpha as the default background.
void setBackgroundAlpha(platform::ui::UINavigationBar& bar, double alpha);
// Draws "top_bg.png" at its own size from the top-left: alpha tag/100 when the tag is 1 or
// more, else 0.5 for a translucent bar and 1.0 otherwise. False without the artwork.
bool drawCustomBackgroundInRect(platform::ui::UINavigationBar& bar, const platform::ui::CGRect& rect);
// A gradient of whites 0.6, 0.3, 0.2, 0.0 at 0, 0.5, 0.5, 1 down the rectangle (alpha 0.5 for
// the black-translucent style), drawn past its end.
void drawSystemBackgroundInRect(platform::ui::UINavigationBar& bar, const platform::ui::CGRect& rect);

}  // namespace common::ext
