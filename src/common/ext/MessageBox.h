#pragma once
// The dark rounded message box both overlays show (a screen's own overlay and the process-wide
// one): an optional white spinner at the top and white bold 16 text below it, on black at alpha
// 0.8 with a corner radius of 8.
//
// Size: (w, h) is the text on one line; a = 28 with the spinner, else 0; the side
// S = a + sqrt(a^2 + 4wh/3) + 10. The box is 140 wide while S < 120, else S + 20, and
// max(b, 0.75 S) + 20 high, where b is 28 unless there is neither a spinner nor text height.
// A message whose line is at most 280 wide widens the box to w + 20 when that is wider, so it
// shows on one line; a longer one wraps to the box.
// The box is placed at the origin; callers centre it.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

namespace platform::ui {
class UIView;
}

namespace common::ext {

// The box's size for the text (absent text measures nothing).
platform::ui::CGSize messageBoxSize(bool withSpinner, const std::optional<std::string>& message);
// A new box holding the spinner (animating) and the label.
std::shared_ptr<platform::ui::UIView> makeMessageBox(bool withSpinner, const std::optional<std::string>& message);

}  // namespace common::ext
