/*
 * Draws a stack of horizontal lines whose positions are worked out once, by setColors from the
 * bounds at that moment, and stored as Line values. setLines replaces the stored list only when it
 * differs and then asks for a redraw, and drawRect strokes each stored line at lineWidth_.
 * Construction runs setup, which installs the default two-colour stack.
 */
#include "src/common/ext/BLineView.h"

#include "platform/ui/CGContext.h"
#include "platform/ui/UIGraphics.h"

namespace common::ext {

using namespace platform::ui;

bool BLineView::Line::operator==(const Line& other) const {
    // Colours are compared through sameColor rather than with ==.
    return start == other.start && end == other.end && sameColor(color, other.color);
}

void BLineView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setup();
}

void BLineView::setup() {
    setBackgroundColor(UIColor::clearColor());
    lineWidth_ = 0.5;
    setColors({UIColor::colorWithWhite(0.8, 1), UIColor::colorWithWhite(1.0, 1)});
}

void BLineView::setColors(const std::vector<UIColorRef>& colors) {
    const CGSize size = bounds().size;
    // Example: height 10, two colours, width 0.5: step 0.8, so the lines sit at y 8.4 and 9.2.
    const double step = lineWidth_ + 0.3;
    double y = size.height - static_cast<double>(colors.size()) * step;
    std::vector<Line> lines;
    lines.reserve(colors.size());
    for (const UIColorRef& color : colors) {
        lines.push_back({CGPointMake(0, y), CGPointMake(size.width, y), color});
        y += step;
    }
    setLines(std::move(lines));
}

void BLineView::setLines(std::vector<Line> lines) {
    // An equal list returns here, so no redraw is requested.
    if (lines == lines_) return;
    lines_ = std::move(lines);
    setNeedsDisplay();
}

void BLineView::drawRect(const CGRect&) {
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c || lines_.empty()) return;
    c->setShouldAntialias(false);
    c->setLineWidth(lineWidth_);
    for (const Line& line : lines_) {
        // Each line gets its own path because each is stroked in its own colour.
        c->beginPath();
        c->moveToPoint(line.start.x, line.start.y);
        c->addLineToPoint(line.end.x, line.end.y);
        c->setStrokeColorWithColor(line.color);
        c->strokePath();
    }
}

}  // namespace common::ext
