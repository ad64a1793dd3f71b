/*
 * Draws a two-tone vertical divider. initWithFrame sets grey and white line colours on a clear
 * background, each colour setter marks the view for redraw, and drawRect strokes both lines
 * through one helper.
 */
#include "src/app/media/views/VSeparator.h"

#include "platform/ui/CGContext.h"
#include "platform/ui/UIGraphics.h"

namespace app::media {

using platform::ui::CGContext;
using platform::ui::CGFloat;
using platform::ui::CGRect;
using platform::ui::UIColor;
using platform::ui::UIColorRef;
using platform::ui::UIGraphicsGetCurrentContext;

namespace {

// Strokes one line from top to bottom at x; the caller sets the line width once for both strokes.
void vSeparatorStroke(CGContext& context, const UIColorRef& color, CGFloat x, CGFloat top, CGFloat bottom) {
    context.setStrokeColorWithColor(color);
    context.beginPath();
    context.moveToPoint(x, top);
    context.addLineToPoint(x, bottom);
    context.strokePath();
}

}  // namespace

void VSeparator::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    leftLineColor_ = UIColor::colorWithWhite(0.8, 1.0);
    rightLineColor_ = UIColor::colorWithWhite(1.0, 1.0);
    setBackgroundColor(UIColor::clearColor());
}

void VSeparator::setLeftLineColor(UIColorRef color) {
    leftLineColor_ = std::move(color);
    setNeedsDisplay();
}

void VSeparator::setRightLineColor(UIColorRef color) {
    rightLineColor_ = std::move(color);
    setNeedsDisplay();
}

// Lines follow the rect passed in, not the bounds; for a full redraw they fall at x 0 and x 1.
// Nothing is drawn without a current context.
void VSeparator::drawRect(const CGRect& rect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGFloat top = rect.origin.y;
    const CGFloat bottom = rect.origin.y + rect.size.height;
    context->setLineWidth(0.5);
    vSeparatorStroke(*context, leftLineColor_, rect.origin.x, top, bottom);
    vSeparatorStroke(*context, rightLineColor_, rect.origin.x + 1, top, bottom);
}

}  // namespace app::media
