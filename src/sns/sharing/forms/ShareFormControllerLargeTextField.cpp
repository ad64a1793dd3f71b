/*
 * Runs the large-text share form: a text view under a Cancel/Send bar, a counter of characters
 * left and three badges showing whether three sharer classes are authorised. The base class builds
 * the view, and the custom subclass makes the text editable and adds an image preview. Text edits,
 * appearance and keyboard notifications all go through updateCounter and the layout methods, which
 * share textArea(). Before the keyboard has shown, textArea() is the inset view; afterwards it is
 * the part above the keyboard. Cancel and Send hide the form through ShareCenter, then call the
 * delegate's role.
 */
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/foundation/Utf.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIScreen.h"
#include "src/common/ext/UIFunctions.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextFieldDelegate.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::sharing {

using namespace platform::ui;
using platform::Value;

namespace {

constexpr double kLargeTextInset = 5;
constexpr double kLargeTextCounterWidth = 150;
constexpr double kLargeTextCounterHeight = 15;
constexpr double kLargeTextCounterRight = 15;
constexpr double kLargeTextCounterBottom = 9;
// The counter's own bottom gap to the area edge is kLargeTextCounterBottom; this one only spaces
// the text view from it.
constexpr double kLargeTextCounterGap = 4;  // between the text view's bottom and the counter
constexpr double kLargeTextBadgeSize = 32;
constexpr double kLargeTextBadgeGap = 10;
constexpr double kLargeTextPreviewSize = 96;
constexpr double kLargeTextPreviewTop = 10;
constexpr double kLargeTextPreviewLeft = 10;
constexpr double kLargeTextAuthorisedAlpha = 1.0;
constexpr double kLargeTextUnboundAlpha = 0.2;
constexpr double kLargeTextStatusBar = 20;

// Gives null when the delegate has expired or does not take the large-text role, so callers must
// check before calling it.
ShareFormControllerLargeTextFieldDelegate* largeTextRole(const platform::ObjectRef& delegate) {
    return dynamic_cast<ShareFormControllerLargeTextFieldDelegate*>(delegate.get());
}

}  // namespace

// The form keeps its delegate only weakly (delegate_ is a weak_ptr), so the caller must keep the
// sharer alive.
std::shared_ptr<ShareFormControllerLargeTextField> ShareFormControllerLargeTextField::create(
    const platform::ObjectRef& delegate) {
    auto form = UIViewController::make<ShareFormControllerLargeTextField>();
    form->delegate_ = delegate;
    return form;
}

std::shared_ptr<ShareCustomFormControllerLargeTextField> ShareCustomFormControllerLargeTextField::create(
    const platform::ObjectRef& delegate) {
    auto form = UIViewController::make<ShareCustomFormControllerLargeTextField>();
    form->setDelegate(delegate);
    return form;
}

// ---- the view ----

void ShareFormControllerLargeTextField::loadView() {
    UIViewController::loadView();
    const auto root = view();
    root->setBackgroundColor(UIColor::whiteColor());
    // The first frame is the view inset by 5; layoutTextView replaces it once the counter or
    // keyboard is known.
    textView_ = UITextView::create(CGRectInset(root->bounds(), kLargeTextInset, kLargeTextInset));
    textView_->setFont(UIFont::systemFontOfSize(15));
    // The right inset is 0 until layoutCounter sets all four sides to 5.
    textView_->setContentInset(UIEdgeInsetsMake(kLargeTextInset, kLargeTextInset, kLargeTextInset, 0));
    textView_->setBackgroundColor(UIColor::whiteColor());
    textView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    textView_->layer()->setBorderWidth(1);
    textView_->layer()->setBorderColor(UIColor::colorWithWhite(0.9, 1));
    // Read-only in the base form; the custom subclass turns editing on in its own loadView.
    textView_->setEditable(false);
    textView_->setDelegate(shared_from_this());
    root->addSubview(textView_);
}

void ShareFormControllerLargeTextField::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The flag makes sure only one keyboard observer is registered, even if viewDidLoad runs again
    // for this controller.
    if (!addKeyboardListener_) {
        addKeyboardListener_ = true;
        // The block captures a weak pointer, so the observer does not keep the controller alive; a
        // notification after it is gone does nothing.
        std::weak_ptr<ShareFormControllerLargeTextField> weak = selfAs<ShareFormControllerLargeTextField>();
        keyboardObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            UIKeyboardWillShowNotification, nullptr, [weak](const platform::Notification& notification) {
                if (auto self = weak.lock()) self->keyboardWillShow(notification);
            });
    }
    (void)textView_->becomeFirstResponder();
}

void ShareFormControllerLargeTextField::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // The view is refilled from text_ on every appearance, with an empty string when no text was
    // given.
    textView_->setText(text_.value_or(""));
    // New Cancel and Send items are built on each appearance, and sendButton_ always points at the
    // one currently in the bar.
    setupBarButtonItems();
    // The counter and Send follow the text the form opens with, not only later edits.
    updateCounter();
}

void ShareFormControllerLargeTextField::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // This runs again with a keyboard frame that arrived while the view had no window, when
    // fitAboveKeyboard had to return early.
    fitAboveKeyboard();
}

void ShareFormControllerLargeTextField::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    ShareCenter::currentHelper()->viewWasDismissed();
}

void ShareFormControllerLargeTextField::setupBarButtonItems() {
    const auto self = selfAs<ShareFormControllerLargeTextField>();
    navigationItem()->setLeftBarButtonItem(common::ext::createBarButtonItem(
        NSLocalizedString("Cancel"), TargetAction(self, &ShareFormControllerLargeTextField::cancel)));
    if (auto sharer = std::dynamic_pointer_cast<Sharer>(delegate())) setTitle(sharer->sharerTitle());
    sendButton_ = common::ext::createBarButtonItem(sendButtonTitle(),
                                                   TargetAction(self, &ShareFormControllerLargeTextField::save));
    navigationItem()->setRightBarButtonItem(sendButton_);
}

std::string ShareFormControllerLargeTextField::sendButtonTitle() const { return NSLocalizedString("Send"); }

// ---- the counter ----

bool ShareFormControllerLargeTextField::shouldShowCounter() const {
    // A counter is shown when any one of these holds: a limit, an image or a link. With only a
    // link its text stays empty.
    return maxTextLength() != 0 || image_ != nullptr || hasLink();
}

// With no text view yet, the text counts as empty, so Send stays off.
bool ShareFormControllerLargeTextField::textIsEmpty() const { return !textView_ || textView_->text().empty(); }

void ShareFormControllerLargeTextField::ifNoTextDisableSendButton() {
    if (sendButton_) sendButton_->setEnabled(!textIsEmpty());
}

void ShareFormControllerLargeTextField::updateCounter() {
    // Runs first so that an empty text disables Send even when no counter is shown; the else
    // branch below never turns Send back on for an empty text.
    ifNoTextDisableSendButton();
    if (!shouldShowCounter()) return;
    // The counter and badges are made on the first update that needs them, and then kept.
    if (!counter_) makeCounterAndBadges();
    long long remaining = 0;
    std::string number;
    // With no limit, remaining stays 0 and no number is shown. Example: limit 140, image cost 23,
    // text 120 UTF-16 units gives −3, so the counter turns red and Send goes off.
    if (maxTextLength() != 0) {
        const long long imageCost = image_ ? static_cast<long long>(imageTextLength()) : 0;
        remaining = static_cast<long long>(maxTextLength()) - imageCost -
                    static_cast<long long>(platform::utf::utf16Length(textView_->text()));
        number = std::to_string(remaining);
    }
    const std::string imagePart =
        image_ ? ShareLocalizedFormat("Image %@ ", {Value(remaining >= 1 ? "+" : "")}) : std::string();
    counter_->setText(imagePart + number);
    if (remaining < 0) {
        counter_->setTextColor(UIColor::redColor());
        if (sendButton_) sendButton_->setEnabled(false);
    } else {
        counter_->setTextColor(UIColor::blackColor());
        if (sendButton_ && !textIsEmpty()) sendButton_->setEnabled(true);
    }
}

void ShareFormControllerLargeTextField::makeCounterAndBadges() {
    counter_ = UILabel::create();
    counter_->setBackgroundColor(nullptr);
    counter_->setOpaque(false);
    counter_->setFont(UIFont::boldSystemFontOfSize(14));
    counter_->setTextAlignment(NSTextAlignmentRight);
    counter_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
    const auto root = view();
    root->addSubview(counter_);
    // Slots 0, 1 and 2 place the badges from left to right.
    sinaweiboImageview_ = makeBadge(kShareSinaWeiboClass, "3232.png", 0);
    qqImageview_ = makeBadge(kShareTencentWeiboClass, "weiboicon32.png", 1);
    renreImageview_ = makeBadge(kShareRenRenClass, "Ball32.png", 2);
    layoutCounter();
}

// The badges stand in a row at the top right, 10 apart and 10 from the edges.
std::shared_ptr<UIImageView> ShareFormControllerLargeTextField::makeBadge(const char* sharerClass,
                                                                          const char* imageName, int slot) {
    const auto root = view();
    // Slot 0 ends up three steps of 42 from the right edge, slot 2 one step. On a 320-wide view
    // the badges start at 194, 236 and 278, and the last one ends 10 from the edge.
    const double x = root->bounds().size.width - (3 - slot) * (kLargeTextBadgeSize + kLargeTextBadgeGap);
    auto badge = UIImageView::create(CGRectMake(x, kLargeTextBadgeGap, kLargeTextBadgeSize, kLargeTextBadgeSize));
    badge->setImage(UIImage::imageNamed(imageName));
    badge->setBackgroundColor(nullptr);
    badge->setOpaque(false);
    badge->layer()->setCornerRadius(6);
    badge->layer()->setBorderWidth(1);
    badge->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
    const auto service = SharerClass::named(sharerClass);
    // A missing sharer class dims the badge just as an unauthorised one does.
    badge->setAlpha(service && service->isServiceAuthorized() ? kLargeTextAuthorisedAlpha : kLargeTextUnboundAlpha);
    root->addSubview(badge);
    return badge;
}

void ShareFormControllerLargeTextField::layoutCounter() {
    if (!shouldShowCounter() || !counter_) return;
    const CGRect area = textArea();
    // The counter sits 15 from the area's right edge and 9 above its bottom, and is 150 by 15.
    counter_->setFrame(CGRectMake(area.origin.x + area.size.width - kLargeTextCounterWidth - kLargeTextCounterRight,
                                  area.origin.y + area.size.height - kLargeTextCounterHeight - kLargeTextCounterBottom,
                                  kLargeTextCounterWidth, kLargeTextCounterHeight));
    textView_->setContentInset(UIEdgeInsetsMake(kLargeTextInset, kLargeTextInset, kLargeTextInset, kLargeTextInset));
    // The text view is laid out after the counter moves, because its bottom edge is read from the
    // counter's frame.
    layoutTextView();
}

CGRect ShareFormControllerLargeTextField::textArea() {
    if (keyboardArea_) return *keyboardArea_;
    return CGRectInset(view()->bounds(), kLargeTextInset, kLargeTextInset);
}

void ShareFormControllerLargeTextField::layoutTextView() {
    CGRect frame = textArea();
    if (shouldShowCounter() && counter_) {
        // The text starts below the badge row: 10 + 32 + 5 = 47.
        const double top = kLargeTextBadgeGap + kLargeTextBadgeSize + kLargeTextInset;
        const double bottom = counter_->frame().origin.y - kLargeTextCounterGap;
        double left = frame.origin.x;
        // The preview only counts while it is still a direct subview of this view. With the
        // 96-wide preview at x 10, the text starts at 111.
        if (const auto preview = preview_.lock(); preview && preview->superview() == view())
            left = std::max(left, CGRectGetMaxX(preview->frame()) + kLargeTextInset);
        const double right = CGRectGetMaxX(frame);
        // Both sizes are clamped at 0, so a counter placed above the badge row or a very narrow
        // area cannot give a negative size.
        frame = CGRectMake(left, top, std::max(0.0, right - left), std::max(0.0, bottom - top));
    }
    textView_->setFrame(frame);
}

// ---- keyboard and buttons ----

void ShareFormControllerLargeTextField::keyboardWillShow(const platform::Notification& notification) {
    const auto endFrame =
        notification.userInfo ? notification.userInfo->get(UIKeyboardFrameEndUserInfoKey).as<NSValue>() : nullptr;
    // A notification without user info or an end frame leaves the layout unchanged.
    if (!endFrame) return;
    keyboardFrame_ = endFrame->CGRectValue();
    fitAboveKeyboard();
}

// Screen coordinates never turn: on its side the interface runs along the screen's x axis, and
// in the two orientations whose top lies at the screen's far edge (upside down, landscape left)
// the view's top is measured from that edge.
void ShareFormControllerLargeTextField::fitAboveKeyboard() {
    // The frame is kept, but nothing is laid out until the view is in a window; viewDidAppear
    // calls this again.
    if (!keyboardFrame_ || !isViewLoaded() || !view()->window()) return;
    const auto root = view();
    const UIInterfaceOrientation orientation = UIApplication::sharedApplication()->statusBarOrientation();
    const bool landscape = UIInterfaceOrientationIsLandscape(orientation);
    const bool fromFarEdge =
        orientation == UIInterfaceOrientationPortraitUpsideDown || orientation == UIInterfaceOrientationLandscapeLeft;
    // The keyboard frame is in screen coordinates, so in landscape its height along the interface
    // is the frame's width.
    const double keyboardHeight = landscape ? keyboardFrame_->size.width : keyboardFrame_->size.height;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGRect application = UIScreen::mainScreen()->applicationFrame();
    const double screenExtent = landscape ? application.size.width : application.size.height;
    const CGRect onScreen = root->convertRectToView(root->bounds(), nullptr);
    const double origin = landscape ? onScreen.origin.x : onScreen.origin.y;
    const double extent = landscape ? onScreen.size.width : onScreen.size.height;
    const double edge = landscape ? screen.size.width : screen.size.height;
    const double top = fromFarEdge ? edge - (origin + extent) : origin;
    // Portrait example: the view is 460 tall at y 20 and the application frame is 460 tall, so
    // spaceBelow is −20.
    const double spaceBelow = screenExtent - (top + extent);
    const bool statusBarAbove =
        !UIApplication::sharedApplication()->isStatusBarHidden() &&
        (orientation == UIInterfaceOrientationPortrait || orientation == UIInterfaceOrientationLandscapeRight);
    const double statusBar = statusBarAbove ? kLargeTextStatusBar : 0;
    const double height = root->bounds().size.height;
    // Continuing the example: with a 216 keyboard and a 20 status bar, the height is 460 − 216 −
    // 20 + 20 = 244. After the inset the area is (5, 5, width − 10, 234).
    keyboardArea_ =
        CGRectInset(CGRectMake(0, 0, root->bounds().size.width, height - keyboardHeight + spaceBelow + statusBar),
                    kLargeTextInset, kLargeTextInset);
    // layoutTextView runs first so the text view follows the keyboard even with no counter,
    // because layoutCounter returns early when the counter is missing.
    layoutTextView();
    layoutCounter();
}

void ShareFormControllerLargeTextField::cancel() {
    // This strong reference keeps the controller alive while hiding drops it, until the delegate
    // has been told.
    const auto keep = selfAs<ShareFormControllerLargeTextField>();
    // Taken before the screen goes: the sharer may live only as long as its screens do.
    const platform::ObjectRef target = delegate();
    ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
    if (auto* role = largeTextRole(target)) role->sendDidCancel();
}

void ShareFormControllerLargeTextField::save() {
    const auto keep = selfAs<ShareFormControllerLargeTextField>();
    // As in cancel, the delegate is read before hiding, and sendForm receives this form so it can
    // read the text view.
    const platform::ObjectRef target = delegate();
    ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
    if (auto* role = largeTextRole(target)) role->sendForm(*this);
}

// ---- the hook subclass ----

void ShareCustomFormControllerLargeTextField::loadView() {
    ShareFormControllerLargeTextField::loadView();
    const auto root = view();
    // The custom form clears the white background set by the base loadView.
    root->setBackgroundColor(nullptr);
    textView()->setEditable(true);
    // A preview only appears when the image was set before the view loaded. setPreview makes
    // layoutTextView keep the text to its right.
    if (image()) {
        auto preview = UIImageView::create(
            CGRectMake(kLargeTextPreviewLeft, kLargeTextPreviewTop, kLargeTextPreviewSize, kLargeTextPreviewSize));
        preview->setImage(image());
        root->addSubview(preview);
        setPreview(preview);
    }
    platform::logf("(%f,%f)", root->frame().size.width, root->frame().size.height);
}

void ShareCustomFormControllerLargeTextField::viewWillAppear(bool animated) {
    const CGRect frame = view()->frame();
    // Logs the frame before the base class refills the text and builds the bar items.
    platform::logf("(%f,%f)", frame.size.width, frame.size.height);
    ShareFormControllerLargeTextField::viewWillAppear(animated);
}

}  // namespace sns::sharing
