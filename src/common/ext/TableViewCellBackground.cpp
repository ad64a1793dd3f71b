/*
 * Draws the separator hairlines of a row background. The line style and the two colours are
 * stored, and every setter and every frame change calls setNeedsDisplay, so drawRect repaints with
 * the current values. drawRect reads the style bits to choose the top pair, the bottom pair or
 * both. Each line goes through drawLine, which saves and restores the graphics state so one stroke
 * colour does not carry into the next.
 */
#include "src/common/ext/TableViewCellBackground.h"

#include "platform/ui/CGContext.h"
#include "platform/ui/UIGraphics.h"

namespace common::ext {

using namespace platform::ui;

void TableViewCellBackground::initWithFrame(const CGRect& frame) {
    // The default colours are stored before the base initialisation runs.
    topLineColor_ = UIColor::colorWithWhite(0.8, 1);
    bottomLineColor_ = UIColor::colorWithWhite(1.0, 1);
    UIView::initWithFrame(frame);
}

void TableViewCellBackground::setFrame(const CGRect& frame) {
    UIView::setFrame(frame);
    setNeedsDisplay();
}

void TableViewCellBackground::setSeparatorLineStyle(int style) {
    separatorLineStyle_ = style;
    setNeedsDisplay();
}

void TableViewCellBackground::setTopLineColor(UIColorRef color) {
    topLineColor_ = std::move(color);
    setNeedsDisplay();
}

void TableViewCellBackground::setBottomLineColor(UIColorRef color) {
    bottomLineColor_ = std::move(color);
    setNeedsDisplay();
}

void TableViewCellBackground::setTopLineColorBottomLineColor(UIColorRef top, UIColorRef bottom) {
    topLineColor_ = std::move(top);
    bottomLineColor_ = std::move(bottom);
    setNeedsDisplay();
}

void TableViewCellBackground::drawLine(CGPoint from, CGPoint to, const UIColorRef& color, CGContext& context) {
    context.saveGState();
    context.setStrokeColorWithColor(color);
    context.beginPath();
    context.moveToPoint(from.x, from.y);
    context.addLineToPoint(to.x, to.y);
    context.strokePath();
    context.restoreGState();
}

void TableViewCellBackground::drawRect(const CGRect& rect) {
    UIView::drawRect(rect);
    CGContext* context = UIGraphicsGetCurrentContext();
    // When there is no current graphics context, nothing beyond the base drawing happens.
    if (!context) return;
    context->saveGState();
    // With antialiasing off, each half-point line lands on whole device pixels instead of blending
    // with the rows beside it.
    context->setShouldAntialias(false);
    context->setLineWidth(0.5);
    const double x = rect.origin.x;
    // Lines run to x = width, which is the right edge when the rect being drawn starts at x 0.
    const double right = rect.size.width;
    if (separatorLineStyle_ & TableSeparatorLinesTop) {
        const double y = rect.origin.y;
        // With rect.origin.y 0, the top-colour line sits at y 0.5 and the bottom-colour line at y
        // 1.0.
        drawLine(CGPointMake(x, y + 0.5), CGPointMake(right, y + 0.5), topLineColor_, *context);
        drawLine(CGPointMake(x, y + 1.0), CGPointMake(right, y + 1.0), bottomLineColor_, *context);
    }
    if (separatorLineStyle_ & TableSeparatorLinesBottom) {
        const double bottom = rect.origin.y + rect.size.height;
        // For a rect 44 high at y 0, the top-colour line is at 43 and the bottom-colour line at
        // 43.5, so the lighter line ends up lowest.
        drawLine(CGPointMake(x, bottom - 1), CGPointMake(right, bottom - 1), topLineColor_, *context);
        drawLine(CGPointMake(x, bottom - 0.5), CGPointMake(right, bottom - 0.5), bottomLineColor_, *context);
    }
    context->restoreGState();
}

}  // namespace common::ext
