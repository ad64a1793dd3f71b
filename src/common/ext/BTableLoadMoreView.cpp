/*
 * Builds the load-more row as a button holding a label and a gray spinner, both with touches
 * turned off so that a tap lands on the button. layoutSubviews places them from the current
 * bounds, and start and stop switch the text, the spinner and the state together.
 */
#include "src/common/ext/BTableLoadMoreView.h"

#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"

namespace common::ext {

using namespace platform::ui;

namespace {

constexpr double kLoadMoreLabelWidth = 120;
constexpr double kLoadMoreLabelHeight = 20;
constexpr double kLoadMoreSpinnerSide = 20;
constexpr const char* kLoadMoreIdleText = "加载更多条目";
constexpr const char* kLoadMoreBusyText = "正在加载更多条目";

}  // namespace

void BTableLoadMoreView::initWithFrame(const CGRect& frame) {
    UIButton::initWithFrame(frame);
    setBackgroundColor(UIColor::clearColor());
    label_ = UILabel::create();
    label_->setFont(UIFont::systemFontOfSize(14));
    label_->setTextColor(UIColor::blackColor());
    label_->setBackgroundColor(UIColor::clearColor());
    label_->setShadowColor(UIColor::colorWithWhite(0, 0.6));
    label_->setShadowOffset(CGSizeMake(0, -1));
    label_->setTextAlignment(NSTextAlignmentCenter);
    label_->setText(kLoadMoreIdleText);
    label_->setUserInteractionEnabled(false);
    addSubview(label_);
    indicatorView_ = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleGray);
    // The spinner starts at 20 by 20; layoutSubviews keeps this size and only moves it.
    indicatorView_->setFrame(CGRectMake(0, 0, kLoadMoreSpinnerSide, kLoadMoreSpinnerSide));
    // Hiding when stopped means stop takes the spinner out of sight without a separate hide.
    indicatorView_->setHidesWhenStopped(true);
    indicatorView_->setUserInteractionEnabled(false);
    addSubview(indicatorView_);
}

void BTableLoadMoreView::layoutSubviews() {
    UIButton::layoutSubviews();
    const CGSize size = bounds().size;
    // The label is centred and raised 5 points. With bounds 320 by 44 it sits at x 100, y 7, and
    // the spinner, 20 to its left, at x 80, y 7.
    const CGRect labelFrame =
        CGRectMake((size.width - kLoadMoreLabelWidth) / 2, (size.height - kLoadMoreLabelHeight) / 2 - 5,
                   kLoadMoreLabelWidth, kLoadMoreLabelHeight);
    label_->setFrame(labelFrame);
    const CGSize spinner = indicatorView_->bounds().size;
    indicatorView_->setFrame(CGRectMake(labelFrame.origin.x - 20, labelFrame.origin.y, spinner.width, spinner.height));
}

void BTableLoadMoreView::start() {
    indicatorView_->startAnimating();
    label_->setText(kLoadMoreBusyText);
    state_ = 1;
}

void BTableLoadMoreView::stop() {
    indicatorView_->stopAnimating();
    label_->setText(kLoadMoreIdleText);
    state_ = 0;
}

}  // namespace common::ext
