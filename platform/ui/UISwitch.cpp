/*
 * Implements a fixed-size on/off control. Every frame passed in is cut to kWidth by kHeight,
 * keeping only its origin. A state or tint change only marks it for redraw. touchesEnded flips the
 * value for a tap that ends inside, lets the base control finish the touch, and then sends
 * value-changed. drawRect paints the track and the knob from on_ and the tint.
 */
#include "platform/ui/UISwitch.h"

#include "platform/ui/CALayer.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UITouch.h"

namespace platform::ui {

void UISwitch::initWithFrame(const CGRect& frame) {
    // (10,20,200,100) becomes (10,20,79,27).
    UIControl::initWithFrame(CGRectMake(frame.origin.x, frame.origin.y, kWidth, kHeight));
    // Clear and not opaque, so the corners outside the rounded track show what lies behind.
    setBackgroundColor(nullptr);
    setOpaque(false);
    setNeedsDisplay();
}

void UISwitch::setFrame(const CGRect& frame) {
    UIControl::setFrame(CGRectMake(frame.origin.x, frame.origin.y, kWidth, kHeight));
}

// The animated flag is ignored, and an unchanged value skips the redraw.
void UISwitch::setOn(bool on, bool) {
    if (on_ == on) return;
    on_ = on;
    setNeedsDisplay();
}

void UISwitch::setOnTintColor(UIColorRef color) {
    onTint_ = std::move(color);
    setNeedsDisplay();
}

void UISwitch::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // Read before the base class handles the touch.
    const bool wasTracking = isTracking();
    // Only the first touch decides whether the tap ended inside.
    const bool inside = !touches.empty() && pointInside(touches.front()->locationInView(this), event);
    // Flipped before the touch-up actions run, so they read the new value.
    if (wasTracking && inside) setOn(!on_);
    UIControl::touchesEnded(touches, event);
    // Sent after the base class's touch-up handling, so value-changed comes last.
    if (wasTracking && inside) sendActionsForControlEvents(UIControlEventValueChanged);
}

CGSize UISwitch::sizeThatFits(CGSize) const { return CGSizeMake(kWidth, kHeight); }

void UISwitch::drawRect(const CGRect&) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    // The half-point inset keeps the 1-wide stroke inside the bounds: 79x27 becomes 78x26 at
    // (0.5,0.5), and the radius is 13.
    const CGRect b = CGRectInset(bounds(), 0.5, 0.5);
    const double radius = b.size.height / 2;
    ctx->saveGState();
    ctx->setFillColorWithColor(on_ ? (onTint_ ? onTint_ : UIColor::colorWithRed(0.0, 0.5, 0.92, 1))
                                   : UIColor::colorWithWhite(0.93, 1));
    ctx->addPath(roundedRectPath(b, radius));
    ctx->fillPath();
    ctx->setStrokeColorWithColor(UIColor::colorWithWhite(0.65, 1));
    ctx->setLineWidth(1);
    ctx->addPath(roundedRectPath(b, radius));
    ctx->strokePath();
    const CGFloat knob = b.size.height - 2;
    // The knob is 24 across; when on, x = 0.5+78-24-1 = 53.5, and when off, x = 1.5.
    const CGFloat x = on_ ? b.origin.x + b.size.width - knob - 1 : b.origin.x + 1;
    const CGRect thumb = CGRectMake(x, b.origin.y + 1, knob, knob);
    ctx->setFillColorWithColor(UIColor::whiteColor());
    ctx->fillEllipseInRect(thumb);
    ctx->strokeEllipseInRect(thumb);
    ctx->restoreGState();
}

void UISwitch::describeAttributes(std::string& out) const {
    UIControl::describeAttributes(out);
    out += on_ ? " on" : " off";
}

}  // namespace platform::ui
