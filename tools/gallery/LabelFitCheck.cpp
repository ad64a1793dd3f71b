#include "tools/gallery/LabelFitCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewTree.h"

namespace tools::gallery {

namespace {

using namespace platform::ui;

// Half a point of rounding either way is no cut.
constexpr CGFloat kFitSlack = 0.5;
// A line's glyphs fill about five sixths of its height: text standing out of its frame by less
// than the rest, split above and below, cuts no glyph.
constexpr CGFloat kGlyphFreeShare = 1.0 / 6;

bool truncatesWithEllipsis(NSLineBreakMode mode) {
    return mode == NSLineBreakByTruncatingTail || mode == NSLineBreakByTruncatingHead ||
           mode == NSLineBreakByTruncatingMiddle;
}

// The lines the label draws in its bounds: its own count, or (0) as many as the height holds.
int drawnLines(const UILabel& label, CGFloat height) {
    if (label.numberOfLines() > 0) return label.numberOfLines();
    const CGFloat lineHeight = label.font()->lineHeight();
    if (height <= 0 || lineHeight <= 0) return 1;
    return std::max(1, static_cast<int>(std::floor(height / lineHeight + 1e-7)));
}

bool insideWebView(const UIView& view) {
    for (const UIView* v = &view; v; v = v->superview().get())
        if (dynamic_cast<const UIWebView*>(v)) return true;
    return false;
}

std::string number(CGFloat value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

std::string labelFitFault(const UILabel& label) {
    if (label.text().empty() || !label.font()) return {};
    const CGSize size = label.bounds().size;
    const TextLayout layout = TextMeasurer::shared().layout(label.text(), *label.font(), size.width,
                                                            drawnLines(label, size.height), label.lineBreakMode());
    CGFloat widest = 0;
    for (const auto& line : layout.lines) widest = std::max(widest, line.width);
    if (widest > size.width + kFitSlack)
        return "a line " + number(widest) + " wide in a frame " + number(size.width) + " wide";
    const CGFloat tallest = size.height + kFitSlack + layout.lineHeight * kGlyphFreeShare;
    if (layout.size.height > tallest)
        return std::to_string(layout.lines.size()) + " lines " + number(layout.size.height) + " high in a frame " +
               number(size.height) + " high";
    if (layout.truncated && !truncatesWithEllipsis(label.lineBreakMode())) return "text dropped with no ellipsis";
    return {};
}

std::string clippedLabelsOnScreen() {
    std::string report;
    for (const auto& window : UIWindow::windows()) {
        if (window->isHidden()) continue;
        const CGRect shown = window->bounds();
        for (const auto& label : ViewTree::findByClass<UILabel>(window)) {
            if (!ViewTree::isVisible(*label) || insideWebView(*label)) continue;
            if (!CGRectIntersectsRect(label->convertRectToView(label->bounds(), window.get()), shown)) continue;
            if (const std::string fault = labelFitFault(*label); !fault.empty())
                report += "  " + ViewTree::line(*label) + ": " + fault + "\n";
        }
    }
    return report;
}

}  // namespace tools::gallery
