/*
 * Shows a modal feedback screen: a shadowed text view filling the content frame with 10-point
 * margins, and Send and Cancel in the navigation bar. Typing toggles Send through the text view
 * delegate, and Send posts the text and keeps the request under the feedback key. A
 * keyboard-will-show observer records the keyboard's frame and shrinks the text view above it, and
 * the view is fitted again after it appears.
 */
#include "src/app/account/FeedbackViewController.h"

#include "platform/ui/CALayer.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UINavigationItem.h"
#include "src/app/core/AsyncLoader.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/UIFunctions.h"

namespace app::account {

using namespace platform::ui;
using common::ext::BIndicator;

namespace {

constexpr double kFeedbackMargin = 10;

}  // namespace

std::shared_ptr<FeedbackViewController> FeedbackViewController::create() { return make<FeedbackViewController>(); }

// Removes the keyboard observer; its block also holds only a weak reference.
FeedbackViewController::~FeedbackViewController() { keyboardToken_.remove(); }

void FeedbackViewController::viewDidLoad() {
    AppBaseViewController::viewDidLoad();
    setTitle(NSLocalizedString("Feedback"));
    auto self = selfAs<FeedbackViewController>();
    sendButton_ =
        common::ext::createBarButtonItem(NSLocalizedString("Send"), TargetAction(self, &FeedbackViewController::send));
    // Disabled until textViewDidChange sees some text, since the view starts empty.
    sendButton_->setEnabled(false);
    navigationItem()->setRightBarButtonItem(sendButton_);
    navigationItem()->setLeftBarButtonItem(common::ext::createBarButtonItem(
        NSLocalizedString("Cancel"), TargetAction(self, &FeedbackViewController::cancel)));
    // Observing starts before the text view takes focus below, so the first keyboard is seen.
    observeKeyboard();

    const CGRect content = frame();
    // On a 320 by 416 frame the view is 300 by 396 at (10, 10).
    textView_ =
        UITextView::create(CGRectMake(kFeedbackMargin, kFeedbackMargin, content.size.width - 2 * kFeedbackMargin,
                                      content.size.height - 2 * kFeedbackMargin));
    textView_->setFont(UIFont::systemFontOfSize(16));
    textView_->setDelegate(self);
    auto& layer = textView_->layer();
    layer->setCornerRadius(6);
    layer->setShadowColor(UIColor::blackColor());
    layer->setShadowOpacity(0.6);
    layer->setShadowRadius(1);
    layer->setShadowOffset(CGSizeMake(0, 0));
    view()->addSubview(textView_);
    (void)textView_->becomeFirstResponder();
}

void FeedbackViewController::observeKeyboard() {
    // The flag keeps one observer however often this runs.
    if (addNotify_) return;
    addNotify_ = true;
    std::weak_ptr<FeedbackViewController> weak = selfAs<FeedbackViewController>();
    keyboardToken_ = platform::NotificationCenter::defaultCenter().addObserver(UIKeyboardWillShowNotification, nullptr,
                                                                               [weak](const platform::Notification& n) {
                                                                                   if (auto self = weak.lock())
                                                                                       self->keyboardWillShow(n);
                                                                               });
}

void FeedbackViewController::textViewDidChange(UITextView& textView) {
    sendButton_->setEnabled(!textView.text().empty());
}

void FeedbackViewController::cancel() { dismissModalViewControllerAnimated(true); }

void FeedbackViewController::send() {
    BIndicator::showMessage(NSLocalizedString("Sending..."));
    std::weak_ptr<FeedbackViewController> weak = selfAs<FeedbackViewController>();
    // Success thanks the user and dismisses the screen if it still exists; failure only shows a
    // message, leaving the text for another try.
    setRequest(core::AsyncLoader::feedback(
                   textView_->text(),
                   [weak](const platform::Value&) {
                       BIndicator::showMessageAndFadeOut(NSLocalizedString("Thanks for your feedback!"));
                       if (auto self = weak.lock()) self->dismissModalViewControllerAnimated(true);
                   },
                   [](const platform::ErrorRef&) {
                       BIndicator::showMessageAndFadeOut(NSLocalizedString("Thanks for your feedback, but send fail!"));
                   }),
               "feedback");
}

void FeedbackViewController::keyboardWillShow(const platform::Notification& notification) {
    // Without userInfo or an end frame nothing changes; otherwise the resize follows the
    // keyboard's own duration and curve.
    if (!notification.userInfo) return;
    auto endFrame = notification.userInfo->get(UIKeyboardFrameEndUserInfoKey).as<NSValue>();
    if (!endFrame) return;
    keyboardFrame_ = endFrame->CGRectValue();
    const double duration = notification.userInfo->get(UIKeyboardAnimationDurationUserInfoKey).doubleValue();
    const auto curve =
        static_cast<UIViewAnimationCurve>(notification.userInfo->get(UIKeyboardAnimationCurveUserInfoKey).intValue());
    UIView::beginAnimations();
    UIView::setAnimationDuration(duration);
    UIView::setAnimationCurve(curve);
    fitTextViewAboveKeyboard();
    UIView::commitAnimations();
}

void FeedbackViewController::viewDidAppear(bool animated) {
    AppBaseViewController::viewDidAppear(animated);
    // The keyboard may have shown while the view loaded, before it had its place on screen.
    if (keyboardFrame_) fitTextViewAboveKeyboard();
}

void FeedbackViewController::fitTextViewAboveKeyboard() {
    // Needs both a text view and a recorded keyboard frame; until both exist it does nothing.
    if (!textView_ || !keyboardFrame_) return;
    const auto root = view();
    const double top = textView_->frame().origin.y;
    // In a window the keyboard's top is known in this view; before that the view's foot is
    // taken to be the screen's.
    const double height = root->window()
                              ? root->convertRectFromView(*keyboardFrame_, nullptr).origin.y - kFeedbackMargin - top
                              : root->bounds().size.height - (keyboardFrame_->size.height + top + kFeedbackMargin);
    CGRect frame = textView_->frame();
    frame.size.height = height;
    textView_->setFrame(frame);
}

}  // namespace app::account
