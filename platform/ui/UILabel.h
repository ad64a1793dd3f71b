#pragma once
// UILabel: text in a font and colour, aligned, on a number of lines (0: as many as fit), broken
// and truncated by the line-break mode, with an optional shadow. Labels take no touches and,
// as on the platform, start with an opaque white background.
#include <memory>
#include <string>

#include "platform/ui/UIFont.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

class UILabel : public UIView {
public:
    static std::shared_ptr<UILabel> create(const CGRect& frame = CGRectZero) { return make<UILabel>(frame); }
    void initWithFrame(const CGRect& frame) override;

    const std::string& text() const noexcept { return text_; }
    virtual void setText(std::string text);
    const UIFontRef& font() const noexcept { return font_; }
    void setFont(UIFontRef font);  // null: the system font of 17
    const UIColorRef& textColor() const noexcept { return textColor_; }
    void setTextColor(UIColorRef color);
    NSTextAlignment textAlignment() const noexcept { return alignment_; }
    void setTextAlignment(NSTextAlignment a);
    int numberOfLines() const noexcept { return lines_; }
    void setNumberOfLines(int lines);
    NSLineBreakMode lineBreakMode() const noexcept { return mode_; }
    void setLineBreakMode(NSLineBreakMode mode);
    const UIColorRef& shadowColor() const noexcept { return shadowColor_; }
    void setShadowColor(UIColorRef color);
    CGSize shadowOffset() const noexcept { return shadowOffset_; }
    void setShadowOffset(CGSize offset);
    const UIColorRef& highlightedTextColor() const noexcept { return highlightedColor_; }
    void setHighlightedTextColor(UIColorRef color);
    bool isHighlighted() const noexcept { return highlighted_; }
    void setHighlighted(bool h);
    bool isEnabled() const noexcept { return enabled_; }
    void setEnabled(bool e);
    bool adjustsFontSizeToFitWidth() const noexcept { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool b) { adjusts_ = b; }
    double minimumFontSize() const noexcept { return minimumFontSize_; }
    void setMinimumFontSize(double s) { minimumFontSize_ = s; }

    // The rectangle the text takes at the top-left of `bounds`: the wrapped text's size, at
    // most `numberOfLines` lines (0: the lines that fit the height, at least one).
    virtual CGRect textRectForBounds(const CGRect& bounds, int numberOfLines) const;
    // Draws the text in `rect`, centred vertically as the platform does.
    virtual void drawTextInRect(const CGRect& rect);
    void drawRect(const CGRect& rect) override;
    CGSize sizeThatFits(CGSize size) const override;

    void describeAttributes(std::string& out) const override;
    std::string displayedText() const override { return text_; }
    std::string className() const override { return "UILabel"; }

private:
    int linesFor(const CGRect& rect) const;
    std::string text_;
    UIFontRef font_;
    UIColorRef textColor_;
    NSTextAlignment alignment_ = NSTextAlignmentLeft;
    int lines_ = 1;
    NSLineBreakMode mode_ = NSLineBreakByTruncatingTail;
    UIColorRef shadowColor_;
    CGSize shadowOffset_{0, -1};
    UIColorRef highlightedColor_;
    bool highlighted_ = false;
    bool enabled_ = true;
    bool adjusts_ = false;
    double minimumFontSize_ = 0;
};

// Text in dumps: quoted, with line breaks and quotes escaped.
std::string quotedText(const std::string& text);

}  // namespace platform::ui
