/*
 * Builds and runs the compose panel. create gives the view its own engine, makes the view the
 * engine's delegate and builds the subviews. Text edits run updateWordCount, which enables or
 * disables sending, and the send button hands the text and the kept picture to the engine; the
 * engine's outcomes go to the weak delegate through tell. show adds the view to the host window
 * and, once it has appeared, follows the status bar and keyboard notifications through weak
 * references, so they never keep the view alive, while layoutFor places the panel. hide ends in
 * removed, which drops those observers before the view leaves the screen.
 */
#include "src/sns/clients/sina/SinaSendView.h"

#include <algorithm>

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "src/sns/clients/sina/SinaPanelPresentation.h"
#include "src/sns/clients/sina/SinaTextWeight.h"

namespace sns::clients::sina {

using namespace platform::ui;

namespace {

// The panel's 300-point width is written into build and layoutFor; kSendKeyboardGap is the space
// kept between the panel's bottom edge and the keyboard's top edge.
constexpr double kSendViewWidth = 320, kSendViewHeight = 480;
constexpr double kSendPanelHeight = 240;
constexpr double kSendPanelTop = 30;
constexpr double kSendKeyboardGap = 6;
constexpr double kSendHideSeconds = 0.3;

UIColorRef sendViewDimColor() { return UIColor::colorWithWhite(0, 0.6); }

// `title`: already localized.
std::shared_ptr<UIButton> sendViewButton(const CGRect& frame, std::optional<std::string> title,
                                         const char* background) {
    // Both the background image and the title are optional: icon buttons pass neither and set an
    // image afterwards.
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    if (background)
        button->setBackgroundImage(UIImage::imageNamed(background)
                                       ? UIImage::imageNamed(background)->stretchableImageWithLeftCapWidth(10, 10)
                                       : nullptr,
                                   UIControlStateNormal);
    if (title) {
        button->setTitle(*title, UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(14));
    }
    return button;
}

}  // namespace

std::shared_ptr<SinaSendView> SinaSendView::create(const std::string& appKey, const platform::Secret& appSecret,
                                                   const std::string& apiBaseURL, const std::string& redirectURI,
                                                   const std::string& text, std::shared_ptr<UIImage> image) {
    // The view covers the whole 320 x 480 area so that it can dim everything behind the panel.
    auto view = make<SinaSendView>(CGRectMake(0, 0, kSendViewWidth, kSendViewHeight));
    view->engine_ = SinaEngine::create(appKey, appSecret, apiBaseURL, redirectURI);
    view->engine_->setDelegate(view);
    // build reads the picture from its parameter, so it may run before contentImage_ is set.
    view->build(text, image);
    view->contentImage_ = std::move(image);
    return view;
}

SinaSendView::~SinaSendView() {
    // Unhooks the view so the engine cannot call back into a view being destroyed.
    if (engine_) engine_->setDelegate(nullptr);
}

void SinaSendView::build(const std::string& text, const std::shared_ptr<UIImage>& image) {
    // Each button target and the text view delegate go through this self reference.
    auto self = selfAs<SinaSendView>();
    panelView_ = UIView::create(CGRectMake(10, kSendPanelTop, 300, kSendPanelHeight));
    auto background = UIImage::imageNamed("bg.png");
    panelImageView_ =
        UIImageView::createWithImage(background ? background->stretchableImageWithLeftCapWidth(20, 20) : nullptr);
    panelImageView_->setFrame(panelView_->bounds());
    closeButton_ = sendViewButton(CGRectMake(10, 8, 56, 30), NSLocalizedString("关闭"), "btn.png");
    closeButton_->addTarget(TargetAction(self, &SinaSendView::onCloseButtonTouched), UIControlEventTouchUpInside);
    sendButton_ = sendViewButton(CGRectMake(234, 8, 56, 30), NSLocalizedString("发送"), "btn.png");
    sendButton_->addTarget(TargetAction(self, &SinaSendView::onSendButtonTouched), UIControlEventTouchUpInside);
    titleLabel_ = UILabel::create(CGRectMake(70, 8, 160, 30));
    titleLabel_->setText(NSLocalizedString("新浪微博"));
    titleLabel_->setTextAlignment(NSTextAlignmentCenter);
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(18));
    titleLabel_->setBackgroundColor(UIColor::clearColor());
    // With a picture the text is narrowed from 280 to 220 points, which leaves x 236 to 290 free
    // for the 54-point thumbnail.
    contentTextView_ = UITextView::create(CGRectMake(10, 46, image ? 220 : 280, 150));
    contentTextView_->setFont(UIFont::systemFontOfSize(16));
    contentTextView_->setText(text);
    contentTextView_->setDelegate(self);
    wordCountLabel_ = UILabel::create(CGRectMake(180, 204, 70, 26));
    wordCountLabel_->setTextAlignment(NSTextAlignmentRight);
    wordCountLabel_->setBackgroundColor(UIColor::clearColor());
    clearTextButton_ = sendViewButton(CGRectMake(258, 204, 26, 26), std::nullopt, nullptr);
    clearTextButton_->setImage(UIImage::imageNamed("delete.png"), UIControlStateNormal);
    clearTextButton_->addTarget(TargetAction(self, &SinaSendView::onClearTextButtonTouched),
                                UIControlEventTouchUpInside);
    // The stretched background is added first so it lies behind the other parts.
    for (const auto& part :
         std::initializer_list<std::shared_ptr<UIView>>{panelImageView_, closeButton_, sendButton_, titleLabel_,
                                                        contentTextView_, wordCountLabel_, clearTextButton_})
        panelView_->addSubview(part);
    if (image) {
        contentImageView_ = UIImageView::createWithImage(image);
        contentImageView_->setFrame(CGRectMake(236, 56, 54, 54));
        contentImageView_->layer()->setBorderWidth(2);
        contentImageView_->layer()->setBorderColor(UIColor::whiteColor());
        // This 20-point button sits on the thumbnail's top-right corner, at x 276 to 296 against
        // the thumbnail's right edge at 290.
        clearImageButton_ = sendViewButton(CGRectMake(276, 46, 20, 20), std::nullopt, nullptr);
        clearImageButton_->setImage(UIImage::imageNamed("close.png"), UIControlStateNormal);
        clearImageButton_->addTarget(TargetAction(self, &SinaSendView::onClearImageButtonTouched),
                                     UIControlEventTouchUpInside);
        panelView_->addSubview(contentImageView_);
        panelView_->addSubview(clearImageButton_);
    }
    addSubview(panelView_);
    // Sets the first count and the first state of the send button for the starting text.
    updateWordCount();
}

std::string SinaSendView::contentText() const { return contentTextView_->text(); }

void SinaSendView::setContentText(const std::string& text) {
    contentTextView_->setText(text);
    // The counter is refreshed here because otherwise only textViewDidChange refreshes it.
    updateWordCount();
}

void SinaSendView::textViewDidChange(UITextView&) { updateWordCount(); }

void SinaSendView::updateWordCount() {
    // Example: a text weighing 141 leaves -1, so the label turns red and sending is disabled; an
    // empty text shows 140.
    const int left = kSinaTextLimit - sinaTextWeight(contentTextView_->text());
    wordCountLabel_->setText(std::to_string(left));
    const bool fits = left >= 0;
    wordCountLabel_->setTextColor(fits ? UIColor::darkGrayColor() : UIColor::redColor());
    sendButton_->setEnabled(fits);
    sendButton_->setTitleColor(fits ? UIColor::whiteColor() : UIColor::grayColor(), UIControlStateNormal);
}

void SinaSendView::onClearTextButtonTouched() { setContentText(""); }

void SinaSendView::onClearImageButtonTouched() {
    // Only the kept picture is dropped, so the next send goes without one. The views exist only
    // when a picture was given, hence the null checks.
    contentImage_.reset();
    if (contentImageView_) contentImageView_->removeFromSuperview();
    if (clearImageButton_) clearImageButton_->removeFromSuperview();
}

void SinaSendView::onSendButtonTouched() {
    const std::string text = contentTextView_->text();
    // Only a text with no bytes counts as empty, so a text of spaces alone is still sent.
    if (text.empty()) {
        UIAlertView::create(NSLocalizedString("新浪微博"), NSLocalizedString("请输入微博内容"), nullptr,
                            NSLocalizedString("确定"))
            ->show();
        return;
    }
    // The panel stays up; the engine's reply reaches the delegate through the callbacks below.
    engine_->sendWeiBoWithText(text, contentImage_);
}

template <class Call>
void SinaSendView::tell(Call call) {
    // Once the weakly held delegate is gone, every notice is dropped without effect.
    if (auto delegate = delegate_.lock()) call(*delegate);
}

void SinaSendView::engineRequestDidSucceedWithResult(SinaEngine&, const platform::Value&) {
    tell([this](SinaSendViewDelegate& d) { d.sendViewDidFinishSending(*this); });
}

void SinaSendView::engineRequestDidFailWithError(SinaEngine&, const platform::ErrorRef& error) {
    tell([this, &error](SinaSendViewDelegate& d) { d.sendViewDidFailWithError(*this, error); });
}

void SinaSendView::engineNotAuthorized(SinaEngine&) {
    tell([this](SinaSendViewDelegate& d) { d.sendViewNotAuthorized(*this); });
}

void SinaSendView::engineAuthorizeExpired(SinaEngine&) {
    tell([this](SinaSendViewDelegate& d) { d.sendViewAuthorizeExpired(*this); });
}

// ---- presentation ----

void SinaSendView::layoutFor(UIInterfaceOrientation orientation) {
    // The orientation is kept so that keyboard changes and the status bar follower can lay out
    // again for it.
    previousOrientation_ = orientation;
    const bool landscape = UIInterfaceOrientationIsLandscape(orientation);
    const CGSize size = SinaPanelPresentation::turn(*this, orientation);
    const double width = size.width, height = size.height;
    // Above the keyboard while it shows; the panel keeps its size and comes up as far as needed.
    const double top = landscape ? (height - kSendPanelHeight) / 2 : kSendPanelTop;
    // Example with a turned size of 320 x 480 and a 216-point keyboard: lifted = 480 - 216 - 6 -
    // 240 = 18 < top 30, so the panel sits at y 18 and x (320 - 300) / 2 = 10. In landscape with
    // height 320 and a 162-point keyboard, lifted is -88, which the next line clamps to 0.
    const double lifted = isKeyboardShowing_ ? height - keyboardHeight_ - kSendKeyboardGap - kSendPanelHeight : top;
    panelView_->setFrame(CGRectMake((width - 300) / 2, std::max(0.0, std::min(top, lifted)), 300, kSendPanelHeight));
}

void SinaSendView::show(bool animated) {
    layoutFor(SinaPanelPresentation::currentOrientation());
    auto window = SinaPanelPresentation::hostWindow();
    // With no window the view is not shown and the delegate hears nothing.
    if (!window) return;
    window->addSubview(selfAs<SinaSendView>());
    tell([this](SinaSendViewDelegate& d) { d.sendViewWillAppear(*this); });
    std::weak_ptr<SinaSendView> weak = selfAs<SinaSendView>();
    // Runs either at once or when the pop-in ends. It sets the dim colour (again, after an
    // animated show), and only then starts watching orientation and the keyboard.
    auto appeared = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->setBackgroundColor(sendViewDimColor());
        self->tell([&self](SinaSendViewDelegate& d) { d.sendViewDidAppear(*self); });
        self->orientationToken_ = SinaPanelPresentation::followStatusBar(
            [weak] {
                auto view = weak.lock();
                return view ? view->previousOrientation_ : UIInterfaceOrientationPortrait;
            },
            [weak](UIInterfaceOrientation now) {
                if (auto view = weak.lock()) view->layoutFor(now);
            });
        auto& center = platform::NotificationCenter::defaultCenter();
        self->keyboardShowToken_ =
            center.addObserver(UIKeyboardWillShowNotification, nullptr, [weak](const platform::Notification& n) {
                if (auto v = weak.lock()) v->keyboardChanged(n, true);
            });
        self->keyboardHideToken_ =
            center.addObserver(UIKeyboardWillHideNotification, nullptr, [weak](const platform::Notification& n) {
                if (auto v = weak.lock()) v->keyboardChanged(n, false);
            });
    };
    if (!animated) {
        appeared();
        return;
    }
    // The dimming happens inside the pop-in's animation, and appeared runs when it finishes.
    SinaPanelPresentation::popIn(
        panelView_,
        [weak] {
            if (auto self = weak.lock()) self->setBackgroundColor(sendViewDimColor());
        },
        appeared);
}

void SinaSendView::keyboardChanged(const platform::Notification& notification, bool showing) {
    isKeyboardShowing_ = showing;
    auto end =
        notification.userInfo ? notification.userInfo->get(UIKeyboardFrameEndUserInfoKey).as<NSValue>() : nullptr;
    const bool landscape = UIInterfaceOrientationIsLandscape(previousOrientation_);
    // In landscape the frame's width stands for the keyboard's height.
    keyboardHeight_ = end ? (landscape ? end->CGRectValue().size.width : end->CGRectValue().size.height) : 0;
    layoutFor(previousOrientation_);
}

void SinaSendView::hide(bool animated) {
    tell([this](SinaSendViewDelegate& d) { d.sendViewWillDisappear(*this); });
    if (!animated) {
        // Without animation the view is removed at once; otherwise it fades out over 0.3 s and is
        // removed when the fade ends.
        removed();
        return;
    }
    std::weak_ptr<SinaSendView> weak = selfAs<SinaSendView>();
    UIView::animateWithDuration(
        kSendHideSeconds,
        [weak] {
            if (auto self = weak.lock()) self->setAlpha(0);
        },
        [weak](bool) {
            if (auto self = weak.lock()) self->removed();
        });
}

void SinaSendView::removed() {
    // The observers are dropped first, so a keyboard or orientation change can no longer lay out a
    // view that is gone.
    orientationToken_.remove();
    keyboardShowToken_.remove();
    keyboardHideToken_.remove();
    // Keeps the view alive through removeFromSuperview, because the window may have held the only
    // other reference, and it must stay alive while the delegate hears did-disappear.
    auto keep = selfAs<SinaSendView>();
    removeFromSuperview();
    tell([this](SinaSendViewDelegate& d) { d.sendViewDidDisappear(*this); });
}

void SinaSendView::onCloseButtonTouched() { hide(true); }

}  // namespace sns::clients::sina
