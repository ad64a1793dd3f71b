/*
 * Each function checks the font and asks the shared TextMeasurer for a size or a layout. The
 * drawing functions send each laid-out line to the current context's showTextLine, one line height
 * apart. They return the layout's size even when no context is current.
 */
#include "platform/ui/StringDrawing.h"

#include <cmath>

#include "platform/ui/CGContext.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIGraphics.h"

namespace platform::ui::string_drawing {

CGSize sizeWithFont(std::string_view text, const UIFontRef& font) {
    if (!font) return {};
    return TextMeasurer::shared().sizeOf(text, *font);
}

CGSize sizeWithFont(std::string_view text, const UIFontRef& font, CGSize constrainedSize, NSLineBreakMode mode) {
    if (!font) return {};
    return TextMeasurer::shared().sizeOf(text, *font, constrainedSize, mode);
}

CGSize sizeWithFont(std::string_view text, const UIFontRef& font, CGFloat width, NSLineBreakMode mode) {
    if (!font) return {};
    return TextMeasurer::shared().sizeOf(text, *font, width, mode);
}

CGSize drawAtPoint(std::string_view text, CGPoint point, const UIFontRef& font) {
    if (!font || text.empty()) return {};
    // Clipping with at most one line lays each paragraph out unbroken and keeps only the first, so
    // text after a newline is neither drawn nor measured.
    auto layout = TextMeasurer::shared().layout(text, *font, 0, 1, NSLineBreakByClipping);
    if (auto* ctx = UIGraphicsGetCurrentContext(); ctx && !layout.lines.empty())
        ctx->showTextLine(layout.lines[0].text, CGRectMake(point.x, point.y, layout.lines[0].width, layout.lineHeight),
                          *font);
    return layout.size;
}

CGSize drawInRect(std::string_view text, const CGRect& rect, const UIFontRef& font, NSLineBreakMode mode,
                  NSTextAlignment alignment) {
    if (!font || text.empty()) return {};
    const auto& m = TextMeasurer::shared();
    CGFloat lh = m.lineHeight(*font);
    // This counts the lines that fit the height, with 1e-7 absorbing rounding: height 44 with line
    // height 22 gives 2, and height 21 still gives 1. A zero height or line height leaves 0, which
    // sets no line limit.
    int maxLines =
        rect.size.height > 0 && lh > 0 ? std::max(1, static_cast<int>(std::floor(rect.size.height / lh + 1e-7))) : 0;
    auto layout = m.layout(text, *font, rect.size.width, maxLines, mode);
    if (auto* ctx = UIGraphicsGetCurrentContext()) {
        for (size_t i = 0; i < layout.lines.size(); ++i) {
            const auto& line = layout.lines[i];
            CGFloat x = rect.origin.x;
            // The shift is the room the line leaves: in a rect 100 wide, a line of 60 moves 20 for
            // centre and 40 for right.
            if (alignment == NSTextAlignmentCenter) x += (rect.size.width - line.width) / 2;
            if (alignment == NSTextAlignmentRight) x += rect.size.width - line.width;
            ctx->showTextLine(line.text, CGRectMake(x, rect.origin.y + lh * static_cast<CGFloat>(i), line.width, lh),
                              *font);
        }
    }
    return layout.size;
}

}  // namespace platform::ui::string_drawing
