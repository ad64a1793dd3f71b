/*
 * Gives detail screens their comment, share and favourite actions on top of the comment bar from
 * the base. Comments go through Comment::postComment under mod_ and the record's sid. The
 * callbacks hold only a weak reference, so a closed screen ignores late answers. Sharing starts
 * from an action sheet whose tapped index picks e-mail, Sina, Tencent or Renren; the Sina path
 * makes the compose or settings screen by class name from the ClassRegistry. reset detaches the
 * Sina engine and releases the buttons, keeping a weak hold on the favourite button so
 * updateFavButton can still reach it.
 */
#include "src/app/media/screens/AddActionViewController.h"

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "src/app/core/SinaAppCredentials.h"
#include "src/app/core/StatusComposer.h"
#include "src/app/media/Comment.h"
#include "src/app/media/screens/CommentListViewController.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/http/HttpFormDataRequest.h"
#include "src/sns/clients/sina/SinaEngine.h"
#include "src/sns/sharing/lifecycle/ShareItem.h"
#include "src/sns/sharing/lifecycle/Sharer.h"

namespace app::media {

using namespace platform::ui;
using sns::clients::sina::SinaEngine;

namespace {

// Indexes handled by actionSheetClickedButtonAtIndex; any other index, such as cancel, does
// nothing.
enum ShareRow : int { kShareEmail = 0, kShareSina = 1, kShareTencent = 2, kShareRenren = 3 };

// Screen class names made through the ClassRegistry; shareBySina shows nothing when the screen
// cannot be made, or, for compose, cannot be cast.
constexpr const char* kSettingsScreenClass = "SettingRootViewController";
constexpr const char* kComposeScreenClass = "WeiboShareViewController";
// Sharer class names passed to Sharer::shareItem.
constexpr const char* kTencentSharer = "ShareTencentWeibo";
constexpr const char* kRenrenSharer = "ShareRenRen";
constexpr const char* kFavImage = "fav";
constexpr const char* kNotFavImage = "fav_0";

}  // namespace

// The qualified call runs this class's reset, since virtual calls from a destructor do not reach
// subclasses.
AddActionViewController::~AddActionViewController() { AddActionViewController::reset(); }

void AddActionViewController::viewDidLoad() {
    AddCommentBaseController::viewDidLoad();
    // Runs after the base has built the comment bar, so the favourite image matches isFavorite as
    // soon as the view exists.
    updateFavButton();
}

// Only a record with a recordSid can be commented on; updateSendButton and sendComment both check
// this.
bool AddActionViewController::canSendComment() const { return record_ && record_->recordSid().has_value(); }

// ---- comments ----

void AddActionViewController::addViewCommentButton() {
    navigationItem()->setRightBarButtonItem(common::ext::createBarButtonItem(
        NSLocalizedString("Comment"),
        TargetAction(selfAs<AddActionViewController>(), &AddActionViewController::viewComment)));
}

// The pushed list shares this screen's mod, actions and record; with no navigation controller, the
// list is made but never shown.
void AddActionViewController::viewComment(platform::Object*) {
    auto list = CommentListViewController::create();
    list->setMod(mod_);
    list->setActions(actions_);
    list->setRecord(record_);
    if (auto nav = navigationController()) nav->pushViewController(list, true);
}

void AddActionViewController::addComment(platform::Object*) {
    // Focusing the text view raises the keyboard, and the keyboard's show notification slides the
    // bar up in the base.
    if (textView_) (void)textView_->becomeFirstResponder();
}

bool AddActionViewController::sendComment(const std::string& text) {
    // The send button stays disabled for such a record; a call by code changes nothing.
    if (!canSendComment()) return false;
    showMessage(NSLocalizedString("Sending..."));
    // The callbacks hold a weak reference so a pending request does not keep a closed screen
    // alive; a late answer then does nothing.
    std::weak_ptr<AddActionViewController> weak = selfAs<AddActionViewController>();
    auto request = Comment::postComment(
        text, mod_, *record_->recordSid(),
        [weak, text](const core::RequestStatus& status) {
            if (auto self = weak.lock()) self->commentPosted(status, text);
        },
        [weak, text](const platform::ErrorRef&) {
            if (auto self = weak.lock()) self->commentFailed(text);
        });
    setRequest(request, kSendCommentKey);
    // Answering true makes sendCommentAction clear the bar and drop the keyboard right away,
    // before the server answers.
    return true;
}

void AddActionViewController::commentPosted(const core::RequestStatus& status, const std::string& text) {
    // A reply that arrives but reports no success is handled like a failed request, so the text is
    // restored.
    if (!status.isSuccess()) {
        commentFailed(text);
        return;
    }
    showMessageAndFadeOut(NSLocalizedString("Sent success!"));
    // sendCommentOK runs only for subclasses that opt in through respondsToSendCommentOK.
    if (respondsToSendCommentOK()) sendCommentOK();
}

void AddActionViewController::commentFailed(const std::string& text) {
    showMessageAndFadeOut(NSLocalizedString("Sent fail!"));
    // The bar was cleared as sending began; what was typed comes back unless more was typed since.
    if (textView_ && textView_->text().empty()) textView_->setText(text);
}

// ---- sharing ----

void AddActionViewController::share(platform::Object*) {
    platform::log("share....");
    auto sheet = UIActionSheet::create("", selfAs<AddActionViewController>(), NSLocalizedString("Cancel"), "",
                                       {NSLocalizedString("Share via email"), NSLocalizedString("Share to sina"),
                                        NSLocalizedString("Share to QQ"), NSLocalizedString("Share to Renren")});
    sheet->showInView(view());
}

void AddActionViewController::actionSheetClickedButtonAtIndex(UIActionSheet&, int buttonIndex) {
    switch (buttonIndex) {
        // The HTML body comes from shareEmailContent; the base hook answers none, so nothing opens
        // unless a subclass supplies a body.
        case kShareEmail: shareToEmail(std::nullopt, shareEmailContent(), shareEmailTitle(), true); break;
        case kShareSina: shareBySina(); break;
        // Tencent gets a URL item and Renren a plain text item.
        case kShareTencent: shareToSharer(kTencentSharer, true); break;
        case kShareRenren: shareToSharer(kRenrenSharer, false); break;
        default:  // cancel
            break;
    }
}

void AddActionViewController::shareBySina() {
    auto nav = navigationController();
    // Both branches need a navigation controller, so without one this row does nothing.
    if (!nav) return;
    // sinaEngine() refreshes the stored authorisation first, so a login made since the last call
    // counts.
    if (sinaEngine()->isLoggedIn()) {
        auto screen = platform::ClassRegistry::shared().createAs<UIViewController>(kComposeScreenClass);
        // The compose screen must be a StatusComposer; otherwise nothing is shown.
        auto compose = std::dynamic_pointer_cast<core::StatusComposer>(screen);
        if (!compose) return;
        compose->setPostType(core::kStatusComposeNew);
        compose->setContent(shareContent().value_or(""));
        // Presented modally inside its own navigation controller rather than pushed.
        nav->presentViewController(common::ext::XUINavigationController::create(screen), true);
        return;
    }
    // Not bound yet: the settings screen is where the viewer binds the account.
    if (auto settings = platform::ClassRegistry::shared().createAs<UIViewController>(kSettingsScreenClass))
        nav->pushViewController(settings, true);
}

void AddActionViewController::shareToSharer(const char* sharerClass, bool asURL) {
    const std::string content = shareContent().value_or("");
    // The URL item is built from an empty address, and the share text travels in content.
    auto item = asURL ? sns::sharing::ShareItem::URL(platform::net::Url::parse(""), content)
                      : sns::sharing::ShareItem::text(content);
    // Neither kind of item carries an image.
    item->setImage(nullptr);
    // An unknown sharer class answers nothing and shares nothing.
    (void)sns::sharing::Sharer::shareItem(sharerClass, item);
}

std::shared_ptr<SinaEngine> AddActionViewController::sinaEngine() {
    // Made only once, with this screen in both constructor roles; reset clears its delegate before
    // dropping it.
    if (!sinaEngine_)
        sinaEngine_ = core::SinaAppEngine(selfAs<AddActionViewController>(), selfAs<AddActionViewController>());
    // refresh runs on every call, not only when the engine is created.
    sinaEngine_->refresh();
    return sinaEngine_;
}

// ---- e-mail ----

void AddActionViewController::shareToEmail(const std::optional<std::string>& recipient,
                                           const std::optional<std::string>& content,
                                           const std::optional<std::string>& title, bool isHTML) {
    // A missing body means there is nothing to mail, and no message is shown.
    if (!content) return;
    // Without a mail account the viewer gets a message instead of a composer.
    if (!MFMailComposeViewController::canSendMail()) {
        showMessageAndFadeOut(NSLocalizedString("Please configure an Email account for your device."));
        return;
    }
    auto composer = MFMailComposeViewController::create();
    composer->setMailComposeDelegate(selfAs<AddActionViewController>());
    // No recipient leaves the To field empty; a missing title becomes an empty subject.
    if (recipient) composer->setToRecipients({*recipient});
    composer->setSubject(title.value_or(""));
    composer->setMessageBody(*content, isHTML);
    presentViewController(composer, true);
}

void AddActionViewController::mailComposeControllerDidFinishWithResult(MFMailComposeViewController& controller,
                                                                       MFMailComposeResult result,
                                                                       const platform::ErrorRef&) {
    if (result == MFMailComposeResultSent) showMessageAndFadeOut(NSLocalizedString("Email has been sent!"));
    if (result == MFMailComposeResultFailed) showMessageAndFadeOut(NSLocalizedString("Sent email fail!"));
    // A second report from the same composer finds it gone.
    if (presentedViewController().get() == &controller) dismissViewControllerAnimated(true);
}

// ---- favourite ----

void AddActionViewController::updateFavButton() {
    // reset releases favButton; the weak tree reference still finds the button while the view
    // holds it.
    auto button = favButton ? favButton : favButtonInTree_.lock();
    if (!button) return;
    button->setImage(UIImage::imageNamed(isFavorite() ? kFavImage : kNotFavImage), UIControlStateNormal);
}

void AddActionViewController::reset() {
    AddCommentBaseController::reset();
    // The delegate is cleared first so the engine cannot call back into a screen being reset.
    if (sinaEngine_) sinaEngine_->setDelegate(nullptr);
    sinaEngine_.reset();
    // Takes the weak hold before the strong reference is released, so updateFavButton keeps
    // working after reset.
    if (favButton) favButtonInTree_ = favButton;
    shareButton.reset();
    favButton.reset();
    commentButton.reset();
    addCommentButton.reset();
}

}  // namespace app::media
