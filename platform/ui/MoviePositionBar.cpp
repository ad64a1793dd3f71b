/*
 * Draws a track and knob for value_ and turns touches and pointer drags into fractions. Moving
 * calls scrubTo, which sets holding_, moves the knob and reports onScrub. Lifting calls seekAt,
 * which clears holding_ and reports onSeek. While holding_ is set, setValue from playback is
 * ignored.
 */
#include "platform/ui/MoviePositionBar.h"

#include <algorithm>

#include "platform/ui/CGContext.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/UIWindow.h"

namespace platform::ui {

namespace {

constexpr double kPositionBarInset = 8;  // the knob's radius: the ends stay reachable
constexpr double kPositionBarTrack = 4;

}  // namespace

void MoviePositionBar::setValue(double fraction) {
    if (holding_) return;
    value_ = std::clamp(fraction, 0.0, 1.0);
    setNeedsDisplay();
}

CGRect MoviePositionBar::knobFrame() const {
    const CGRect b = bounds();
    // On a 116-point bar the span is 100, so a value of 0.25 centres the knob at x = 33, giving a
    // frame from 25 to 41.
    const double span = b.size.width - 2 * kPositionBarInset;
    const double knobX = kPositionBarInset + span * value_;
    return CGRectMake(knobX - kPositionBarInset, b.size.height / 2 - kPositionBarInset, 2 * kPositionBarInset,
                      2 * kPositionBarInset);
}

double MoviePositionBar::fractionAt(CGPoint point) const {
    const double span = bounds().size.width - 2 * kPositionBarInset;
    // A bar narrower than two radii maps every point to 0 instead of dividing by a zero or
    // negative span.
    if (span <= 0) return 0;
    // On a 116-point bar, x = 58 gives (58 - 8) / 100 = 0.5; points beyond either end clamp to 0
    // or 1.
    return std::clamp((point.x - kPositionBarInset) / span, 0.0, 1.0);
}

void MoviePositionBar::scrubTo(CGPoint point) {
    holding_ = true;
    value_ = fractionAt(point);
    setNeedsDisplay();
    if (onScrub_) onScrub_(value_);
}

void MoviePositionBar::seekAt(CGPoint point) {
    scrubTo(point);
    // Clearing holding_ after scrubTo set it lets playback move the knob again. A copy of onSeek_
    // is called, so the callback survives even if it replaces onSeek_.
    holding_ = false;
    if (const auto onSeek = onSeek_) onSeek(value_);
}

void MoviePositionBar::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    UIControl::touchesBegan(touches, event);
    if (!touches.empty()) scrubTo(touches.front()->locationInView(this));
}

void MoviePositionBar::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    UIControl::touchesMoved(touches, event);
    if (!touches.empty()) scrubTo(touches.front()->locationInView(this));
}

void MoviePositionBar::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    UIControl::touchesEnded(touches, event);
    if (!touches.empty()) seekAt(touches.front()->locationInView(this));
}

// A nullptr view means the point comes in window coordinates.
void MoviePositionBar::pointerDragMoved(CGPoint windowPoint) { scrubTo(convertPointFromView(windowPoint, nullptr)); }

void MoviePositionBar::pointerDragEnded(CGPoint windowPoint) { seekAt(convertPointFromView(windowPoint, nullptr)); }

void MoviePositionBar::drawRect(const CGRect&) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    const double span = b.size.width - 2 * kPositionBarInset;
    const double middle = b.size.height / 2;
    const CGRect knob = knobFrame();
    context->setFillColorWithColor(UIColor::colorWithWhite(1, 0.35));
    // The whole track is drawn dim first, then the played part is drawn in white up to the knob's
    // centre.
    context->fillRect(CGRectMake(kPositionBarInset, middle - kPositionBarTrack / 2, span, kPositionBarTrack));
    context->setFillColorWithColor(UIColor::whiteColor());
    context->fillRect(CGRectMake(kPositionBarInset, middle - kPositionBarTrack / 2,
                                 CGRectGetMidX(knob) - kPositionBarInset, kPositionBarTrack));
    context->fillEllipseInRect(knob);
}

}  // namespace platform::ui
