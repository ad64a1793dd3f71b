/*
 * Draws a custom progress bar over a UIProgressView. setup sets the colours and a grey 1-point
 * layer border, whether the bar comes from code or a nib, and frame or progress changes ask for a
 * redraw. drawRect paints the inner track, then clips to the filled part with createProgressPath
 * and paints a gradient in it, restoring the graphics state so the clip ends with the bar.
 */
#include "src/common/ext/BProgressBar.h"

#include <algorithm>

#include "platform/ui/CALayer.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/UIGraphics.h"
#include "src/common/ext/DrawingFunctions.h"

namespace common::ext {

using namespace platform::ui;

void BProgressBar::initWithFrame(const CGRect& frame) {
    UIProgressView::initWithFrame(frame);
    setup();
}

void BProgressBar::awakeFromNib() {
    UIProgressView::awakeFromNib();
    setup();
}

void BProgressBar::setup() {
    barColor_ = UIColor::colorWithRed(0, 0, 139.0 / 255.0, 1);
    barStartColor_ = UIColor::clearColor();
    insideBorderColor_ = UIColor::whiteColor();
    insideBgColor_ = UIColor::colorWithWhite(0.85, 1);
    setBackgroundColor(UIColor::clearColor());
    layer()->setBorderColor(UIColor::colorWithWhite(0.8, 1));
    layer()->setBorderWidth(1);
    setClipsToBounds(true);
}

void BProgressBar::setFrame(const CGRect& frame) {
    UIProgressView::setFrame(frame);
    setNeedsDisplay();
}

void BProgressBar::setProgress(double value) {
    UIProgressView::setProgress(value);
    setNeedsDisplay();
}

void BProgressBar::createProgressPath(CGContext& context, const CGRect& rect) const {
    context.beginPath();
    addRoundedRectPath(context, rect, layer()->cornerRadius());
    context.clip();
}

void BProgressBar::drawRect(const CGRect&) {
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c) return;
    const double radius = layer()->cornerRadius();
    // The track sits 2 points inside the bounds, clear of the 1-point layer border.
    const CGRect track = CGRectInset(bounds(), 2, 2);
    c->setShouldAntialias(false);

    c->beginPath();
    addRoundedRectPath(*c, track, radius);
    c->setLineWidth(1);
    c->setStrokeColorWithColor(insideBorderColor_);
    c->strokePath();
    // A fresh path, since strokePath used up the previous one.
    c->beginPath();
    addRoundedRectPath(*c, track, radius);
    c->setFillColorWithColor(insideBgColor_);
    c->fillPath();

    // Example: bounds 200 wide give a 196 track; progress 0.25 gives 49, progress 0 still gives 1.
    const double barWidth = std::max(1.0, track.size.width * progress());
    const CGRect bar = CGRectMake(track.origin.x, track.origin.y, barWidth, track.size.height);
    // The clip set by createProgressPath is undone by restoreGState below.
    c->saveGState();
    createProgressPath(*c, bar);
    const CGGradientRef gradient = createGradientWithColors({barStartColor_, barColor_}, {0, 1});
    if (gradient) {
        // The gradient ends at the bar's right edge, so its whole colour range spreads over the
        // filled part at any progress.
        c->drawLinearGradient(*gradient, CGPointMake(CGRectGetMinX(track), CGRectGetMidY(track)),
                              CGPointMake(CGRectGetMaxX(bar), CGRectGetMidY(track)), kCGGradientDrawsAfterEndLocation);
    }
    c->restoreGState();
}

}  // namespace common::ext
