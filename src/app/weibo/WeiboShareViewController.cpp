/*
 * Composes a new status, a comment or a forward and sends it to the provider. viewDidLoad builds
 * the bar buttons, the text view and the counter, subscribes to keyboard-will-show and focuses the
 * text. After that, every text change goes through updateNumLabel, the only place that turns Send
 * on. send logs in first if needed, freezes editing with setEditing(false), and routes the reply
 * through sendFinishedWithReturn, which either closes the screen or unfreezes it. The title is set
 * from postType_ only in viewDidLoad, so the type has to be set before the view loads.
 */
#include "src/app/weibo/WeiboShareViewController.h"

#include <cmath>

#include "platform/foundation/Format.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "src/app/core/SinaAppCredentials.h"
#include "src/app/weibo/WeiboApi.h"
#include "src/app/weibo/WeiboText.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/http/HttpRequest.h"
#include "src/sns/clients/sina/SinaEngine.h"
#include "src/sns/clients/sina/SinaTextWeight.h"

namespace app::weibo {

using namespace platform::ui;
using platform::Value;
using sns::clients::sina::kSinaTextLimit;

namespace {

// These are the keyboard heights the layout is drawn for; keyboardChangedNotification subtracts
// one of them from the shown keyboard's size to get the offset.
constexpr double kComposeKeyboardPortrait = 216;
constexpr double kComposeKeyboardLandscape = 162;
// Above the standard keyboard: the text, then the counter under its right end, outside the
// text's box so that it never covers a line.
constexpr CGRect kComposeCounterFrame = CGRectMake(268, 170, 44, 24);
constexpr double kComposeTextTop = 6;
constexpr double kComposeCounterGap = 4;
// The text box height derives from the counter's frame: 170 - 4 - 6 = 160 points, so the text ends
// 4 points above the counter.
constexpr CGRect kComposeTextFrame =
    CGRectMake(8, kComposeTextTop, 304, kComposeCounterFrame.origin.y - kComposeCounterGap - kComposeTextTop);

// The counter moves up by the offset while the text keeps its top and loses the same height, so
// the gap between them stays 4 points.
CGRect composeMovedUp(CGRect frame, double offset) {
    frame.origin.y -= offset;
    return frame;
}

CGRect composeShortened(CGRect frame, double offset) {
    frame.size.height -= offset;
    return frame;
}

std::string composeTitle(int postType) {
    switch (postType) {
        case kWeiboPostShare: return NSLocalizedString("Share to sina");
        case kWeiboPostComment: return NSLocalizedString("Post comment");
        case kWeiboPostForward: return NSLocalizedString("Forward to sina");
        // An unknown post type gives an empty title.
        default: return {};
    }
}

}  // namespace

std::shared_ptr<WeiboShareViewController> WeiboShareViewController::create() {
    return make<WeiboShareViewController>();
}

std::shared_ptr<WeiboShareViewController> WeiboShareViewController::create(Value status) {
    auto screen = create();
    // status_ is the record a comment or forward targets; a plain share never reads it.
    screen->status_ = std::move(status);
    return screen;
}

// Ends the keyboard subscription made in viewDidLoad.
WeiboShareViewController::~WeiboShareViewController() { keyboardToken_.remove(); }

// Before the view loads, only content_ is stored, and viewDidLoad puts it into the text. After the
// view loads, the text view and the counter update at once.
void WeiboShareViewController::setContent(std::optional<std::string> content) {
    content_ = std::move(content);
    if (!shareView_) return;
    shareView_->setText(content_.value_or(""));
    updateNumLabel();
}

const std::shared_ptr<sns::clients::sina::SinaEngine>& WeiboShareViewController::sinaEngine() {
    // The engine is created on first use, which is in send, with this screen as both of
    // SinaAppEngine's arguments.
    if (!sinaEngine_) {
        auto self = selfAs<WeiboShareViewController>();
        sinaEngine_ = core::SinaAppEngine(self, self);
    }
    return sinaEngine_;
}

void WeiboShareViewController::viewDidLoad() {
    XUIViewController::viewDidLoad();
    auto self = selfAs<WeiboShareViewController>();
    backItem_ = common::ext::createBarButtonItem(NSLocalizedString("Back"),
                                                 TargetAction(self, &WeiboShareViewController::goBack));
    navigationItem()->setLeftBarButtonItem(backItem_);
    setTitle(composeTitle(postType_));
    sendItem_ = common::ext::createBarButtonItem(NSLocalizedString("Send"),
                                                 TargetAction(self, &WeiboShareViewController::send));
    navigationItem()->setRightBarButtonItem(sendItem_);
    // Prefills a forward only when no content was given and the status is a dictionary. This runs
    // before the text view exists, so the prefill reaches it through the setText further down.
    if (postType_ == kWeiboPostForward && !content_ && status_.isDictionary())
        content_ = platform::fmt("//@%@:%@", status_["user"]["screen_name"], status_["text"]);

    shareView_ = UITextView::create(kComposeTextFrame);
    shareView_->setTextColor(UIColor::colorWithRed(0.17, 0.17, 0.17, 1));
    shareView_->setFont(UIFont::systemFontOfSize(17));
    shareView_->layer()->setBorderWidth(1);
    shareView_->layer()->setBorderColor(UIColor::colorWithWhite(0.9, 1));
    shareView_->setDelegate(self);
    view()->addSubview(shareView_);

    numberLabelBgView_ = UIImageView::createWithImage(UIImage::imageNamed("icon_message_number_bg.png"));
    numberLabelBgView_->setFrame(kComposeCounterFrame);
    numberLabelBgView_->setHidden(true);
    mNumberLabel_ = common::ext::createLabel(kComposeCounterFrame, UIFont::systemFontOfSize(14), nullptr,
                                             UIColor::colorWithWhite(0.1, 1), nullptr, CGSizeMake(0, 0),
                                             NSTextAlignmentCenter, 1, NSLineBreakByTruncatingTail);
    common::ext::addSubviews(*view(), {numberLabelBgView_, mNumberLabel_});

    // The observer block captures a weak pointer, so the notification center's subscription does
    // not keep the screen alive.
    std::weak_ptr<WeiboShareViewController> weak = self;
    keyboardToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        UIKeyboardWillShowNotification, nullptr, [weak](const platform::Notification& n) {
            if (auto screen = weak.lock()) screen->keyboardChangedNotification(n);
        });
    (void)shareView_->becomeFirstResponder();
    shareView_->setText(content_.value_or(""));
    // The counter and Send state are computed here once from the initial text; after that,
    // textViewDidChange keeps them current.
    updateNumLabel();
}

void WeiboShareViewController::textViewDidChange(UITextView&) { updateNumLabel(); }

bool WeiboShareViewController::hasTarget() const {
    // A share needs no target. A comment or forward needs status_ to be a dictionary whose "id" is
    // neither absent nor null.
    if (postType_ == kWeiboPostShare) return true;
    const Value id = status_.isDictionary() ? status_["id"] : Value();
    return !id.isNil() && !id.isNull();
}

void WeiboShareViewController::updateNumLabel() {
    if (!shareView_) return;
    // The count uses the provider's text weight, not bytes. With a limit of 140, text weighing 150
    // shows -10 in red and disables Send. Empty text shows 140, and Send stays off because n is 0.
    const int n = sns::clients::sina::sinaTextWeight(shareView_->text());
    mNumberLabel_->setText(std::to_string(kSinaTextLimit - n));
    mNumberLabel_->setTextColor(n <= kSinaTextLimit ? UIColor::blackColor() : UIColor::redColor());
    sendItem_->setEnabled(n >= 1 && n <= kSinaTextLimit && hasTarget());
}

void WeiboShareViewController::keyboardChangedNotification(const platform::Notification& notification) {
    auto endFrame =
        notification.userInfo ? notification.userInfo->get(UIKeyboardFrameEndUserInfoKey).as<NSValue>() : nullptr;
    // A notification without user info or without an end frame leaves the layout alone.
    if (!endFrame) return;
    const CGRect frame = endFrame->CGRectValue();
    const bool landscape =
        UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
    // In landscape, the frame's width is taken as the keyboard's height. A 252-point portrait
    // keyboard gives an offset of 252 - 216 = 36, and a reported size of 0 gives 0. A keyboard
    // smaller than the base gives a negative offset, which moves the counter down and lengthens
    // the text.
    const double dimension = landscape ? frame.size.width : frame.size.height;
    const double base = landscape ? kComposeKeyboardLandscape : kComposeKeyboardPortrait;
    setViewsLocationBasedOnInterfaceOrientation(dimension > 0 ? std::trunc(dimension - base) : 0);
}

// Frames are always computed from the constant frames, not the current ones, so repeated
// notifications don't add up offsets. Before the view loads this does nothing.
void WeiboShareViewController::setViewsLocationBasedOnInterfaceOrientation(double offset) {
    if (!shareView_) return;
    mNumberLabel_->setFrame(composeMovedUp(kComposeCounterFrame, offset));
    numberLabelBgView_->setFrame(mNumberLabel_->frame());
    shareView_->setFrame(composeShortened(kComposeTextFrame, offset));
}

// Disabling also turns off Back while a post is in flight. Re-enabling recomputes Send from the
// text rather than switching it on outright.
void WeiboShareViewController::setEditing(bool editing) {
    backItem_->setEnabled(editing);
    if (editing) updateNumLabel();
    else sendItem_->setEnabled(false);
    shareView_->setEditable(editing);
}

void WeiboShareViewController::send() {
    // When not logged in, only the log-in starts; nothing here sends the text afterwards.
    if (!sinaEngine()->isLoggedIn()) {
        sinaEngine()->logIn();
        return;
    }
    setEditing(false);
    common::ext::BIndicator::showMessage(NSLocalizedString("Posting"));
    std::weak_ptr<WeiboShareViewController> weak = selfAs<WeiboShareViewController>();
    auto success = [weak](const Value& reply) {
        if (auto self = weak.lock()) self->sendFinishedWithReturn(reply);
    };
    auto failure = [weak](const platform::ErrorRef&) {
        if (auto self = weak.lock()) self->sendFinishedWithReturn(Value());
    };
    // The text is read at send time. A comment or forward goes to status_["id"], which hasTarget
    // has already required for Send to be enabled.
    const std::string text = shareView_->text();
    common::http::HttpRequestRef request;
    if (postType_ == kWeiboPostComment) request = WeiboApi::commentToSinaWeibo(status_["id"], text, success, failure);
    else if (postType_ == kWeiboPostForward)
        request = WeiboApi::forwardToSinaWeibo(status_["id"], text, success, failure);
    else request = WeiboApi::shareToSinaWithContent(text, success, failure);
    // The success and failure callbacks capture only weak pointers, so a reply that arrives after
    // the screen closed does nothing.
    setRequest(request, kWeiboPostRequestKey);
}

void WeiboShareViewController::sendFinishedWithReturn(const Value& reply) {
    using common::ext::BIndicator;
    if (reply.isNil() || reply.isNull()) {
        BIndicator::showMessageAndFadeOut(NSLocalizedString("Post fail, please check network"));
        setEditing(true);
        return;
    }
    // Any reply that is neither empty nor null and has no "error" key counts as success, including
    // a value that is not a dictionary.
    if (reply.isDictionary() && !reply["error"].isNil()) {
        BIndicator::showMessageAndFadeOut(NSLocalizedString("Post fail"));
        setEditing(true);
        return;
    }
    BIndicator::showMessageAndFadeOut(NSLocalizedString("Post successfull"));
    // Only on success does editing stay off; the screen shows its message and leaves through
    // goBack.
    goBack(nullptr);
}

}  // namespace app::weibo
