/*
 * Keeps the bar's background colour in step with its style and tint: initWithFrame and both
 * setters store their value, then call showStyle to set the background.
 */
#include "platform/ui/UIToolbar.h"

#include <utility>

namespace platform::ui {

void UIToolbar::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    showStyle();
}

void UIToolbar::setBarStyle(UIBarStyle style) {
    style_ = style;
    showStyle();
}

void UIToolbar::setTintColor(UIColorRef color) {
    tint_ = std::move(color);
    showStyle();
}

void UIToolbar::showStyle() {
    // A set tint overrides any bar style.
    if (tint_) setBackgroundColor(tint_);
    else if (style_ == UIBarStyleDefault) setBackgroundColor(UIColor::colorWithRed(0.43, 0.52, 0.62, 1));
    else setBackgroundColor(UIColor::colorWithRed(0.1, 0.1, 0.1, style_ == UIBarStyleBlackTranslucent ? 0.7 : 1));
}

}  // namespace platform::ui
