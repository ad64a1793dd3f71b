/*
 * Implements the base screen. The life-cycle overrides compute the content frame in loadView and
 * viewDidLoad, build the default title label once, and send memory warnings and unloads to reset.
 * The title helpers replace the navigation item's title view with a label, a picture-and-text view
 * or a BDropTitleView, and setTitle updates whichever of these is present. Requests live in
 * requestPool_ by key and the overlay box in indicatorView_; both are replaced through their
 * setters, and the destructor cancels every pooled request and hides the drop menu.
 */
#include "src/common/ext/XUIViewController.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITabBar.h"
#include "platform/ui/UITabBarController.h"
#include "src/common/ext/BDropTitleView.h"
#include "src/common/ext/MessageBox.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUIImageView.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/http/HttpRequest.h"

namespace common::ext {

using namespace platform::ui;

namespace {

// Picture-title geometry: a 32 square picture, a 5 gap before the text, inside a view 40 high.
constexpr double kXuiTitleImageSide = 32;
constexpr double kXuiTitleImageGap = 5;
constexpr double kXuiTitleViewHeight = 40;
// Length in seconds of the overlay's fade animation.
constexpr double kXuiOverlayFade = 0.1;

UIFontRef xuiTitleFont() { return UIFont::boldSystemFontOfSize(18); }

// The title's width in bold 18, the gap and the picture; the picture alone without a title.
double xuiTitleWithImageWidth(const std::optional<std::string>& title) {
    if (!title) return kXuiTitleImageSide;
    // Example: text 100 wide gives 100 + 5 + 32 = 137 before setTitleWithImageURL's cap.
    return string_drawing::sizeWithFont(*title, xuiTitleFont()).width + kXuiTitleImageGap + kXuiTitleImageSide;
}

// The 32 x 32 picture at the left, centred in height.
std::shared_ptr<XUIImageView> xuiTitleImage(std::optional<std::string_view> imageURL) {
    auto image = XUIImageView::create(
        CGRectMake(0, kXuiTitleViewHeight / 2 - kXuiTitleImageSide / 2, kXuiTitleImageSide, kXuiTitleImageSide));
    image->setContentMode(UIViewContentModeScaleAspectFit);
    // A null address leaves the picture empty; an http address fills it when the load finishes.
    image->setImageURLString(imageURL);
    return image;
}

// One line beside the picture, with a soft dark shadow below it.
std::shared_ptr<UILabel> xuiTitleImageLabel(const std::optional<std::string>& title, double width) {
    // x = 37; std::max keeps the width from going negative when the capped view is narrower, e.g.
    // a width of 30 gives 0.
    const double x = kXuiTitleImageSide + kXuiTitleImageGap;
    auto label =
        createLabel(CGRectMake(x, 0, std::max(0.0, width - x), kXuiTitleViewHeight), xuiTitleFont(), nullptr,
                    UIColor::whiteColor(), nullptr, CGSizeZero, NSTextAlignmentLeft, 1, NSLineBreakByTruncatingTail);
    // With no title the label is empty.
    label->setText(title.value_or(""));
    const CALayerRef& shadow = label->layer();
    shadow->setShadowOpacity(1.0);
    shadow->setShadowColor(UIColor::colorWithWhite(0, 0.6));
    shadow->setShadowRadius(1.0);
    shadow->setShadowOffset(CGSizeMake(0, 1));
    return label;
}

}  // namespace

XUIViewController::~XUIViewController() {
    // Passing true clears delegates even on requests already cancelled.
    for (const auto& [key, request] : requestPool_) cancelPooledRequest(request, true);
    // A menu left open would cover the window with nobody to answer it.
    if (topDropMenu_) topDropMenu_->hide();
}

// ---- view life cycle ----

void XUIViewController::loadView() {
    UIViewController::loadView();
    // frame_ is computed as soon as the view exists and again in viewDidLoad; computeFrame does
    // nothing while view() is null.
    computeFrame();
}

void XUIViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    computeFrame();
    view()->setBackgroundColor(UIColor::whiteColor());
    view()->setOpaque(true);
    // A label set earlier through setNavTitleLabel is kept, and no title view is made.
    if (!navTitleLabel_) makeTitleLabel();
}

void XUIViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    if (topDropMenu_) topDropMenu_->hide();
}

void XUIViewController::didReceiveMemoryWarning() {
    platform::log("didReceiveMemoryWarning & reset");
    UIViewController::didReceiveMemoryWarning();
    // reset runs after the base handling, so subclasses drop their rebuildable views last.
    reset();
}

void XUIViewController::viewDidUnload() {
    UIViewController::viewDidUnload();
    platform::log("viewDidUnload & reset");
    reset();
}

void XUIViewController::computeFrame() {
    const std::shared_ptr<UIView> v = view();
    if (!v) return;
    frame_ = v->bounds();
    // Example: bounds 320 x 480, bar 44 high, tab bar 49 high: frame 320 x 387 at the same origin.
    if (auto nav = navigationController()) frame_.size.height -= nav->navigationBar()->bounds().size.height;
    if (auto tabs = tabBarController(); tabs && !hidesBottomBarWhenPushed())
        frame_.size.height -= tabs->tabBar()->frame().size.height;
}

CGRect XUIViewController::navigationBarBounds() {
    auto nav = navigationController();
    // Without a navigation controller the bar is CGRectZero, so every title size based on it comes
    // out zero.
    return nav ? nav->navigationBar()->bounds() : CGRectZero;
}

// ---- title ----

void XUIViewController::makeTitleLabel() {
    const CGRect bar = navigationBarBounds();
    // Example: a bar 320 wide gives a label at x 60, 200 wide, with a margin of 60 on each side.
    const CGRect frame = bar.size.width > 0
                             ? CGRectMake(bar.origin.x + 60, bar.origin.y, bar.size.width - 120, bar.size.height)
                             : CGRectZero;
    auto label = createLabel(frame, xuiTitleFont(), nullptr, UIColor::whiteColor(), UIColor::blackColor(), CGSizeZero,
                             NSTextAlignmentCenter, 0, NSLineBreakByTruncatingTail);
    label->setText(title());
    navigationItem()->setTitleView(label);
    navTitleLabel_ = label;
}

void XUIViewController::setTitle(std::string title) {
    UIViewController::setTitle(std::move(title));
    const std::shared_ptr<UIView> titleView = navigationItem()->titleView();
    // BDropTitleView is tested before UIButton because it is itself a button (setDropMenuTitle
    // casts it from one) and has its own setTitle.
    if (auto drop = std::dynamic_pointer_cast<BDropTitleView>(titleView)) drop->setTitle(this->title());
    else if (auto button = std::dynamic_pointer_cast<UIButton>(titleView))
        button->setTitle(this->title(), UIControlStateNormal);
    else if (auto label = std::dynamic_pointer_cast<UILabel>(titleView)) label->setText(this->title());
}

void XUIViewController::setTitleWithImageURL(const std::optional<std::string>& title,
                                             std::optional<std::string_view> imageURL) {
    // Example: 137 wanted in a 320 bar is capped at 211.2 and stays 137; with no bar the cap is 0
    // and the view has no width.
    const double width = std::min(xuiTitleWithImageWidth(title), 0.66 * navigationBarBounds().size.width);
    auto titleView = UIView::create(CGRectMake(0, 0, width, kXuiTitleViewHeight));
    titleView->addSubview(xuiTitleImage(imageURL));
    titleView->addSubview(xuiTitleImageLabel(title, width));
    navigationItem()->setTitleView(titleView);
}

void XUIViewController::setDropMenuTitle(const std::optional<std::string>& title) {
    // An existing title button is reused and only its title changes, so its target is not added
    // twice.
    if (auto existing = std::dynamic_pointer_cast<UIButton>(navigationItem()->titleView())) {
        if (auto drop = std::dynamic_pointer_cast<BDropTitleView>(existing)) drop->setTitle(title);
        else existing->setTitle(title, UIControlStateNormal);
        return;
    }
    const CGRect bar = navigationBarBounds();
    // Example: a 320 x 44 bar gives a 160 x 44 button.
    auto button = BDropTitleView::create(CGRectMake(0, 0, bar.size.width / 2, bar.size.height));
    button->setTitle(title);
    button->addTarget(TargetAction(selfAs<XUIViewController>(), &XUIViewController::showDropMenu),
                      UIControlEventTouchUpInside);
    navigationItem()->setTitleView(button);
}

std::shared_ptr<BDropMenu> XUIViewController::topDropMenu() {
    if (!topDropMenu_) {
        topDropMenu_ = BDropMenu::create();
        topDropMenu_->setItemHeight(28);
        // shared_from_this requires the screen to be owned by a shared_ptr when the menu is first
        // made.
        topDropMenu_->setDelegate(shared_from_this());
    }
    const std::shared_ptr<UIView> titleView = navigationItem()->titleView();
    const CGSize size = titleView ? titleView->frame().size : CGSizeZero;
    // Example: a 160 x 44 title view gives offset (80, 42), centred and 2 above the bottom edge.
    topDropMenu_->setOffset(CGPointMake(size.width / 2, size.height - 2));
    topDropMenu_->setAnchor(titleView);
    return topDropMenu_;
}

// Empty by default, so a tap on the title does nothing unless a subclass overrides it.
void XUIViewController::showDropMenu(platform::Object*) {}

// ---- navigation ----

void XUIViewController::addBackButton() {
    auto button =
        XUINavigationController::makeBackButton(TargetAction(selfAs<XUIViewController>(), &XUIViewController::goBack));
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::createWithCustomView(button), true);
}

// Dismisses rather than pops, for screens shown with addBackButton.
void XUIViewController::goBack(platform::Object*) { dismissViewControllerAnimated(true); }

void XUIViewController::popViewController(platform::Object* sender) {
    // The hook lets subclasses refuse the pop; the default always allows it.
    if (!shouldPopViewController(sender)) return;
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool XUIViewController::shouldPopViewController(platform::Object*) { return true; }

platform::ObjectRef XUIViewController::loadViewFromNibNamed(std::string_view nibName) {
    return loadViewFromNib(nibName, shared_from_this());
}

// ---- request pool ----

void XUIViewController::cancelPooledRequest(const RequestRef& request, bool evenWhenCancelled) {
    // With false, a request already cancelled is left as it is.
    if (request && (evenWhenCancelled || !request->isCancelled())) request->clearDelegatesAndCancel();
}

void XUIViewController::setRequest(const RequestRef& request, const std::string& key) {
    if (auto it = requestPool_.find(key); it != requestPool_.end()) {
        const RequestRef old = it->second;
        // Setting the same request again changes nothing and does not cancel it.
        if (old == request) return;
        cancelPooledRequest(old, false);
    }
    // A null request cancels the old one and removes the key.
    if (request) requestPool_[key] = request;
    else requestPool_.erase(key);
}

XUIViewController::RequestRef XUIViewController::requestForKey(const std::string& key) const {
    const auto it = requestPool_.find(key);
    return it == requestPool_.end() ? nullptr : it->second;
}

// ---- overlay ----

XUIViewController::ViewRef XUIViewController::createIndicator(bool withSpinner,
                                                              const std::optional<std::string>& message,
                                                              const ViewRef& inView) {
    auto box = makeMessageBox(withSpinner, message);
    // The previous box is removed at once, not faded; if it was fading, its completion still
    // removes it but leaves the new indicatorView_ alone, because the boxes differ.
    if (indicatorView_ && indicatorView_->superview()) indicatorView_->removeFromSuperview();
    indicatorView_ = box;
    // Without a target view the box is kept as indicatorView_ but not shown; a later fade finds no
    // superview and just forgets it.
    if (!inView) return box;
    // Example: x comes from the target view's centre and y from this screen's view, so a view
    // height of 480 gives y 158.4.
    box->setCenter(CGPointMake(inView->center().x, 0.33 * view()->bounds().size.height));
    inView->addSubview(box);
    return box;
}

void XUIViewController::showMessage(const std::optional<std::string>& message) {
    createIndicator(true, message, view());
}

void XUIViewController::showMessageAndFadeOut(const std::optional<std::string>& message) {
    createIndicator(false, message, view());
    // The box stays 2.0 s, then takes 0.1 s to fade.
    fadeOutAfterDelay(2.0f);
}

void XUIViewController::fadeOut() { fadeOutAfterDelay(0); }

void XUIViewController::fadeOutAfterDelay(float seconds) {
    // A box never shown, or already removed, is forgotten without an animation.
    if (!indicatorView_ || !indicatorView_->superview()) {
        indicatorView_.reset();
        return;
    }
    // Captured so the completion removes exactly this box.
    const ViewRef box = indicatorView_;
    const std::weak_ptr<XUIViewController> weakSelf = selfAs<XUIViewController>();
    UIView::animateWithDuration(
        kXuiOverlayFade, seconds, UIViewAnimationOptionCurveEaseOut,
        [box] {
            box->setTransform(CGAffineTransformMakeScale(0.1, 0.1));
            box->setAlpha(0);
        },
        [box, weakSelf](bool) {
            box->removeFromSuperview();
            // The identity check keeps a box shown after this fade began.
            if (auto self = weakSelf.lock(); self && self->indicatorView_ == box) self->indicatorView_.reset();
        });
}

std::shared_ptr<UIAlertView> XUIViewController::alert(const std::string& message) {
    // An empty title, this screen as delegate, and a single localized button.
    auto alertView = UIAlertView::create("", message, shared_from_this(), NSLocalizedString("OK"));
    alertView->setTag(0);
    alertView->show();
    return alertView;
}

}  // namespace common::ext
