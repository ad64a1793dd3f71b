/*
 * Shows a preview picture inside a control and, on tap, builds a full-screen viewer in the key
 * window: a backdrop holding a zooming scroll view, a copy of the picture that animates out from
 * the control's place, a spinner, and later a title and save bar. Both image views report back
 * through the XUIImageViewDelegate callbacks, which tell the preview from the full-size picture by
 * comparing views. A set container_ marks an open viewer and blocks a second open, closing_ blocks
 * a second close while the return animation runs, and reset clears all full-screen state so the
 * next tap can open again.
 */
#include "src/common/ext/BPhotoScrollView.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/utils/Functions.h"

namespace common::ext {

using namespace platform::ui;

namespace {

// Taken off both backdrop sides when fitting, so a scaled-down picture keeps 10 points on each
// side of its binding dimension.
constexpr double kPhotoMargin = 20;
constexpr double kPhotoAnimation = 0.3;
constexpr double kPhotoBarHeight = 40;
constexpr double kPhotoCaptionInset = 10;  // the caption clear of the screen's edge
constexpr double kPhotoSpinnerSide = 32;
constexpr double kPhotoMinZoom = 1.0;
constexpr double kPhotoMaxZoom = 3.0;

// The size a picture takes in the area: scaled down to fit, never enlarged.
CGSize photoFittedSize(CGSize picture, CGSize area) {
    // Empty sizes and an area without height come back unchanged, which also keeps the divisions
    // below away from zero.
    if (picture.width <= 0 || picture.height <= 0 || area.height <= 0) return picture;
    const double ratio = picture.width / picture.height;
    // Comparing aspect ratios picks the binding side. Example: 600x400 in a 300x460 area: 0.65 is
    // below 1.5 and 600 > 300, giving 300x200; 100x200 in 300x300: 1 is above 0.5 but 200 fits, so
    // it stays 100x200.
    if (area.width / area.height > ratio) {
        if (picture.height > area.height) return CGSizeMake(area.height * ratio, area.height);
    } else if (picture.width > area.width) {
        return CGSizeMake(area.width, area.width / ratio);
    }
    return picture;
}

// In the viewer's scroll view this finds the full-screen picture, the only XUIImageView this code
// adds there.
std::shared_ptr<XUIImageView> photoFirstImageView(const UIView& parent) {
    for (const UIViewRef& subview : parent.subviews()) {
        if (auto image = std::dynamic_pointer_cast<XUIImageView>(subview)) return image;
    }
    return nullptr;
}

}  // namespace

BPhotoScrollView::~BPhotoScrollView() {
    // Detaches this object as delegate of both image views before it goes away.
    if (imgView_) imgView_->setDelegate(nullptr);
    if (fullScreenImgView_) fullScreenImgView_->setDelegate(nullptr);
    // A backdrop left in the window would swallow every touch with nobody to close it.
    if (container_) container_->removeFromSuperview();
}

void BPhotoScrollView::initWithFrame(const CGRect& frame) {
    UIControl::initWithFrame(frame);
    imgView_ = XUIImageView::create(bounds());
    imgView_->setClipsToBounds(true);
    imgView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    imgView_->setContentMode(UIViewContentModeScaleAspectFill);
    // Touches pass through the preview to the control, whose touch-up-inside opens the viewer.
    imgView_->setUserInteractionEnabled(false);
    addSubview(imgView_);
    // Registered through the base class, bypassing this class's addTarget override, which would
    // remove it again.
    UIControl::addTarget(ownTapAction(), UIControlEventTouchUpInside);
    canShowFullScreen_ = true;
}

TargetAction BPhotoScrollView::ownTapAction() {
    return TargetAction(selfAs<BPhotoScrollView>(), &BPhotoScrollView::viewFullScreen);
}

void BPhotoScrollView::setSmallPic(const std::optional<std::string>& address) {
    smallPic_ = address;
    imgView_->setDelegate(shared_from_this());
    imgView_->setImageURLString(address);
}

void BPhotoScrollView::setAutoRemove(bool autoRemove) {
    autoRemove_ = autoRemove;
    if (autoRemove) {
        // A strong reference to itself: the control stays alive until removeSelf or
        // setAutoRemove(false) drops it.
        keepAlive_ = selfAs<BPhotoScrollView>();
    } else {
        keepAlive_.reset();
    }
}

void BPhotoScrollView::addTarget(const TargetAction& action, UIControlEvents events) {
    // Removing the own action first makes the caller's action replace opening full screen;
    // removing the same action before adding keeps a repeated call from registering it twice.
    UIControl::removeTarget(ownTapAction(), UIControlEventTouchUpInside);
    UIControl::removeTarget(action, events);
    UIControl::addTarget(action, events);
}

// ---- opening ----

void BPhotoScrollView::viewFullScreen(platform::Object*) {
    // container_ stays set until reset, so a tap while open or while closing does nothing.
    if (!canShowFullScreen_ || container_) return;
    const std::shared_ptr<UIWindow> window = UIApplication::sharedApplication()->keyWindow();
    if (!window) return;
    bigPictureShown_ = false;
    closing_ = false;
    // The backdrop and scroll view come first: makeFullScreenImageView converts the control's rect
    // into scrollView_, and makeSpinner reads container_'s bounds.
    makeBackdrop(window->bounds());
    window->addSubview(container_);
    makeFullScreenImageView();
    makeSpinner();
    // The tap lands on the scroll view; quitFullScreen finds the picture through that view.
    scrollView_->addGestureRecognizer(
        UITapGestureRecognizer::create(TargetAction(selfAs<BPhotoScrollView>(), &BPhotoScrollView::quitFullScreen)));
    // The picture starts over the control and animates to its fitted frame.
    relayoutImageView(*fullScreenImgView_, fullScreenImgView_->image());
    // The spinner runs only for addresses common::utils::isHttpUrl accepts; the image view
    // callbacks stop it.
    if (common::utils::isHttpUrl(bigPic_)) indicator_->startAnimating();
    fullScreenImgView_->setImageURLString(bigPic_);
}

void BPhotoScrollView::makeBackdrop(const CGRect& windowBounds) {
    container_ = UIView::create(windowBounds);
    // Starts at 30% black; relayoutImageView darkens it to 96% during the fit.
    container_->setBackgroundColor(UIColor::colorWithWhite(0, 0.3));
    scrollView_ = UIScrollView::create(windowBounds);
    scrollView_->setDelegate(shared_from_this());
    scrollView_->setBackgroundColor(UIColor::clearColor());
    scrollView_->setMinimumZoomScale(kPhotoMinZoom);
    scrollView_->setMaximumZoomScale(kPhotoMaxZoom);
    scrollView_->setBouncesZoom(true);
    scrollView_->setUserInteractionEnabled(true);
    container_->addSubview(scrollView_);
}

void BPhotoScrollView::makeFullScreenImageView() {
    // Starts over the control, in scroll view coordinates, so the opening animation grows from
    // there.
    fullScreenImgView_ = XUIImageView::create(convertRectToView(bounds(), scrollView_.get()));
    fullScreenImgView_->setObject(scrollView_);
    fullScreenImgView_->setDelegate(shared_from_this());
    UIImageRef start = imgView_->image();
    // Without a loaded preview, the bundled thumbnail image is shown until the full picture
    // arrives.
    if (!start) start = UIImage::imageNamed("thumbnail");
    fullScreenImgView_->setImage(start);
    fullScreenImgView_->setUserInteractionEnabled(true);
    scrollView_->addSubview(fullScreenImgView_);
}

void BPhotoScrollView::makeSpinner() {
    indicator_ = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleWhite);
    indicator_->setFrame(CGRectMake(0, 0, kPhotoSpinnerSide, kPhotoSpinnerSide));
    indicator_->setHidesWhenStopped(true);
    const CGRect area = container_->bounds();
    indicator_->setCenter(CGPointMake(area.size.width / 2, area.size.height / 2));
    const CALayerRef& shadow = indicator_->layer();
    // The black shadow keeps the white spinner visible over a light picture.
    shadow->setShadowColor(UIColor::blackColor());
    shadow->setShadowOffset(CGSizeZero);
    shadow->setShadowOpacity(1.0);
    shadow->setShadowRadius(3);
    container_->addSubview(indicator_);
}

void BPhotoScrollView::relayoutImageView(UIView& view, const UIImageRef& image) {
    // Nothing to do once the viewer has been torn down or while there is no image.
    if (!container_ || !image) return;
    const CGSize area = container_->bounds().size;
    // Example: a 320x480 backdrop and a 600x400 picture fit to 300x200 inside 300x460, giving
    // frame (10, 140, 300, 200).
    const CGSize size =
        photoFittedSize(image->size(), CGSizeMake(area.width - kPhotoMargin, area.height - kPhotoMargin));
    const CGRect target =
        CGRectMake((area.width - size.width) / 2, (area.height - size.height) / 2, size.width, size.height);
    // The block captures shared pointers to both views rather than this.
    const std::shared_ptr<UIView> backdrop = container_;
    const UIViewRef fitted = std::static_pointer_cast<UIView>(view.shared_from_this());
    UIView::animateWithDuration(kPhotoAnimation, [fitted, backdrop, target] {
        fitted->setFrame(target);
        backdrop->setBackgroundColor(UIColor::colorWithWhite(0, 0.96));
    });
}

// ---- pictures ----

void BPhotoScrollView::imageViewDidChangeImage(XUIImageView& view, const UIImageRef& image) {
    // Callbacks from the inline preview.
    if (&view == imgView_.get()) {
        // A late preview never replaces the full-size picture.
        if (fullScreenImgView_ && image && !bigPictureShown_) {
            // Until the full picture is in, a newly loaded preview replaces the starting image and
            // is refitted.
            fullScreenImgView_->setImage(image);
            relayoutImageView(*fullScreenImgView_, image);
        }
        return;
    }
    // Callbacks from any other view are ignored.
    if (&view != fullScreenImgView_.get()) return;
    // The spinner stops on any change, image or not; only a real image counts as the full picture.
    if (indicator_) indicator_->stopAnimating();
    if (image) bigPictureArrived(image);
}

void BPhotoScrollView::imageViewDidFailLoad(XUIImageView& view) {
    if (&view == fullScreenImgView_.get() && indicator_) indicator_->stopAnimating();
}

void BPhotoScrollView::bigPictureArrived(const UIImageRef& image) {
    // From here on, preview loads no longer touch the full-screen view.
    bigPictureShown_ = true;
    relayoutImageView(*fullScreenImgView_, image);
    // No bar once closing has begun; bottomView hands back the same cached bar on each call.
    if (container_ && !closing_) container_->addSubview(bottomView());
}

std::shared_ptr<UIView> BPhotoScrollView::bottomView() {
    // With no backdrop this returns whatever is cached, possibly null.
    if (bottomView_ || !container_) return bottomView_;
    const CGSize area = container_->bounds().size;
    bottomView_ = UIView::create(CGRectMake(0, area.height - kPhotoBarHeight, area.width, kPhotoBarHeight));
    bottomView_->setBackgroundColor(UIColor::colorWithWhite(0.1, 0.3));
    // Example for a 320-wide backdrop: labelWidth 270, the label from x 10 and 260 wide, the save
    // button centred in the 40-point square starting at x 270.
    const double labelWidth = area.width - (kPhotoBarHeight + 10);
    auto label = createLabel(CGRectMake(kPhotoCaptionInset, 0, labelWidth - kPhotoCaptionInset, kPhotoBarHeight),
                             UIFont::systemFontOfSize(14), nullptr, UIColor::whiteColor(), nullptr, CGSizeZero,
                             NSTextAlignmentLeft, 1, NSLineBreakByTruncatingTail);
    label->setText(title_.value_or(""));
    bottomView_->addSubview(label);
    const UIImageRef download = UIImage::imageNamed("download");
    // A missing icon leaves a zero-size button.
    const CGSize icon = download ? download->size() : CGSizeZero;
    auto save = UIButton::create(CGRectMake(labelWidth + (kPhotoBarHeight - icon.width) / 2,
                                            (kPhotoBarHeight - icon.height) / 2, icon.width, icon.height));
    save->setImage(download, UIControlStateNormal);
    save->addTarget(TargetAction(selfAs<BPhotoScrollView>(), &BPhotoScrollView::saveImage),
                    UIControlEventTouchUpInside);
    bottomView_->addSubview(save);
    return bottomView_;
}

void BPhotoScrollView::saveImage() {
    // Saves whatever the full-screen view holds, which may still be the preview.
    const UIImageRef image = fullScreenImgView_ ? fullScreenImgView_->image() : nullptr;
    if (!image) return;
    UIImageWriteToSavedPhotosAlbum(image, [](const UIImageRef&, const platform::ErrorRef& error) {
        if (error) {
            platform::logf("save image error:%@", error->localizedDescription());
            BIndicator::showMessageAndFadeOut(error->localizedDescription());
            return;
        }
        BIndicator::showMessageAndFadeOut(NSLocalizedString("Save image success!"));
    });
}

// ---- closing ----

void BPhotoScrollView::quitFullScreen(UIGestureRecognizer* recognizer) {
    // The recognizer's view is the scroll view it was attached to in viewFullScreen.
    const std::shared_ptr<UIView> tapped = recognizer ? recognizer->view() : nullptr;
    // closing_ makes repeated taps during the return animation do nothing.
    if (closing_ || !tapped || !container_) return;
    closing_ = true;
    const std::shared_ptr<XUIImageView> picture = photoFirstImageView(*tapped);
    // The control's bounds in the scroll view's coordinates: where the picture goes back to.
    const CGRect home = convertRectToView(bounds(), tapped.get());
    if (bottomView_) bottomView_->removeFromSuperview();
    if (indicator_) indicator_->stopAnimating();
    const std::shared_ptr<UIView> backdrop = container_;
    // The completion holds only a weak reference, so a control destroyed during the animation is
    // not called.
    const std::weak_ptr<BPhotoScrollView> weakSelf = selfAs<BPhotoScrollView>();
    UIView::animateWithDuration(
        kPhotoAnimation,
        [picture, backdrop, home] {
            if (picture) picture->setFrame(home);
            backdrop->setAlpha(0.3);
        },
        [weakSelf, backdrop](bool) {
            // The backdrop leaves the window before closed runs reset.
            backdrop->removeFromSuperview();
            if (const auto self = weakSelf.lock()) self->closed();
        });
}

void BPhotoScrollView::closed() {
    // Held locally because removeSelf may drop the last owner through keepAlive_, and reset still
    // has to run on this object.
    const std::shared_ptr<BPhotoScrollView> self = selfAs<BPhotoScrollView>();
    if (autoRemove_) removeSelf();
    reset();
}

void BPhotoScrollView::removeSelf() {
    if (superview()) removeFromSuperview();
    keepAlive_.reset();
}

void BPhotoScrollView::reset() {
    // The discarded view no longer has this object as delegate.
    if (fullScreenImgView_) fullScreenImgView_->setDelegate(nullptr);
    fullScreenImgView_.reset();
    indicator_.reset();
    bottomView_.reset();
    if (container_) container_->removeFromSuperview();
    container_.reset();
    scrollView_.reset();
    // With container_ and closing_ cleared, the next tap can open the viewer again.
    closing_ = false;
}

// ---- zooming ----

std::shared_ptr<UIView> BPhotoScrollView::viewForZoomingInScrollView(UIScrollView& scrollView) {
    // The full-screen picture is the view that zooms; null when none is in the scroll view.
    return photoFirstImageView(scrollView);
}

void BPhotoScrollView::scrollViewDidEndZooming(UIScrollView& scrollView, UIView* view, CGFloat scale) {
    if (!view) return;
    const CGSize size = view->bounds().size;
    // Content size follows the zoomed picture: 300x200 at scale 2 gives 600x400.
    scrollView.setContentSize(CGSizeMake(size.width * scale, size.height * scale));
}

}  // namespace common::ext
