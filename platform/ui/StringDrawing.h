#pragma once
// NSString's UIKit drawing and measuring additions as free functions. Measurement goes through
// the shared TextMeasurer; drawing into UIGraphicsGetCurrentContext() in its fill colour.
// A null font measures and draws nothing.
#include <string_view>

#include "platform/ui/Geometry.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UITypes.h"

namespace platform::ui::string_drawing {

// sizeWithFont: — one line.
CGSize sizeWithFont(std::string_view text, const UIFontRef& font);
// sizeWithFont:constrainedToSize:lineBreakMode:
CGSize sizeWithFont(std::string_view text, const UIFontRef& font, CGSize constrainedSize,
                    NSLineBreakMode mode = NSLineBreakByWordWrapping);
// sizeWithFont:forWidth:lineBreakMode: — one line fitted to the width.
CGSize sizeWithFont(std::string_view text, const UIFontRef& font, CGFloat width, NSLineBreakMode mode);

// drawAtPoint:withFont: — one line with its top-left at the point; answers its size.
CGSize drawAtPoint(std::string_view text, CGPoint point, const UIFontRef& font);
// drawInRect:withFont:lineBreakMode:alignment: — wrapped into the rectangle from its top.
CGSize drawInRect(std::string_view text, const CGRect& rect, const UIFontRef& font,
                  NSLineBreakMode mode = NSLineBreakByWordWrapping, NSTextAlignment alignment = NSTextAlignmentLeft);

}  // namespace platform::ui::string_drawing
