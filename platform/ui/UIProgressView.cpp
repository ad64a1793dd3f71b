/*
 * Stores the style, a clamped progress and optional tint colours, and asks for a redraw on every
 * change. drawRect fills a rounded track across the full bounds, then a rounded bar whose width is
 * the bounds width times progress. Missing tints fall back to fixed colours. The preferred height
 * depends only on the style, and the width stays whatever the bounds already are.
 */
#include "platform/ui/UIProgressView.h"

#include <algorithm>

#include "platform/ui/CALayer.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/UIGraphics.h"

namespace platform::ui {

std::shared_ptr<UIProgressView> UIProgressView::create(UIProgressViewStyle style) {
    // The width of 150 is only a starting size. The height follows the style: 11 for the bar
    // style, 9 otherwise.
    auto v = make<UIProgressView>(CGRectMake(0, 0, 150, style == UIProgressViewStyleBar ? 11 : 9));
    v->setProgressViewStyle(style);
    return v;
}

void UIProgressView::setProgressViewStyle(UIProgressViewStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void UIProgressView::setProgress(double progress) {
    // For example, 1.4 stores 1 and -0.2 stores 0, so the bar never gets wider than the track.
    progress_ = std::clamp(progress, 0.0, 1.0);
    setNeedsDisplay();
}

// The animated flag is ignored, and the value applies at once.
void UIProgressView::setProgress(double progress, bool) { setProgress(progress); }

void UIProgressView::setProgressTintColor(UIColorRef c) {
    progressTint_ = std::move(c);
    setNeedsDisplay();
}

void UIProgressView::setTrackTintColor(UIColorRef c) {
    trackTint_ = std::move(c);
    setNeedsDisplay();
}

CGSize UIProgressView::sizeThatFits(CGSize) const {
    return {bounds().size.width, style_ == UIProgressViewStyleBar ? 11.0 : 9.0};
}

void UIProgressView::drawRect(const CGRect&) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    CGRect b = bounds();
    // Half the height gives fully round ends.
    double radius = b.size.height / 2;
    // Saved and restored so the fill colour does not carry over into later drawing in the same
    // context.
    ctx->saveGState();
    ctx->setFillColorWithColor(trackTint_ ? trackTint_ : UIColor::colorWithWhite(0.85, 1));
    ctx->addPath(roundedRectPath(b, radius));
    ctx->fillPath();
    CGRect bar = CGRectMake(b.origin.x, b.origin.y, b.size.width * progress_, b.size.height);
    // At progress 0 no bar is drawn.
    if (bar.size.width > 0) {
        ctx->setFillColorWithColor(progressTint_ ? progressTint_ : UIColor::colorWithRed(0.16, 0.45, 0.87, 1));
        // The radius is capped at half the bar's width. On a 150 x 9 view at progress 0.02 the bar
        // is 3 wide, so the radius is 1.5 instead of 4.5.
        ctx->addPath(roundedRectPath(bar, std::min(radius, bar.size.width / 2)));
        ctx->fillPath();
    }
    ctx->restoreGState();
}

void UIProgressView::describeAttributes(std::string& out) const { out += " progress=" + formatCGFloat(progress_); }

}  // namespace platform::ui
