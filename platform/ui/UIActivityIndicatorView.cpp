#include "platform/ui/UIActivityIndicatorView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/LayerPresentation.h"
#include "platform/ui/UIGraphics.h"

namespace platform::ui {

namespace {

constexpr int kSpokes = 12;
constexpr double kStepSeconds = 1.0 / kSpokes;  // a turn a second, a spoke at a time

// The spoke drawn brightest. On the live display a turning wheel steps round with the clock and
// asks to be drawn again within its next step (in its middle, clear of the boundary whatever the
// clock's rounding); elsewhere (snapshots, the automation's pictures) and once stopped it stands
// still.
int leadingSpoke(bool turning) {
    if (!turning || !drawsLayerPresentation()) return kSpokes - 1;
    const double steps = std::floor(Clock::now() / kStepSeconds);
    requestPresentationFrameAt((steps + 1.5) * kStepSeconds);
    return static_cast<int>((static_cast<long long>(steps) + kSpokes - 1) % kSpokes);
}

}  // namespace

std::shared_ptr<UIActivityIndicatorView> UIActivityIndicatorView::create(UIActivityIndicatorViewStyle style) {
    double side = style == UIActivityIndicatorViewStyleWhiteLarge ? 37 : 20;
    auto v = make<UIActivityIndicatorView>(CGRectMake(0, 0, side, side));
    v->setActivityIndicatorViewStyle(style);
    return v;
}

void UIActivityIndicatorView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setUserInteractionEnabled(false);
    setHidden(true);
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void UIActivityIndicatorView::setColor(UIColorRef c) {
    color_ = std::move(c);
    setNeedsDisplay();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool b) {
    hidesWhenStopped_ = b;
    if (!animating_) setHidden(b);
}

void UIActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void UIActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) const {
    double side = style_ == UIActivityIndicatorViewStyleWhiteLarge ? 37 : 20;
    return {side, side};
}

void UIActivityIndicatorView::drawRect(const CGRect&) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    CGRect b = bounds();
    // Drawn at the style's own size in the middle of a larger frame, as the platform's is, so
    // that a frame with room around it keeps that room.
    double r = std::min({b.size.width, b.size.height, sizeThatFits({}).width}) / 2;
    CGPoint c{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    UIColorRef base = color_                                       ? color_
                      : style_ == UIActivityIndicatorViewStyleGray ? UIColor::grayColor()
                                                                   : UIColor::whiteColor();
    const int lead = leadingSpoke(animating_);
    ctx->saveGState();
    ctx->setLineWidth(r * 0.2);
    ctx->setLineCap(kCGLineCapRound);
    for (int i = 0; i < kSpokes; ++i) {
        double a = i * 3.14159265358979323846 / 6;
        // Fainter the further behind the leading spoke (clockwise on the screen).
        const int behind = (lead - i + kSpokes) % kSpokes;
        const double brightness = 0.25 + 0.75 * (kSpokes - 1 - behind) / (kSpokes - 1.0);
        ctx->setStrokeColorWithColor(base->colorWithAlphaComponent(base->alpha() * brightness));
        ctx->moveToPoint(c.x + std::cos(a) * r * 0.35, c.y + std::sin(a) * r * 0.35);
        ctx->addLineToPoint(c.x + std::cos(a) * r * 0.7, c.y + std::sin(a) * r * 0.7);
        ctx->strokePath();
    }
    ctx->restoreGState();
}

void UIActivityIndicatorView::describeAttributes(std::string& out) const {
    out += animating_ ? " animating" : " stopped";
}

}  // namespace platform::ui
