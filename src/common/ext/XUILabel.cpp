/*
 * Places a label's text vertically: textRectForBounds moves the base class's text rectangle within
 * the bounds by verticalAlignment_, and drawTextInRect draws into that moved rectangle.
 */
#include "src/common/ext/XUILabel.h"

namespace common::ext {

using namespace platform::ui;

void XUILabel::setVerticalAlignment(int alignment) {
    verticalAlignment_ = alignment;
    setNeedsDisplay();
}

CGRect XUILabel::textRectForBounds(const CGRect& bounds, int lines) const {
    CGRect rect = UILabel::textRectForBounds(bounds, lines);
    switch (verticalAlignment_) {
        case 0: rect.origin.y = bounds.origin.y; break;
        case 2: rect.origin.y = bounds.origin.y + bounds.size.height - rect.size.height; break;
        // Example: bounds at y 0, height 40, text height 20: top gives y 0, bottom gives 20, and
        // this middle case gives 10.
        default: rect.origin.y = bounds.origin.y + (bounds.size.height - rect.size.height) / 2; break;
    }
    return rect;
}

void XUILabel::drawTextInRect(const CGRect& rect) { UILabel::drawTextInRect(textRectForBounds(rect, numberOfLines())); }

}  // namespace common::ext
