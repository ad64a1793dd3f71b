/*
 * Draws a label's text from a layout given by the shared `TextMeasurer`. Setters store their value
 * and call `setNeedsDisplay`; a null font or text colour reverts to the default, so `font_` and
 * `textColor_` stay non-null. `textRectForBounds`, `sizeThatFits` and `drawTextInRect` each ask
 * the measurer for a layout from a width, a line cap and the break mode. Drawing then centres the
 * block vertically, aligns each line horizontally, and draws an optional shadow pass before the
 * text.
 */
#include "platform/ui/UILabel.h"

#include <cmath>

#include "platform/ui/CGContext.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIGraphics.h"

namespace platform::ui {

// Example: the input a"b, a line break and c becomes "a\"b\nc", with both the backslash-n and the
// escaped quote written out as two characters each.
std::string quotedText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out + "\"";
}

void UILabel::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    // Defaults: system font 17, black text, opaque white background, touches off.
    font_ = UIFont::systemFontOfSize(17);
    textColor_ = UIColor::blackColor();
    setBackgroundColor(UIColor::whiteColor());
    setOpaque(true);
    setUserInteractionEnabled(false);
}

void UILabel::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void UILabel::setFont(UIFontRef font) {
    // Keeping `font_` non-null matters because layout and drawing dereference it.
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(17);
    setNeedsDisplay();
}

void UILabel::setTextColor(UIColorRef color) {
    textColor_ = color ? std::move(color) : UIColor::blackColor();
    setNeedsDisplay();
}

void UILabel::setTextAlignment(NSTextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void UILabel::setNumberOfLines(int lines) {
    // Negative counts clamp to 0, which means as many lines as fit.
    lines_ = lines < 0 ? 0 : lines;
    setNeedsDisplay();
}

void UILabel::setLineBreakMode(NSLineBreakMode mode) {
    mode_ = mode;
    setNeedsDisplay();
}

void UILabel::setShadowColor(UIColorRef color) {
    shadowColor_ = std::move(color);
    setNeedsDisplay();
}

void UILabel::setShadowOffset(CGSize offset) {
    shadowOffset_ = offset;
    setNeedsDisplay();
}

void UILabel::setHighlightedTextColor(UIColorRef color) {
    highlightedColor_ = std::move(color);
    setNeedsDisplay();
}

void UILabel::setHighlighted(bool h) {
    highlighted_ = h;
    setNeedsDisplay();
}

void UILabel::setEnabled(bool e) {
    enabled_ = e;
    setNeedsDisplay();
}

// An explicit count wins. Otherwise the height is divided by the line height: 44/21 = 2.09 gives 2
// lines. The 1e-7 keeps an exact fit such as 42/21 at 2 despite rounding. A zero height gives 1.
int UILabel::linesFor(const CGRect& rect) const {
    if (lines_ > 0) return lines_;
    double lh = font_->lineHeight();
    if (rect.size.height <= 0 || lh <= 0) return 1;
    return std::max(1, static_cast<int>(std::floor(rect.size.height / lh + 1e-7)));
}

CGRect UILabel::textRectForBounds(const CGRect& bounds, int numberOfLines) const {
    // Empty text gives a zero-size rect at the bounds' origin, without calling the measurer.
    if (text_.empty()) return CGRectMake(bounds.origin.x, bounds.origin.y, 0, 0);
    int maxLines = numberOfLines;
    // Same fitting rule as `linesFor`, but applied to the argument instead of `lines_`.
    if (maxLines <= 0) {
        double lh = font_->lineHeight();
        maxLines = bounds.size.height > 0 && lh > 0
                       ? std::max(1, static_cast<int>(std::floor(bounds.size.height / lh + 1e-7)))
                       : 1;
    }
    auto layout = TextMeasurer::shared().layout(text_, *font_, bounds.size.width, maxLines, mode_);
    // Pinned to the bounds' origin; only the size comes from the layout.
    return CGRectMake(bounds.origin.x, bounds.origin.y, layout.size.width, layout.size.height);
}

void UILabel::drawTextInRect(const CGRect& rect) {
    auto* ctx = UIGraphicsGetCurrentContext();
    // Without a current graphics context or any text, nothing is drawn.
    if (!ctx || text_.empty()) return;
    const auto& m = TextMeasurer::shared();
    auto layout = m.layout(text_, *font_, rect.size.width, linesFor(rect), mode_);
    // Centres the laid-out block: in a 44-high rect with a 21-high layout, y0 is origin + 11.5. A
    // taller layout gives a y0 above the rect.
    double y0 = rect.origin.y + (rect.size.height - layout.size.height) / 2;
    UIColorRef color = highlighted_ && highlightedColor_ ? highlightedColor_ : textColor_;
    // A disabled label scales the chosen colour's alpha by 0.44, so opaque text draws at 0.44.
    if (!enabled_) color = color->colorWithAlphaComponent(color->alpha() * 0.44);
    ctx->saveGState();
    // Pass 0 is the shadow and runs only when a shadow colour is set. It comes first so that the
    // text (pass 1) is painted over it.
    for (int pass = shadowColor_ ? 0 : 1; pass < 2; ++pass) {
        CGSize off = pass == 0 ? shadowOffset_ : CGSize{};
        ctx->setFillColorWithColor(pass == 0 ? shadowColor_ : color);
        for (size_t i = 0; i < layout.lines.size(); ++i) {
            const auto& line = layout.lines[i];
            double x = rect.origin.x;
            // Any alignment other than centre or right leaves lines flush left.
            if (alignment_ == NSTextAlignmentCenter) x += (rect.size.width - line.width) / 2;
            if (alignment_ == NSTextAlignmentRight) x += rect.size.width - line.width;
            ctx->showTextLine(line.text,
                              CGRectMake(x + off.width, y0 + layout.lineHeight * static_cast<double>(i) + off.height,
                                         line.width, layout.lineHeight),
                              *font_);
        }
    }
    // Restores the fill colour changed above, so later drawing is unaffected.
    ctx->restoreGState();
}

// The dirty rect is ignored; the text is laid out in the full bounds.
void UILabel::drawRect(const CGRect&) { drawTextInRect(bounds()); }

CGSize UILabel::sizeThatFits(CGSize size) const {
    if (text_.empty()) return {};
    // Single-line labels pass a width of 0 to the measurer rather than the proposed width.
    // `lines_` goes through as the cap, with 0 meaning none.
    double width = lines_ == 1 ? 0 : size.width;
    return TextMeasurer::shared().layout(text_, *font_, width, lines_, mode_).size;
}

void UILabel::describeAttributes(std::string& out) const {
    out += " text=" + quotedText(text_);
    // The line count appears only when it differs from the default of 1.
    if (lines_ != 1) out += " lines=" + std::to_string(lines_);
}

}  // namespace platform::ui
