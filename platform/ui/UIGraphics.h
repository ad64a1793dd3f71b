#pragma once
// UIKit's graphics context stack: image contexts and the context that drawRect: draws into.
// Main thread only, like the platform's.
#include <memory>

#include "platform/ui/Geometry.h"

namespace platform::ui {

class CGContext;
class UIImage;

// A new bitmap context of `size` points made current (scale 0 means the screen's scale, 1).
// An empty size pushes no usable context: the current context is null until it is ended.
void UIGraphicsBeginImageContext(CGSize size);
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, double scale);
// The image drawn so far in the current image context; null when the top is not one.
std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext();
// Ends the innermost image context (contexts pushed above it by UIGraphicsPushContext go too).
void UIGraphicsEndImageContext();

void UIGraphicsPushContext(CGContext& context);
// Pops a context pushed with UIGraphicsPushContext (not an image context).
void UIGraphicsPopContext();
// The current context, or null.
CGContext* UIGraphicsGetCurrentContext();

}  // namespace platform::ui
