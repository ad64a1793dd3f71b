#pragma once
// Shared drawing helpers: rounded-rectangle paths, gradients from colour lists and the rounded
// background image of text buttons.
#include <vector>

#include "platform/ui/CGGradient.h"
#include "platform/ui/CGPath.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"

namespace platform::ui {
class CGContext;
}

namespace common::ext {

// Adds a closed rounded rectangle to the context's path: from the middle of the left side,
// corners top-left, top-right, bottom-right, bottom-left, each arc ending mid-way along the
// next side.
void addRoundedRectPath(platform::ui::CGContext& context, const platform::ui::CGRect& rect, double radius);
// The same shape as a new path.
platform::ui::CGPathRef createRoundedRectPath(const platform::ui::CGRect& rect, double radius);

// A gradient from colours given by their components: 4 are red, green, blue, alpha; 2 are
// grey, alpha; 3 are red, green, blue and 1 is grey, both opaque; other counts give black.
// Null when the counts of colours and locations differ or there are no colours.
platform::ui::CGGradientRef createGradientWithColors(const std::vector<std::vector<double>>& colorComponents,
                                                     const std::vector<double>& locations);
platform::ui::CGGradientRef createGradientWithColors(const std::vector<platform::ui::UIColorRef>& colors,
                                                     const std::vector<double>& locations);

// A button background of `size`: a rounded rectangle (radius 5) inset by 2 points (and 1 more
// at the bottom, room for its shadow) in the border colour under a soft black shadow, and
// inside it, 1 point in, the same shape in the inner colour.
platform::ui::UIImageRef createRoundedButtonImage(const platform::ui::UIColorRef& innerColor,
                                                  const platform::ui::UIColorRef& borderColor,
                                                  platform::ui::CGSize size);

}  // namespace common::ext
