/*
 * Draws a tab background and forwards taps. drawRect fills the shape from tabBgOpenShape closed
 * along the bottom, then strokes the same open shape inset by half the border width. The colour
 * setters redraw at once. addTarget keeps the action and attaches a one-finger, one-tap recognizer
 * whose handler sends it once the gesture has ended.
 */
#include "src/common/ext/BTabBgView.h"

#include "platform/ui/CGContext.h"
#include "platform/ui/Perform.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UITapGestureRecognizer.h"

namespace common::ext {

using namespace platform::ui;

namespace {

constexpr double kTabCornerRadius = 8;

// Left side up, rounded top corners, right side down to `rect`'s bottom; not closed.
void tabBgOpenShape(CGContext& c, const CGRect& rect) {
    // Each arc turns toward the next corner with radius 8, rounding only the two top corners.
    c.moveToPoint(CGRectGetMinX(rect), CGRectGetMaxY(rect));
    c.addArcToPoint(CGRectGetMinX(rect), CGRectGetMinY(rect), CGRectGetMidX(rect), CGRectGetMinY(rect),
                    kTabCornerRadius);
    c.addArcToPoint(CGRectGetMaxX(rect), CGRectGetMinY(rect), CGRectGetMaxX(rect), CGRectGetMaxY(rect),
                    kTabCornerRadius);
    c.addLineToPoint(CGRectGetMaxX(rect), CGRectGetMaxY(rect));
}

}  // namespace

void BTabBgView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    bgColor_ = UIColor::colorWithWhite(0.3, 0.3);
    borderColor_ = UIColor::colorWithWhite(0.6, 0.8);
    // Width 0 by default until setBorderWidth changes it.
    borderWidth_ = 0;
    setBackgroundColor(UIColor::clearColor());
}

void BTabBgView::setBgColor(UIColorRef color) {
    bgColor_ = std::move(color);
    setNeedsDisplay();
}

void BTabBgView::setBorderColor(UIColorRef color) {
    borderColor_ = std::move(color);
    setNeedsDisplay();
}

void BTabBgView::addTarget(const TargetAction& action) {
    action_ = action;
    auto tap = UITapGestureRecognizer::create(
        TargetAction(std::static_pointer_cast<BTabBgView>(shared_from_this()), &BTabBgView::handleTap));
    tap->setNumberOfTapsRequired(1);
    tap->setNumberOfTouchesRequired(1);
    addGestureRecognizer(tap);
}

void BTabBgView::handleTap(UITapGestureRecognizer* recognizer) {
    // Only an ended tap with a stored action is passed on.
    if (!recognizer || recognizer->state() != UIGestureRecognizerStateEnded || action_.empty()) return;
    // Sent with this view as sender after the gesture handler has returned, not inside it.
    performAfterDelay(action_, shared_from_this(), 0);
}

void BTabBgView::drawRect(const CGRect&) {
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c) return;
    const CGRect rect = bounds();
    c->beginPath();
    tabBgOpenShape(*c, rect);
    // Closed for the fill only; the outline below stays open along the bottom.
    c->closePath();
    c->setFillColorWithColor(bgColor_);
    c->fillPath();

    // The inset keeps the stroke inside the bounds; the extra half of height brings the open ends
    // back down to the bottom edge. Example: border 2, bounds 100x30 give outline (1, 1, 98, 29),
    // ending at y 30.
    const double half = borderWidth_ / 2;
    CGRect outline = CGRectInset(rect, half, half);
    outline.size.height += half;
    c->beginPath();
    tabBgOpenShape(*c, outline);
    c->setStrokeColorWithColor(borderColor_);
    c->setLineWidth(borderWidth_);
    c->strokePath();
}

}  // namespace common::ext
