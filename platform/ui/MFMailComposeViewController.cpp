/*
 * Backs the mail compose screen. viewDidLoad builds the bar, the two field rows and the body from
 * the message set beforehand, and the bar's Send and Cancel items call send and cancel through
 * weak captures. send copies the fields back into the message (takeFieldTexts), writes it as a
 * mail file into outboxFolder and shows an alert built by savedAlertMessage. Every ending goes
 * through finishWithError, which tells the compose delegate if the delegate has that role. Two
 * function-local statics hold the process-wide can-send switch and the disappearance hook shared
 * by all composers.
 */
#include "platform/ui/MFMailComposeViewController.h"

#include <algorithm>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/MailMessageFile.h"
#include "platform/ui/SystemTexts.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIWebView.h"

namespace platform::ui {

namespace {

// Domain and code of the error that finish makes for a failed result; failures from send carry the
// file writer's own error instead.
constexpr const char* kMailErrorDomain = "MFMailComposeErrorDomain";
constexpr long kMailSendFailedCode = 1;
// Layout in points: addFields stacks its rows below the bar, and addBody starts at the bar plus
// two rows, so these values must change together.
constexpr double kMailBarHeight = 44;
constexpr double kMailMargin = 10;
constexpr double kMailRowHeight = 40;
constexpr double kMailCaptionWidth = 64;
constexpr double kMailFontSize = 15;

// Starts true, so canSendMail answers yes until a test turns it off.
bool& canSendMailSwitch() {
    static bool canSend = true;
    return canSend;
}

MFMailComposeViewController::DisappearanceHook& mailDisappearanceHook() {
    static NoDestructor<MFMailComposeViewController::DisappearanceHook> hook;
    return *hook;
}

// Joins addresses for the "to" field: {"a@x", "b@y"} gives "a@x, b@y", and an empty list gives "".
std::string mailJoined(const std::vector<std::string>& addresses) {
    std::string text;
    for (const auto& address : addresses) text += (text.empty() ? "" : ", ") + address;
    return text;
}

// The addresses of a "to" field: separated by commas, semicolons or spaces.
std::vector<std::string> mailAddressesIn(const std::string& text) {
    std::vector<std::string> addresses;
    std::string current;
    // The added comma flushes the last address. Runs of separators leave empty pieces, which are
    // dropped: "a@x;; b@y" gives two addresses. Duplicates are kept.
    for (char c : text + ",") {
        if (c == ',' || c == ';' || c == ' ' || c == '\t') {
            if (!current.empty()) addresses.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    return addresses;
}

}  // namespace

std::shared_ptr<MFMailComposeViewController> MFMailComposeViewController::create() {
    return UIViewController::make<MFMailComposeViewController>();
}

bool MFMailComposeViewController::canSendMail() { return canSendMailSwitch(); }

void MFMailComposeViewController::setCanSendMailForTesting(bool canSend) { canSendMailSwitch() = canSend; }

void MFMailComposeViewController::setDisappearanceHook(DisappearanceHook hook) {
    mailDisappearanceHook() = std::move(hook);
}

std::string MFMailComposeViewController::outboxFolder() { return FileUtil::join(Paths::documentsDirectory(), "Mail"); }

std::string MFMailComposeViewController::savedAlertMessage(const std::string& path) {
    // For "docs/Mail/m.eml" the name is "m.eml" and the folder "docs/Mail"; for "/m.eml" the max
    // keeps one character, so the folder is "/"; for "m.eml" there is no folder line.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, std::max<size_t>(slash, 1));
    std::string message = systemText("Open it in your mail program to send it:") + "\n" + name;
    if (!folder.empty()) message += "\n" + systemText("In the folder:") + "\n" + pathBreakingAtSlashes(folder);
    return message;
}

void MFMailComposeViewController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    // The hook is copied before the call, so a hook that replaces itself while running still
    // finishes as its own copy.
    if (const DisappearanceHook hook = mailDisappearanceHook()) hook(*this);
}

void MFMailComposeViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    addBar();
    addFields();
    addBody();
}

void MFMailComposeViewController::addBar() {
    const double width = view()->bounds().size.width;
    // The bar made with the composer, so a tint set before it shows stays.
    const auto& bar = bar_;
    bar->setFrame(CGRectMake(0, 0, width, kMailBarHeight));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // The title is the subject set before loading, else a system text.
    auto item = UINavigationItem::create(subject_.empty() ? systemText("New Message") : subject_);
    // The actions capture the composer weakly: the buttons live in the composer's view, so a
    // strong capture would keep the composer alive through its own buttons. A tap after the
    // composer is gone does nothing.
    const std::weak_ptr<MFMailComposeViewController> weak = selfAs<MFMailComposeViewController>();
    cancelItem_ = UIBarButtonItem::createWithTitle(systemText("Cancel"), UIBarButtonItemStylePlain,
                                                   TargetAction::function([weak](Object*) {
                                                       if (auto self = weak.lock()) self->cancel();
                                                   }));
    sendItem_ = UIBarButtonItem::createWithTitle(systemText("Send"), UIBarButtonItemStyleDone,
                                                 TargetAction::function([weak](Object*) {
                                                     if (auto self = weak.lock()) self->send();
                                                 }));
    item->setLeftBarButtonItem(cancelItem_);
    item->setRightBarButtonItem(sendItem_);
    bar->setItems({item});
    view()->addSubview(bar);
}

// "To:" and "Subject:" rows, each a caption beside its field over a hairline.
void MFMailComposeViewController::addFields() {
    const double width = view()->bounds().size.width;
    double top = kMailBarHeight;
    // top is captured by reference, so each call places its row at the current top and then moves
    // top down by 40: "To:" sits at 44 and "Subject:" at 84. At a width of 320 the caption spans
    // 10 to 74, the field starts at 74 with width 236, and the hairline fills the row's last
    // point.
    const auto addRow = [&](const std::string& caption, const std::string& text) {
        auto label = UILabel::create(CGRectMake(kMailMargin, top, kMailCaptionWidth, kMailRowHeight));
        label->setFont(UIFont::systemFontOfSize(kMailFontSize));
        label->setTextColor(UIColor::grayColor());
        label->setText(caption);
        view()->addSubview(label);
        const double left = kMailMargin + kMailCaptionWidth;
        auto field = UITextField::create(CGRectMake(left, top, width - left - kMailMargin, kMailRowHeight));
        field->setFont(UIFont::systemFontOfSize(kMailFontSize));
        field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        field->setText(text);
        view()->addSubview(field);
        auto rule = UIView::create(CGRectMake(0, top + kMailRowHeight - 1, width, 1));
        rule->setBackgroundColor(UIColor::colorWithWhite(0.8, 1));
        rule->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        view()->addSubview(rule);
        top += kMailRowHeight;
        return field;
    };
    toField_ = addRow(systemText("To:"), mailJoined(toRecipients_));
    subjectField_ = addRow(systemText("Subject:"), subject_);
}

// The body below the rows: an HTML body drawn as a page, a text body as editable text.
void MFMailComposeViewController::addBody() {
    const CGRect bounds = view()->bounds();
    // 44 + 2 × 40 = 124, so the body starts right under the two rows and takes the rest of the
    // height.
    const double top = kMailBarHeight + 2 * kMailRowHeight;
    const CGRect frame = CGRectMake(0, top, bounds.size.width, bounds.size.height - top);
    if (isHTML_) {
        auto page = UIWebView::create(frame);
        page->loadHTMLString(body_, "");
        bodyView_ = page;
    } else {
        // The text body is inset 5 points on each side.
        auto text = UITextView::create(CGRectInset(frame, kMailMargin / 2, 0));
        text->setFont(UIFont::systemFontOfSize(kMailFontSize));
        text->setText(body_);
        bodyView_ = text;
    }
    bodyView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(bodyView_);
}

void MFMailComposeViewController::takeFieldTexts() {
    // The null checks let send run before the view is loaded, and the message then stays as set.
    // The "to" text is split back into addresses by mailAddressesIn.
    if (toField_) toRecipients_ = mailAddressesIn(toField_->text());
    if (subjectField_) subject_ = subjectField_->text();
    // Only a text view's body is read back; an HTML body stays as set.
    if (auto text = std::dynamic_pointer_cast<UITextView>(bodyView_)) body_ = text->text();
}

void MFMailComposeViewController::send() {
    // Keeps the composer alive through the delegate call, which may dismiss and release it.
    auto keep = selfAs<MFMailComposeViewController>();
    takeFieldTexts();
    // Cc recipients have no field on screen, so they go out as set.
    MailMessage message{toRecipients_, ccRecipients_, subject_, body_, isHTML_, {}};
    for (const auto& a : attachments_) message.attachments.push_back({a.data, a.mimeType, a.fileName});
    ErrorRef error;
    const std::string path = writeMailMessageFile(message, outboxFolder(), &error);
    // An empty path means the file was not written. The reason comes back in error and goes to the
    // delegate with "failed".
    if (path.empty()) {
        platform::log("mail composer: the message was not saved: " + error->localizedDescription());
        finishWithError(MFMailComposeResultFailed, error);
        return;
    }
    // savedPath_ changes only when the write succeeds.
    savedPath_ = path;
    platform::log("mail composer: the message is saved for the mail program: " + path);
    // The alert shows before the delegate hears "sent".
    UIAlertView::create(systemText("Message Saved"), savedAlertMessage(path), nullptr, systemText("OK"))->show();
    finishWithError(MFMailComposeResultSent, nullptr);
}

void MFMailComposeViewController::cancel() { finishWithError(MFMailComposeResultCancelled, nullptr); }

void MFMailComposeViewController::finish(MFMailComposeResult result) {
    // Only a failure gets an error, and it is made here because no write took place.
    finishWithError(result, result == MFMailComposeResultFailed
                                ? Error::make(kMailErrorDomain, kMailSendFailedCode, "The message could not be sent.")
                                : nullptr);
}

void MFMailComposeViewController::finishWithError(MFMailComposeResult result, const ErrorRef& error) {
    // The same keep-alive as in send. A delegate that has gone, or an object without the delegate
    // role, hears nothing.
    auto keep = selfAs<MFMailComposeViewController>();
    auto holder = composeDelegate_.lock();
    if (auto* delegate = dynamic_cast<MFMailComposeViewControllerDelegate*>(holder.get()))
        delegate->mailComposeControllerDidFinishWithResult(*this, result, error);
}

}  // namespace platform::ui
