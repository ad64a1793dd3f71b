/*
 * Draws the menu's box as one filled white path: a rounded rectangle whose top edge sits
 * `kArrowHeight` below the view's top and rises into a triangle at the anchor's x. Moving the
 * anchor or changing the frame marks the view for redraw, so the arrow follows both.
 */
#include "src/common/ext/BDropMenuBackground.h"

#include "platform/ui/CGContext.h"
#include "platform/ui/UIGraphics.h"

namespace common::ext {

using namespace platform::ui;

void BDropMenuBackground::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::clearColor());
}

void BDropMenuBackground::setAnchorPoint(CGPoint point) {
    anchorPoint_ = point;
    setNeedsDisplay();
}

void BDropMenuBackground::setFrame(const CGRect& frame) {
    UIView::setFrame(frame);
    setNeedsDisplay();
}

void BDropMenuBackground::drawRect(const CGRect& rect) {
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c) return;
    const double minX = rect.origin.x, minY = rect.origin.y;
    const double maxX = minX + rect.size.width, maxY = minY + rect.size.height;
    const double midX = minX + rect.size.width / 2, midY = minY + rect.size.height / 2;
    const double top = minY + kArrowHeight;
    const double a = anchorPoint_.x;
    c->beginPath();
    c->moveToPoint(minX, midY);
    // The path starts at the left middle and rounds the top-left corner on the arrow's base line,
    // not the view's top.
    c->addArcToPoint(minX, top, a - kArrowHalfWidth, top, kCornerRadius);
    c->addLineToPoint(a - kArrowHalfWidth, top);
    // For an anchor x of 50, the base runs from 43 to 57 at y 11 and the tip is at (50, 0).
    c->addLineToPoint(a, 0);
    c->addLineToPoint(a + kArrowHalfWidth, top);
    c->addArcToPoint(maxX, top, maxX, midY, kCornerRadius);
    c->addArcToPoint(maxX, maxY, midX, maxY, kCornerRadius);
    c->addArcToPoint(minX, maxY, minX, midY, kCornerRadius);
    c->closePath();
    c->setFillColorWithColor(UIColor::whiteColor());
    c->fillPath();
}

}  // namespace common::ext
