/*
 * Builds the label at zero height with its text set, then measures the wrapped text against the
 * label's width and resizes the frame to that height.
 */
#include "platform/ui/ImagePickerPageLabel.h"

#include <cmath>

#include "platform/ui/UILabel.h"

namespace platform::ui {

namespace {

constexpr double kPageMargin = 20;

}  // namespace

std::shared_ptr<UILabel> imagePickerPageLabel(const std::string& text, const UIFontRef& font, const UIColorRef& color,
                                              double pageWidth, double top) {
    const double width = pageWidth - 2 * kPageMargin;
    auto label = UILabel::create(CGRectMake(kPageMargin, top, width, 0));
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setNumberOfLines(0);
    label->setLineBreakMode(NSLineBreakByWordWrapping);
    label->setText(text);
    // Rounding up keeps the frame at least as tall as the measured text: a height of 41.3 becomes
    // 42.
    const CGSize fits = label->sizeThatFits({width, 1000});
    label->setFrame(CGRectMake(kPageMargin, top, width, std::ceil(fits.height)));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    return label;
}

}  // namespace platform::ui
