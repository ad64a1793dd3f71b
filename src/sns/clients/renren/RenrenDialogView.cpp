/*
 * Builds, lays out, shows and hides the floating dialog, and runs its loading box for the model.
 * dialogViewWithModel links view and model both ways, takes the model's content view once and
 * builds the parts. fit sizes and turns the dialog for the status bar's orientation, then
 * layoutParts places the parts inside its bounds. show puts a backdrop and the dialog on the key
 * window (else the first window) and starts following orientation changes; dismiss stops that and
 * removes both. The model's loading calls choose between the lasting box and the self-fading one,
 * and the other parts stay hidden while a box stands.
 */
#include "src/sns/clients/renren/RenrenDialogView.h"

#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"
#include "src/sns/clients/renren/RenrenGlobalStyle.h"

namespace sns::clients::renren {

using namespace platform::ui;

namespace {

// Portrait size; fit swaps in the landscape pair, and renrenDialogRotation then turns the 460 x
// 280 box so it stands upright in landscape.
constexpr CGFloat kRenrenDialogWidth = 300;
constexpr CGFloat kRenrenDialogHeight = 440;
constexpr CGFloat kRenrenDialogLandscapeWidth = 460;
constexpr CGFloat kRenrenDialogLandscapeHeight = 280;
// Also sets the content's top: margin plus bar, 10 + 25 = 35.
constexpr CGFloat kRenrenLogoBarHeight = 25;
constexpr CGFloat kRenrenCloseWidth = 30;
constexpr CGFloat kRenrenMargin = 10;
// Side of the square loading box, centred in the bounds: in portrait (300 - 120) / 2 = 90 across
// and (440 - 120) / 2 = 160 down.
constexpr CGFloat kRenrenLoadingBox = 120;

// With no windows at all this returns null, and show then adds nothing to the screen.
std::shared_ptr<UIWindow> renrenDialogWindow() {
    auto application = UIApplication::sharedApplication();
    if (auto key = application->keyWindow()) return key;
    const auto windows = application->windows();
    return windows.empty() ? nullptr : windows.front();
}

}  // namespace

// ---- model ----

void RenrenDialogModel::dialogShowLoadingView() {
    auto view = dialogView();
    // A box is only shown with tips, so a spinner without text never comes from this path;
    // wasLoaded picks the self-fading box, otherwise isLoading picks whether the lasting box has a
    // spinner.
    if (!view || tips.empty()) return;
    if (wasLoaded) view->loadingViewShowAndAutoHideWithTips(tips);
    else view->loadingViewShow(isLoading, tips);
}

void RenrenDialogModel::dialogHideLoadingView() {
    // Does nothing once the view is gone, since the model holds it weakly.
    if (auto view = dialogView()) view->loadingViewHide();
}

// ---- view ----

std::shared_ptr<RenrenDialogView> RenrenDialogView::dialogViewWithModel(
    const std::shared_ptr<RenrenDialogModel>& model) {
    // The frame starts at the margin in portrait size; fit recentres it when shown.
    auto view =
        make<RenrenDialogView>(CGRectMake(kRenrenMargin, kRenrenMargin, kRenrenDialogWidth, kRenrenDialogHeight));
    // The model has to be set before build, which reads closeEnable from it.
    view->dialogModel_ = model;
    // Only a weak back-pointer, so the view, which owns the model, is not kept alive by it.
    model->setDialogView(view);
    view->internalView_ = model->dialogInternal();
    view->build(model->title);
    return view;
}

void RenrenDialogView::build(const std::string& logoBarTitle) {
    // Full-size dark backing at 80% opacity with rounded corners, under every other part.
    backgroundView_ = UIView::create(bounds());
    backgroundView_->setBackgroundColor(RenrenGlobalStyle::borderBlackColor());
    backgroundView_->setAlpha(0.8);
    backgroundView_->layer()->setCornerRadius(10);
    addSubview(backgroundView_);
    logoBarView_ = UIView::create(CGRectZero);
    logoBarView_->setBackgroundColor(RenrenGlobalStyle::renrenBlueColor());
    auto logo = UIImageView::createWithImage(UIImage::imageNamed("renren-logo-top-bar.png"));
    // The tag is how layoutParts finds the logo again, since no field holds it.
    logo->setTag(kLogoImageTag);
    logo->setContentMode(UIViewContentModeScaleAspectFit);
    logoBarView_->addSubview(logo);
    auto title = UILabel::create(CGRectMake(kRenrenMargin, 0, 200, kRenrenLogoBarHeight));
    title->setTag(kLogoTitleTag);
    title->setText(logoBarTitle);
    title->setTextColor(UIColor::whiteColor());
    title->setBackgroundColor(UIColor::clearColor());
    title->setFont(UIFont::systemFontOfSize(14));
    logoBarView_->addSubview(title);
    addSubview(logoBarView_);
    // Without closeEnable no button exists, and layoutParts and setPartsHidden skip it.
    if (dialogModel_->closeEnable) {
        closeButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
        closeButton_->setTitle("关闭", UIControlStateNormal);
        closeButton_->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        closeButton_->titleLabel()->setFont(UIFont::systemFontOfSize(12));
        closeButton_->setBackgroundColor(RenrenGlobalStyle::renrenBlueColor());
        // Fires on touch down, so the dialog closes as soon as the finger lands.
        closeButton_->addTarget(TargetAction(selfAs<RenrenDialogView>(), &RenrenDialogView::touchCloseButton),
                                UIControlEventTouchDown);
        logoBarView_->addSubview(closeButton_);
    }
    // Added after the bar, so the content sits above the backing.
    if (internalView_) addSubview(internalView_);
    layoutParts();
}

// Portrait example, 300 x 440: bar at (10, 10, 280, 25), close button at (250, 0, 30, 25) within
// the bar, content at (10, 35, 280, 395).
void RenrenDialogView::layoutParts() {
    const CGSize size = bounds().size;
    backgroundView_->setFrame(bounds());
    logoBarView_->setFrame(
        CGRectMake(kRenrenMargin, kRenrenMargin, size.width - 2 * kRenrenMargin, kRenrenLogoBarHeight));
    const CGFloat barWidth = logoBarView_->frame().size.width;
    if (closeButton_)
        closeButton_->setFrame(CGRectMake(barWidth - kRenrenCloseWidth, 0, kRenrenCloseWidth, kRenrenLogoBarHeight));
    // The mark stands at the bar's right end, clear of the title and the close button.
    if (const auto logo = logoBarView_->viewWithTag(kLogoImageTag)) {
        // Keeps the logo's own width and ends it 5 points short of the close button: with the
        // button, 280 - 35 = 245.
        const CGFloat right = barWidth - (closeButton_ ? kRenrenCloseWidth + kRenrenMargin / 2 : kRenrenMargin / 2);
        const CGFloat width = logo->frame().size.width;
        logo->setFrame(CGRectMake(right - width, 0, width, kRenrenLogoBarHeight));
    }
    if (internalView_) {
        const CGFloat top = kRenrenMargin + kRenrenLogoBarHeight;
        internalView_->setFrame(
            CGRectMake(kRenrenMargin, top, size.width - 2 * kRenrenMargin, size.height - top - kRenrenMargin));
        // Forces the content to lay out at once, so inside an orientation animation it moves with
        // the frame.
        internalView_->setNeedsLayout();
        internalView_->layoutIfNeeded();
    }
}

void RenrenDialogView::fit() {
    // The turn is cleared first so bounds and centre are set on the unturned view; the new turn is
    // applied after.
    setTransform(CGAffineTransformIdentity);
    // Remembered so deviceOrientationDidChange can skip an unchanged orientation.
    orientation_ = UIApplication::sharedApplication()->statusBarOrientation();
    const bool landscape = UIInterfaceOrientationIsLandscape(orientation_);
    const CGRect frame = UIScreen::mainScreen()->applicationFrame();
    setBounds(CGRectMake(0, 0, landscape ? kRenrenDialogLandscapeWidth : kRenrenDialogWidth,
                         landscape ? kRenrenDialogLandscapeHeight : kRenrenDialogHeight));
    setCenter(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    setTransform(renrenDialogRotation(orientation_));
    layoutParts();
}

void RenrenDialogView::deviceOrientationDidChange() {
    // Device turns that leave the interface orientation as fitted do nothing.
    if (UIApplication::sharedApplication()->statusBarOrientation() == orientation_) return;
    // Weak capture: a dialog dismissed before the animation block runs is not kept alive by it.
    const std::weak_ptr<RenrenDialogView> weak = selfAs<RenrenDialogView>();
    UIView::animateWithDuration(UIApplication::sharedApplication()->statusBarOrientationAnimationDuration(), [weak] {
        if (auto view = weak.lock()) view->fit();
    });
}

void RenrenDialogView::show(bool animated) {
    // Fitted before the model hears willAppear; with no window it has heard willAppear but never
    // hears didAppear.
    fit();
    dialogModel_->dialogViewWillAppear();
    auto window = renrenDialogWindow();
    if (!window) return;
    backdrop_ = UIView::create(window->bounds());
    // The backdrop goes in first, so it lies under the dialog and covers the window.
    window->addSubview(backdrop_);
    window->addSubview(selfAs<RenrenDialogView>());
    auto self = selfAs<RenrenDialogView>();
    const std::weak_ptr<RenrenDialogView> weak = self;
    // The token is kept so dismiss can stop the observation; the block holds the view weakly.
    orientationToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        UIDeviceOrientationDidChangeNotification, nullptr, [weak](const platform::Notification&) {
            if (auto view = weak.lock()) view->deviceOrientationDidChange();
        });
    if (!animated) {
        dialogModel_->dialogViewDidAppear();
        return;
    }
    // Starts almost transparent and fades in over 0.2 s; didAppear comes only when the fade ends.
    setAlpha(0.001);
    UIView::animateWithDuration(
        0.2, [self] { self->setAlpha(1); }, [self](bool) { self->dialogModel_->dialogViewDidAppear(); });
}

void RenrenDialogView::dismiss(bool animated) {
    dialogModel_->dialogViewWillDisappear();
    // Orientation changes stop reaching the view before it leaves the window.
    orientationToken_.remove();
    auto self = selfAs<RenrenDialogView>();
    // The captured pointer keeps the view alive until the fade ends and it is removed.
    auto remove = [self] {
        if (self->backdrop_) self->backdrop_->removeFromSuperview();
        self->removeFromSuperview();
    };
    if (!animated) {
        remove();
        return;
    }
    UIView::animateWithDuration(
        0.3, [self] { self->setAlpha(0); }, [remove](bool) { remove(); });
}

void RenrenDialogView::setPartsHidden(bool hidden) {
    // The close button is cast so the list has one element type; parts that were never made are
    // skipped.
    for (const auto& part :
         {std::static_pointer_cast<UIView>(closeButton_), logoBarView_, internalView_, backgroundView_})
        if (part) part->setHidden(hidden);
}

void RenrenDialogView::loadingViewShow(bool spinner, const std::string& tips) {
    // Any earlier box goes first, so at most one box stands.
    loadingViewHide();
    setPartsHidden(true);
    loadingView_ = UIView::create(CGRectMake((bounds().size.width - kRenrenLoadingBox) / 2,
                                             (bounds().size.height - kRenrenLoadingBox) / 2, kRenrenLoadingBox,
                                             kRenrenLoadingBox));
    loadingView_->setBackgroundColor(UIColor::blackColor());
    loadingView_->setAlpha(0.8);
    loadingView_->layer()->setCornerRadius(10);
    if (spinner) {
        auto indicator = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleWhiteLarge);
        // Alone the spinner sits at the box centre (60, 60); with tips it rises to 45, and the
        // label goes at 75 below it, or at 50 when alone.
        indicator->setCenter(CGPointMake(kRenrenLoadingBox / 2, tips.empty() ? kRenrenLoadingBox / 2 : 45));
        indicator->startAnimating();
        loadingView_->addSubview(indicator);
    }
    if (!tips.empty()) {
        auto label = UILabel::create(CGRectMake(20, spinner ? 75 : 50, 80, 20));
        label->setText(tips);
        label->setFont(UIFont::boldSystemFontOfSize(18));
        label->setTextColor(UIColor::whiteColor());
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextAlignment(NSTextAlignmentCenter);
        loadingView_->addSubview(label);
    }
    addSubview(loadingView_);
}

void RenrenDialogView::loadingViewShowAndAutoHideWithTips(const std::string& tips) {
    // No spinner here, so with tips the label is the box's last, and only, subview.
    loadingViewShow(false, tips);
    if (auto label = loadingView_->subviews().empty()
                         ? nullptr
                         : std::dynamic_pointer_cast<UILabel>(loadingView_->subviews().back()))
        label->setNumberOfLines(0);
    auto self = selfAs<RenrenDialogView>();
    auto box = loadingView_;
    // The box fades to 0.1 over 0.8 s and this code leaves it in place; the model's
    // dialogLoadingViewWasHidden gets the view when the fade ends.
    UIView::animateWithDuration(
        0.8, [box] { box->setAlpha(0.1); }, [self](bool) { self->dialogModel_->dialogLoadingViewWasHidden(*self); });
}

void RenrenDialogView::loadingViewHide() {
    if (loadingView_) loadingView_->removeFromSuperview();
    // With no box this only shows the parts again.
    loadingView_.reset();
    setPartsHidden(false);
}

// A pointer to itself keeps the view alive while nothing else owns it.
void RenrenDialogView::waitForRenrenAuthorize() { hold_ = selfAs<RenrenDialogView>(); }

void RenrenDialogView::didRenrenAuthorizeSuccess(bool success) {
    // The local copy keeps the view alive to the end of this call, even when hold_ was its last
    // owner.
    const auto keep = hold_;
    hold_.reset();
    // A failed login only ends the hold; the dialog is not shown.
    if (success) show(true);
}

void RenrenDialogView::touchCloseButton() { dismiss(true); }

}  // namespace sns::clients::renren
