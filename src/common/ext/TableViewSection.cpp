/*
 * Builds a section header on top of the hairline background, with both line pairs on and a grey
 * fill. Two single-line labels share one frame; one is left-aligned and one right-aligned, so each
 * title sits at its own end of the row. The setters store the text and push it to the labels. The
 * right view and the background image are swapped in and out as subviews. Each layout pass centres
 * the labels and the right view vertically.
 */
#include "src/common/ext/TableViewSection.h"

#include "platform/ui/UIFont.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"

namespace common::ext {

using namespace platform::ui;

namespace {

constexpr double kSectionMargin = 10;

// Both titles share these settings; the clear background lets the grey fill and any background
// image show through the label.
std::shared_ptr<UILabel> sectionLabel(NSTextAlignment alignment) {
    auto label = UILabel::create();
    label->setFont(UIFont::systemFontOfSize(14));
    label->setTextColor(UIColor::blackColor());
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(alignment);
    label->setNumberOfLines(1);
    return label;
}

}  // namespace

void TableViewSection::initWithFrame(const CGRect& frame) {
    TableViewCellBackground::initWithFrame(frame);
    setSeparatorLineStyle(TableSeparatorLinesTop | TableSeparatorLinesBottom);
    setBackgroundColor(UIColor::colorWithWhite(0.75, 1));
    titleLabel_ = sectionLabel(NSTextAlignmentLeft);
    addSubview(titleLabel_);
    rightLabel_ = sectionLabel(NSTextAlignmentRight);
    addSubview(rightLabel_);
}

void TableViewSection::setTitle(const std::optional<std::string>& title) {
    // A nullopt title shows as empty text, while title() still answers nullopt.
    title_ = title;
    titleLabel_->setText(title.value_or(""));
}

void TableViewSection::setRightTitle(const std::optional<std::string>& title) {
    rightTitle_ = title;
    rightLabel_->setText(title.value_or(""));
}

void TableViewSection::setRightView(const std::shared_ptr<UIView>& view) {
    // The previous view is detached first, so repeated calls never leave two right views;
    // setNeedsLayout positions the new one on the next layout pass.
    if (rightView_) rightView_->removeFromSuperview();
    rightView_ = view;
    if (rightView_) addSubview(rightView_);
    setNeedsLayout();
}

void TableViewSection::setBackgroundImage(const UIImageRef& image) {
    if (bg_) bg_->removeFromSuperview();
    bg_.reset();
    if (!image) return;
    bg_ = UIImageView::create(bounds());
    bg_->setImage(image);
    bg_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(bg_);
    // The image view was added last, so it is sent to the back to sit behind the labels and the
    // right view.
    sendSubviewToBack(bg_);
}

void TableViewSection::layoutSubviews() {
    TableViewCellBackground::layoutSubviews();
    const CGSize size = bounds().size;
    // The label height is the font size plus 2: 16 for the 14-point font. In a header 30 high that
    // gives y = (30 − 16) / 2 = 7, with width = header width − 20.
    const double labelHeight = titleLabel_->font()->pointSize() + 2;
    const CGRect labels =
        CGRectMake(kSectionMargin, (size.height - labelHeight) / 2, size.width - 2 * kSectionMargin, labelHeight);
    titleLabel_->setFrame(labels);
    rightLabel_->setFrame(labels);
    if (!rightView_) return;
    // The right view keeps its own size and only moves: 24 wide in a 320-wide header gives x = 320
    // − 10 − 24 = 286.
    const CGSize own = rightView_->bounds().size;
    rightView_->setFrame(
        CGRectMake(size.width - kSectionMargin - own.width, (size.height - own.height) / 2, own.width, own.height));
}

}  // namespace common::ext
