/*
 * Runs the one translucent progress box: helpers work out its centred frame, its turn for each
 * status-bar orientation and a styled label, and the public calls fill it with a bottom text, a
 * spinner or a large middle text. displayActivity and displayCompleted set those parts, then
 * either persist the box (already in a window) or show it (added to the key window);
 * displayCompleted then schedules a timed hide. The pending hide id in timedHide_ is the state
 * that show, persist, hideAfterDelay and resetForTesting share, and any new show cancels it. Every
 * block captures a weak pointer, so no animation, timer or observer keeps the box alive.
 */
#include "src/sns/sharing/forms/ShareActivityIndicator.h"

#include <cmath>
#include <numbers>

#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"

namespace sns::sharing {

using namespace platform::ui;

namespace {

// Side of the square box in points; each duration and the delay below are in seconds.
constexpr double kIndicatorSide = 160;
constexpr double kIndicatorShowDuration = 0.3;
constexpr double kIndicatorPersistDuration = 0.1;
constexpr double kIndicatorHideDuration = 0.4;
constexpr double kIndicatorHideDelay = 0.6;

// The box is centred and rounded to whole points, e.g. a 375-wide area gives x = round(107.5) =
// 108. With no key window, the main screen's bounds stand in.
CGRect indicatorFrame() {
    const std::shared_ptr<UIWindow> window = UIWindow::keyWindow();
    const CGRect area = window ? window->bounds() : UIScreen::mainScreen()->bounds();
    return CGRectMake(std::round((area.size.width - kIndicatorSide) / 2),
                      std::round((area.size.height - kIndicatorSide) / 2), kIndicatorSide, kIndicatorSide);
}

// Portrait and any orientation not listed give no turn.
double indicatorAngle(UIInterfaceOrientation orientation) {
    switch (orientation) {
        case UIInterfaceOrientationPortraitUpsideDown: return std::numbers::pi;
        case UIInterfaceOrientationLandscapeLeft: return std::numbers::pi / 2;
        case UIInterfaceOrientationLandscapeRight: return -std::numbers::pi / 2;
        default: return 0;
    }
}

// White bold text with a 1-point dark gray shadow on a clear background; long text shrinks to the
// label's width.
std::shared_ptr<UILabel> indicatorLabel(const CGRect& frame, double fontSize) {
    auto label = UILabel::create(frame);
    label->setBackgroundColor(UIColor::clearColor());
    label->setOpaque(false);
    label->setTextColor(UIColor::whiteColor());
    label->setFont(UIFont::boldSystemFontOfSize(fontSize));
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setShadowColor(UIColor::darkGrayColor());
    label->setShadowOffset(CGSizeMake(1, 1));
    label->setAdjustsFontSizeToFitWidth(true);
    return label;
}

}  // namespace

std::shared_ptr<ShareActivityIndicator> ShareActivityIndicator::currentIndicator() {
    // Made on the first call with the frame of that moment; later size changes are met only by the
    // flexible margins set in initWithFrame.
    static const auto indicator = UIView::make<ShareActivityIndicator>(indicatorFrame());
    return indicator;
}

void ShareActivityIndicator::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
    setOpaque(false);
    // Starts fully transparent; only fadeIn makes it visible.
    setAlpha(0);
    layer()->setCornerRadius(10);
    // Touches pass through the box to the screen beneath it.
    setUserInteractionEnabled(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                        UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    // The first turn is applied at once, with no animation.
    setProperRotation(false);
    const std::weak_ptr<ShareActivityIndicator> weak = selfAs<ShareActivityIndicator>();
    orientationObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        UIDeviceOrientationDidChangeNotification, nullptr, [weak](const platform::Notification&) {
            // Only orientation changes after creation arrive here, and they animate.
            if (auto self = weak.lock()) self->setProperRotation(true);
        });
}

void ShareActivityIndicator::displayActivity(const std::optional<std::string>& text) {
    // The order matters: setCenterMessage(nullopt) returns before its hideSpinner call, so
    // clearing the middle text after showSpinner keeps the spinner.
    setSubMessage(text);
    showSpinner();
    setCenterMessage(std::nullopt);
    // A box already in a window gets the short 0.1 s fade instead of being added again.
    if (superview()) persist();
    else show();
}

void ShareActivityIndicator::displayCompleted(const std::optional<std::string>& text) {
    // Setting a middle text already removes the spinner.
    setCenterMessage(std::string(kShareCompletedMark));
    setSubMessage(text);
    hideSpinner();
    if (superview()) persist();
    else show();
    // Scheduled last because show and persist cancel any pending hide; scheduling first would lose
    // it.
    hideAfterDelay();
}

void ShareActivityIndicator::setCenterMessage(const std::optional<std::string>& text) {
    if (!text) {
        if (centerMessageLabel_) centerMessageLabel_->removeFromSuperview();
        centerMessageLabel_.reset();
        return;
    }
    if (!centerMessageLabel_) {
        const CGSize size = bounds().size;
        // In the 160 box this gives (12, 55, 136, 50), which is 12 points in from each side and
        // centred vertically.
        centerMessageLabel_ = indicatorLabel(CGRectMake(12, std::round(size.height / 2 - 25), size.width - 24, 50), 40);
        addSubview(centerMessageLabel_);
    }
    centerMessageLabel_->setText(*text);
    // Keeps the spinner from drawing under the large text.
    hideSpinner();
}

void ShareActivityIndicator::setSubMessage(const std::optional<std::string>& text) {
    if (!text) {
        if (subMessageLabel_) subMessageLabel_->removeFromSuperview();
        subMessageLabel_.reset();
        return;
    }
    if (!subMessageLabel_) {
        const CGSize size = bounds().size;
        // In the 160 box this gives (12, 115, 136, 30), along the bottom edge.
        subMessageLabel_ = indicatorLabel(CGRectMake(12, size.height - 45, size.width - 24, 30), 17);
        addSubview(subMessageLabel_);
    }
    subMessageLabel_->setText(*text);
}

void ShareActivityIndicator::show() {
    // With no key window the box is not added, yet the fade below still runs.
    if (!superview())
        if (const std::shared_ptr<UIWindow> window = UIWindow::keyWindow()) window->addSubview(selfAs<UIView>());
    comeToFront();
    // Stops an earlier completion's timed hide from cutting this display short.
    cancelTimedHide();
    fadeIn(kIndicatorShowDuration);
}

void ShareActivityIndicator::persist() {
    comeToFront();
    cancelTimedHide();
    fadeIn(kIndicatorPersistDuration);
}

// A screen shown while the box was up went in above it.
void ShareActivityIndicator::comeToFront() {
    if (const std::shared_ptr<UIView> window = superview()) window->bringSubviewToFront(selfAs<UIView>());
}

void ShareActivityIndicator::hideAfterDelay() {
    // Only one timed hide is pending at a time; calling again restarts the 0.6 s delay.
    cancelTimedHide();
    const std::weak_ptr<ShareActivityIndicator> weak = selfAs<ShareActivityIndicator>();
    timedHide_ = platform::RunLoop::main().performAfter(kIndicatorHideDelay, [weak] {
        if (auto self = weak.lock()) {
            // The id is cleared before hiding, so a later cancelTimedHide does not cancel a
            // perform that has already fired.
            self->timedHide_.reset();
            self->hide();
        }
    });
}

void ShareActivityIndicator::hide() {
    const std::weak_ptr<ShareActivityIndicator> weak = selfAs<ShareActivityIndicator>();
    UIView::animateWithDuration(
        kIndicatorHideDuration,
        [weak] {
            if (auto self = weak.lock()) self->setAlpha(0);
        },
        [weak](bool) {
            // Runs whether or not the animation finished; hidden() decides from alpha.
            if (auto self = weak.lock()) self->hidden();
        });
}

void ShareActivityIndicator::hidden() {
    // If show or persist ran during the fade-out, fadeIn has raised alpha again, so the box stays.
    if (alpha() > 0) return;
    removeFromSuperview();
}

void ShareActivityIndicator::showSpinner() {
    if (!spinner_) {
        // Made lazily and centred once from its own frame size, e.g. a 37 by 37 spinner lands at x
        // = round(61.5) = 62.
        spinner_ = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleWhiteLarge);
        const CGRect box = bounds();
        const CGSize size = spinner_->frame().size;
        spinner_->setFrame(CGRectMake(std::round((box.size.width - size.width) / 2),
                                      std::round((box.size.height - size.height) / 2), size.width, size.height));
    }
    addSubview(spinner_);
    spinner_->startAnimating();
}

void ShareActivityIndicator::hideSpinner() {
    if (!spinner_) return;
    spinner_->removeFromSuperview();
    // Dropping the pointer makes the next showSpinner build a new one.
    spinner_.reset();
}

void ShareActivityIndicator::setProperRotation(bool animated) {
    // The status bar's orientation is read here, not the device orientation carried by the
    // notification.
    const auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
    const CGAffineTransform turn = CGAffineTransformMakeRotation(indicatorAngle(orientation));
    if (!animated) {
        setTransform(turn);
        return;
    }
    const std::weak_ptr<ShareActivityIndicator> weak = selfAs<ShareActivityIndicator>();
    // Turns over the same 0.3 s as the show fade.
    UIView::animateWithDuration(kIndicatorShowDuration, [weak, turn] {
        if (auto self = weak.lock()) self->setTransform(turn);
    });
}

void ShareActivityIndicator::resetForTesting() {
    // Cancelled first so a hide left pending by an earlier test cannot fire afterwards.
    cancelTimedHide();
    removeFromSuperview();
    setAlpha(0);
    setCenterMessage(std::nullopt);
    setSubMessage(std::nullopt);
    hideSpinner();
}

void ShareActivityIndicator::cancelTimedHide() {
    if (timedHide_) platform::RunLoop::main().cancelPerform(*timedHide_);
    timedHide_.reset();
}

void ShareActivityIndicator::fadeIn(double duration) {
    const std::weak_ptr<ShareActivityIndicator> weak = selfAs<ShareActivityIndicator>();
    UIView::animateWithDuration(
        duration, 0, UIViewAnimationOptionBeginFromCurrentState,
        [weak] {
            if (auto self = weak.lock()) self->setAlpha(1);
        },
        nullptr);
}

}  // namespace sns::sharing
