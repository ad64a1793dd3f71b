/*
 * Builds the header shown above a table while it is pulled down: a state label, a label for the
 * last update, a rotating arrow and a spinner. followDrag, given the table's scroll view, maps the
 * content offset to a state, and isPulledPast applies the same threshold without a drag in
 * progress. setState runs the matching change of arrow, spinner and labels only when the state
 * differs from the stored one. isFlipped_ records which way the arrow points, so each turn is
 * taken only when needed.
 */
#include "src/common/ext/BTableDragView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/foundation/Clock.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"
#include "src/common/utils/FoundationAdditions.h"

namespace common::ext {

using namespace platform::ui;

namespace {

constexpr double kDragArrowMaxSpan = 240;
constexpr double kDragFlipDuration = 0.3;

// A rotation about the z axis, turning the arrow in the screen's plane.
CATransform3D dragRotation(double angle) { return CATransform3DMakeRotation(angle, 0, 0, 1); }

std::shared_ptr<UILabel> dragLabel(const CGRect& frame, double fontSize, const UIColorRef& color) {
    auto label = UILabel::create(frame);
    label->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    label->setFont(UIFont::systemFontOfSize(fontSize));
    label->setTextColor(color);
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(NSTextAlignmentCenter);
    return label;
}

}  // namespace

void BTableDragView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    makeLabels();
    makeArrowAndSpinner();
}

void BTableDragView::makeLabels() {
    const CGSize size = bounds().size;
    // Both labels are 20 points tall near the bottom edge, the state label above the update label.
    stateLabel_ = dragLabel(CGRectMake(0, size.height - 48, size.width, 20), 14, UIColor::blackColor());
    stateLabel_->setShadowColor(UIColor::whiteColor());
    stateLabel_->setShadowOffset(CGSizeMake(0, -1));
    addSubview(stateLabel_);
    updatedLabel_ = dragLabel(CGRectMake(0, size.height - 28, size.width, 20), 12, UIColor::colorWithWhite(0.3, 1));
    addSubview(updatedLabel_);
}

void BTableDragView::makeArrowAndSpinner() {
    const CGSize size = bounds().size;
    // Arrow and spinner share a left edge set by a span of at most 240: width 320 gives x 40,
    // width 200 gives x 0.
    const double x = (size.width - std::min(size.width, kDragArrowMaxSpan)) / 2;
    arrowImg_ = UIImageView::create(CGRectMake(x, size.height - 65, 30, 55));
    arrowImg_->setContentMode(UIViewContentModeScaleAspectFit);
    arrowImg_->setImage(UIImage::imageNamed("img_dropupdate.png"));
    // A turn of 2π leaves the image as drawn, π turns it upside down.
    arrowImg_->layer()->setTransform(dragRotation(arrowUp_ ? 2 * std::numbers::pi : std::numbers::pi));
    addSubview(arrowImg_);
    indicatorView_ = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleGray);
    indicatorView_->setFrame(CGRectMake(x, size.height - 38, 20, 20));
    indicatorView_->setHidesWhenStopped(true);
    addSubview(indicatorView_);
}

void BTableDragView::flipArrow() {
    // The target angle is read from isFlipped_ before it is toggled below.
    const double angle = isFlipped_ ? 2 * std::numbers::pi : std::numbers::pi;
    const std::shared_ptr<UIImageView> arrow = arrowImg_;
    UIView::animateWithDuration(kDragFlipDuration,
                                [arrow, angle] { arrow->layer()->setTransform(dragRotation(angle)); });
    isFlipped_ = !isFlipped_;
}

void BTableDragView::showActivity(bool on) {
    if (on) {
        indicatorView_->startAnimating();
    } else {
        indicatorView_->stopAnimating();
    }
    // The arrow hides while the spinner turns and comes back when it stops.
    arrowImg_->setHidden(on);
}

void BTableDragView::showIdle(bool turnArrowBack) {
    // Turns the arrow back only when asked and only if it is flipped.
    if (turnArrowBack && isFlipped_) flipArrow();
    stateLabel_->setText(NSLocalizedString("Drop for update"));
}

void BTableDragView::followDrag(const platform::ui::UIScrollView& scrollView) {
    // Only a visible header follows, and only while the scroll view is being dragged.
    if (isHidden() || !scrollView.isDragging()) return;
    const double y = scrollView.contentOffset().y;
    // Example with visibleHeight 60: offset -70 gives kStateRelease, -30 gives kStatePull, and 0
    // or more leaves the state as it is.
    if (y < -visibleHeight()) setState(kStateRelease);
    else if (y < 0) setState(kStatePull);
}

bool BTableDragView::isPulledPast(const platform::ui::UIScrollView& scrollView) const {
    // Same threshold as followDrag but without the dragging check, so it still answers after the
    // finger lifts.
    return !isHidden() && scrollView.contentOffset().y < -visibleHeight();
}

void BTableDragView::setState(int state) {
    // A repeated state runs nothing, so flips and label changes happen once per change of state.
    if (state == state_) return;
    switch (state) {
        case 0: showIdle(false); break;
        case 1: showIdle(true); break;
        case 2:
            // The arrow is turned to its flipped side along with the release text.
            if (!isFlipped_) flipArrow();
            stateLabel_->setText(NSLocalizedString("Release for update"));
            break;
        case 3:
            // Only turns the arrow back; the labels keep their text.
            if (isFlipped_) flipArrow();
            break;
        case 4:
            showActivity(true);
            stateLabel_->setText(NSLocalizedString("Loading..."));
            break;
        case 5:
            showActivity(false);
            showIdle(false);
            // Stamps the current time, month-day and hours:minutes:seconds, behind a fixed prefix.
            updatedLabel_->setText(common::utils::format(platform::Clock::now(), "最后更新:MM-dd HH:mm:ss"));
            break;
        case 6:
            showActivity(false);
            showIdle(false);
            updatedLabel_->setText("Update Fail!");
            break;
        // Other values change nothing on screen but are still stored below.
        default: break;
    }
    state_ = state;
}

}  // namespace common::ext
