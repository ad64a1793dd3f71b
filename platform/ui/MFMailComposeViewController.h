#pragma once
// MFMailComposeViewController: the mail compose screen. It keeps what the caller put into the
// message (recipients, subject, body and whether the body is HTML) and shows it as the
// platform's composer does: a bar with Cancel and Send over an editable "to" field, an editable
// subject and the body (drawn as a web page when it is HTML).
//
// Cancel ends with the result "cancelled". Send takes the recipients and the subject as they
// stand in the fields and hands the message to the desktop: it is written as a mail file
// (".eml", which mail programs open and send) into the "Mail" folder of the application's
// documents, an alert says where (savedAlertMessage), and the result is "sent"; when the file cannot be written the
// result is "failed" with the reason. Either way the compose delegate hears it; finish(result)
// ends the screen with a result directly, as the viewer's choice would. Whether the device can
// send mail at all is a process-wide switch (on at start). The message is set before the screen
// shows. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UIViewController.h"

namespace platform::ui {

class MFMailComposeViewController;
class UIBarButtonItem;
class UITextField;
class UIView;

enum MFMailComposeResult : int {
    MFMailComposeResultCancelled = 0,
    MFMailComposeResultSaved = 1,
    MFMailComposeResultSent = 2,
    MFMailComposeResultFailed = 3,
};

// The compose delegate's operation (held weakly, asked by dynamic_cast). The delegate
// dismisses the composer.
class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinishWithResult(MFMailComposeViewController&, MFMailComposeResult,
                                                          const ErrorRef& /*error*/) {}
};

class MFMailComposeViewController : public UIViewController {
public:
    static std::shared_ptr<MFMailComposeViewController> create();

    // Whether a mail account is set up on the device.
    static bool canSendMail();
    static void setCanSendMailForTesting(bool canSend);

    // The bar over the message (the platform's composer is a navigation controller); the stand-in
    // keeps its style and tint without drawing it.
    const std::shared_ptr<UINavigationBar>& navigationBar() const noexcept { return bar_; }

    std::shared_ptr<Object> mailComposeDelegate() const { return composeDelegate_.lock(); }
    void setMailComposeDelegate(const std::shared_ptr<Object>& d) { composeDelegate_ = d; }

    const std::vector<std::string>& toRecipients() const noexcept { return toRecipients_; }
    void setToRecipients(std::vector<std::string> recipients) { toRecipients_ = std::move(recipients); }
    const std::vector<std::string>& ccRecipients() const noexcept { return ccRecipients_; }
    void setCcRecipients(std::vector<std::string> recipients) { ccRecipients_ = std::move(recipients); }
    const std::string& subject() const noexcept { return subject_; }
    void setSubject(std::string subject) { subject_ = std::move(subject); }
    const std::string& messageBody() const noexcept { return body_; }
    bool isHTML() const noexcept { return isHTML_; }
    void setMessageBody(std::string body, bool isHTML) {
        body_ = std::move(body);
        isHTML_ = isHTML;
    }

    struct Attachment {
        std::string data;
        std::string mimeType;
        std::string fileName;
    };
    void addAttachmentData(std::string data, std::string mimeType, std::string fileName) {
        attachments_.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
    }
    const std::vector<Attachment>& attachments() const noexcept { return attachments_; }

    // The viewer's choice: the delegate hears the result (with an error for a failure).
    void finish(MFMailComposeResult result);
    // The bar's buttons: Send delivers the message as described above; Cancel ends as cancelled.
    void send();
    void cancel();
    // The mail file the last Send wrote; empty before.
    const std::string& savedMessagePath() const noexcept { return savedPath_; }
    // The folder Send writes into: "Mail" in the application's documents.
    static std::string outboxFolder();
    // The saved alert's message for the file at `path`: the file's name on a line of its own,
    // then its folder on a line of its own, which may wrap after a "/" (a zero-width space
    // follows each), never inside a folder's name that fits a line.
    static std::string savedAlertMessage(const std::string& path);

    // The screen's parts, once the view is loaded (null before).
    const std::shared_ptr<UIBarButtonItem>& cancelButton() const noexcept { return cancelItem_; }
    const std::shared_ptr<UIBarButtonItem>& sendButton() const noexcept { return sendItem_; }
    const std::shared_ptr<UITextField>& toField() const noexcept { return toField_; }
    const std::shared_ptr<UITextField>& subjectField() const noexcept { return subjectField_; }
    // A UIWebView for an HTML body, else a UITextView.
    const std::shared_ptr<UIView>& bodyView() const noexcept { return bodyView_; }

    // Runs after the disappearance steps of every composer, whoever made it, so that a framework
    // presenting composers hears when one went. None by default; a new hook replaces the old.
    using DisappearanceHook = std::function<void(MFMailComposeViewController&)>;
    static void setDisappearanceHook(DisappearanceHook hook);
    void viewDidDisappear(bool animated) override;

    // Builds the bar, the fields and the body from the message.
    void viewDidLoad() override;
    std::string className() const override { return "MFMailComposeViewController"; }

private:
    void finishWithError(MFMailComposeResult result, const ErrorRef& error);
    void addBar();
    void addFields();
    void addBody();
    void takeFieldTexts();

    std::shared_ptr<UINavigationBar> bar_ = UINavigationBar::create();
    std::weak_ptr<Object> composeDelegate_;
    std::vector<std::string> toRecipients_, ccRecipients_;
    std::string subject_;
    std::string body_;
    bool isHTML_ = false;
    std::vector<Attachment> attachments_;
    std::string savedPath_;
    std::shared_ptr<UIBarButtonItem> cancelItem_, sendItem_;
    std::shared_ptr<UITextField> toField_, subjectField_;
    std::shared_ptr<UIView> bodyView_;
};

}  // namespace platform::ui
