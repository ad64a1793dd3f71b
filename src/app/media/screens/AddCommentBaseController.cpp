/*
 * Builds and drives the comment bar at the bottom of a screen. viewDidLoad calls
 * createAddCommentBar, which places the container just below the view, fills it through buildBar
 * and registers keyboard observers once, guarded by addNotify_. Keyboard notifications move the
 * container on top of the keyboard or back below the view, using the keyboard's duration and
 * curve. The growing text view reports height changes so the bar grows upward, and each edit
 * re-checks Send. Send calls the virtual sendComment; a true answer clears the text and drops the
 * keyboard.
 */
#include "src/app/media/screens/AddCommentBaseController.h"

#include "platform/foundation/Check.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UILabel.h"

namespace app::media {

using namespace platform::ui;

namespace {

constexpr const char* kInputFieldImage = "MessageEntryInputField.png";
constexpr const char* kBarBackgroundImage = "MessageEntryBackground.png";
constexpr const char* kSendButtonImage = "MessageEntrySendButton.png";
constexpr int kReturnKeyGo = 1;
// The text view's height stays between one and six lines; each change inside that range reaches
// growingTextViewWillChangeHeight.
constexpr int kMinLines = 1;
constexpr int kMaxLines = 6;
constexpr double kTextFontSize = 15;
constexpr double kSendFontSize = 18;

// A missing image gives nullptr instead of a stretched image; the caps say how many points at the
// left and top stay unscaled.
UIImageRef stretchable(const char* name, int leftCap, int topCap) {
    UIImageRef image = UIImage::imageNamed(name);
    return image ? image->stretchableImageWithLeftCapWidth(leftCap, topCap) : nullptr;
}

std::shared_ptr<UIImageView> stretchedImageView(const char* name, const CGRect& frame) {
    // The field and background images both use caps of 13 and 22 and resize with the bar in both
    // directions.
    auto view = UIImageView::createWithImage(stretchable(name, 13, 22));
    view->setFrame(frame);
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    return view;
}

}  // namespace

AddCommentBaseController::~AddCommentBaseController() = default;

void AddCommentBaseController::initWithNibName(std::string nibName) {
    XUIViewController::initWithNibName(std::move(nibName));
    // Pushing this screen hides the bottom bar, leaving the bottom edge free for the comment bar.
    setHidesBottomBarWhenPushed(true);
}

void AddCommentBaseController::viewDidLoad() {
    XUIViewController::viewDidLoad();
    createAddCommentBar();
}

bool AddCommentBaseController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    return orientation == UIInterfaceOrientationPortrait;
}

// ---- the bar ----

void AddCommentBaseController::createAddCommentBar() {
    // A second call reuses the existing bar; observing is guarded separately by addNotify_.
    if (!textViewContainer_) {
        textViewContainer_ =
            UIView::create(CGRectMake(0, view()->bounds().size.height, frame().size.width, kBarHeight));
        textViewContainer_->setBackgroundColor(UIColor::redColor());
        view()->addSubview(textViewContainer_);
        buildBar();
    }
    observeKeyboard();
}

void AddCommentBaseController::buildBar() {
    // The sizes come from the container, so buildBar must run after textViewContainer_ exists.
    const CGSize size = textViewContainer_->bounds().size;
    textView_ = GrowingTextView::create(CGRectMake(6, 3, 240, 40));
    textView_->setContentInset(UIEdgeInsets{0, 5, 0, 5});
    textView_->setMinNumberOfLines(kMinLines);
    textView_->setMaxNumberOfLines(kMaxLines);
    textView_->setReturnKeyType(kReturnKeyGo);
    textView_->setEnablesReturnKeyAutomatically(true);
    textView_->setFont(UIFont::systemFontOfSize(kTextFontSize));
    textView_->setDelegate(selfAs<AddCommentBaseController>());
    textView_->internalTextView()->setScrollIndicatorInsets(UIEdgeInsets{5, 0, 5, 0});
    textView_->setBackgroundColor(UIColor::whiteColor());
    textView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);

    // Subviews go in back to front: background, then the text view, then the field frame drawn
    // over it.
    auto field = stretchedImageView(kInputFieldImage, CGRectMake(5, 0, 248, 40));
    auto background = stretchedImageView(kBarBackgroundImage, CGRectMake(0, 0, size.width, size.height));
    textViewContainer_->addSubview(background);
    textViewContainer_->addSubview(textView_);
    textViewContainer_->addSubview(field);

    commentSendButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    // Disabled until updateSendButton sees text and canSendComment answers true.
    commentSendButton_->setEnabled(false);
    // Pinned 6 points from the right edge: x = width - 69 with a 63-point width; e.g. a width of
    // 320 gives x = 251.
    commentSendButton_->setFrame(CGRectMake(size.width - 69, 8, 63, 27));
    commentSendButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
    commentSendButton_->setTitle(NSLocalizedString("Send"), UIControlStateNormal);
    commentSendButton_->setTitleShadowColor(UIColor::colorWithWhite(0, 0.4), UIControlStateNormal);
    commentSendButton_->titleLabel()->setShadowOffset(CGSizeMake(0, -1));
    commentSendButton_->titleLabel()->setFont(UIFont::boldSystemFontOfSize(kSendFontSize));
    commentSendButton_->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    UIImageRef sendImage = stretchable(kSendButtonImage, 13, 0);
    commentSendButton_->setBackgroundImage(sendImage, UIControlStateNormal);
    commentSendButton_->setBackgroundImage(sendImage, UIControlStateHighlighted);
    commentSendButton_->addTarget(
        TargetAction(selfAs<AddCommentBaseController>(), &AddCommentBaseController::sendCommentAction),
        UIControlEventTouchUpInside);
    textViewContainer_->addSubview(commentSendButton_);
    // A flexible top margin keeps the bar on the bottom edge when the view's height changes.
    textViewContainer_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
}

void AddCommentBaseController::observeKeyboard() {
    // One pair of observers per controller, with the tokens kept as members.
    if (addNotify_) return;
    addNotify_ = true;
    // The weak capture lets the controller be freed while the observers remain; a notification
    // after that does nothing.
    std::weak_ptr<AddCommentBaseController> weak = selfAs<AddCommentBaseController>();
    auto& center = platform::NotificationCenter::defaultCenter();
    keyboardShowToken_ =
        center.addObserver(UIKeyboardWillShowNotification, nullptr, [weak](const platform::Notification& n) {
            if (auto self = weak.lock()) self->keyboardWillShow(n.userInfo);
        });
    keyboardHideToken_ =
        center.addObserver(UIKeyboardWillHideNotification, nullptr, [weak](const platform::Notification& n) {
            if (auto self = weak.lock()) self->keyboardWillHide(n.userInfo);
        });
}

// ---- sending ----

void AddCommentBaseController::sendCommentAction(platform::Object*) {
    if (!textView_) return;
    // The text is cleared only when the hook accepts; a false answer leaves it in place for
    // another try.
    if (sendComment(textView_->text())) resignTextView();
}

// The base accepts every text without sending anything.
bool AddCommentBaseController::sendComment(const std::string&) { return true; }

void AddCommentBaseController::resignTextView() {
    if (!textView_) return;
    textView_->setText(std::nullopt);
    (void)textView_->resignFirstResponder();
}

void AddCommentBaseController::updateSendButton() {
    if (!commentSendButton_ || !textView_) return;
    // Empty text, or a screen that canSendComment rejects, keeps Send disabled.
    commentSendButton_->setEnabled(!textView_->text().empty() && canSendComment());
}

// ---- keyboard ----

void AddCommentBaseController::moveBarWithKeyboard(const platform::DictRef& userInfo, CGFloat y) {
    // With no userInfo the move runs with a zero duration and a curve value of 0.
    const double duration = userInfo ? userInfo->get(UIKeyboardAnimationDurationUserInfoKey).doubleValue() : 0;
    const auto curve =
        static_cast<UIViewAnimationCurve>(userInfo ? userInfo->get(UIKeyboardAnimationCurveUserInfoKey).intValue() : 0);
    UIView::beginAnimations();
    // Starting from the current state lets a show take over smoothly from a hide that is still
    // running.
    UIView::setAnimationBeginsFromCurrentState(true);
    UIView::setAnimationDuration(duration);
    UIView::setAnimationCurve(curve);
    CGRect bar = textViewContainer_->frame();
    bar.origin.y = y;
    textViewContainer_->setFrame(bar);
    textViewContainer_->setHidden(false);
    UIView::commitAnimations();
}

void AddCommentBaseController::keyboardWillShow(const platform::DictRef& userInfo) {
    if (!textViewContainer_ || !userInfo) return;
    // Without an end frame the bar stays where it is.
    auto endFrame = userInfo->get(UIKeyboardFrameEndUserInfoKey).as<NSValue>();
    if (!endFrame) return;
    // Only the height counts, and the conversion keeps it.
    const CGFloat keyboardHeight = view()->convertRectFromView(endFrame->CGRectValue(), nullptr).size.height;
    const CGFloat height = view()->bounds().size.height;
    // Worked: a view height of 460, a keyboard of 216 and a bar of 40 give y = 460 - 256 = 204, so
    // the bar's bottom meets the keyboard's top.
    moveBarWithKeyboard(userInfo, height - (keyboardHeight + textViewContainer_->frame().size.height));
}

void AddCommentBaseController::keyboardWillHide(const platform::DictRef& userInfo) {
    if (!textViewContainer_) return;
    // Every hide drops what was typed, so an unsent comment goes away with the keyboard.
    textView_->setText(std::nullopt);
    // Back to y = view height, just below the visible area.
    moveBarWithKeyboard(userInfo, view()->bounds().size.height);
}

// ---- growing ----

void AddCommentBaseController::growingTextViewWillChangeHeight(GrowingTextView& view, float height) {
    TVAPP_DCHECK(textViewContainer_);
    // change is the old height minus the new; e.g. growing from 40 to 58 gives -18, which raises
    // the origin by 18 and adds 18 to the height, keeping the bottom edge in place.
    const CGFloat change = view.frame().size.height - height;
    CGRect bar = textViewContainer_->frame();
    bar.origin.y += change;
    bar.size.height -= change;
    textViewContainer_->setFrame(bar);
}

// Each edit re-checks whether Send is enabled.
void AddCommentBaseController::growingTextViewDidChange(GrowingTextView&) { updateSendButton(); }

void AddCommentBaseController::scrollViewWillBeginDragging(UIScrollView&) { resignTextView(); }

}  // namespace app::media
