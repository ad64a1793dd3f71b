#pragma once
// The gallery's clipping check: every label a screen shows holds its text. A label's text, laid
// out as the label draws it (its font, width, line count and line-break mode), must fit the
// label's frame: no line wider than the frame, no lines taller than it (the label centres its
// text, so those lines are cut through their glyphs at the top and bottom), and text that does
// not fit the lines dropped only behind an ellipsis, never silently.
#include <string>

namespace platform::ui {
class UILabel;
}

namespace tools::gallery {

// Why the label's text does not fit its frame; empty when it does.
std::string labelFitFault(const platform::ui::UILabel& label);

// One line per shown label whose text does not fit ("  <view line>: <why>"); empty when none.
std::string clippedLabelsOnScreen();

}  // namespace tools::gallery
