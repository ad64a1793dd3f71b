#pragma once
// MFMessageComposeViewController: the text-message compose screen. Headless, it keeps the
// recipients and the body and sends nothing; a test or tool ends it with finish(result), which
// tells the compose delegate as the viewer's choice would. Whether the device can send texts is
// a process-wide switch (on at start). Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIViewController.h"

namespace platform::ui {

class MFMessageComposeViewController;

enum MessageComposeResult : int {
    MessageComposeResultCancelled = 0,
    MessageComposeResultSent = 1,
    MessageComposeResultFailed = 2,
};

// The compose delegate's operation (held weakly, asked by dynamic_cast). The delegate
// dismisses the composer.
class MFMessageComposeViewControllerDelegate {
public:
    virtual ~MFMessageComposeViewControllerDelegate() = default;
    virtual void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController&,
                                                                 MessageComposeResult) {}
};

class MFMessageComposeViewController : public UIViewController {
public:
    static std::shared_ptr<MFMessageComposeViewController> create();

    static bool canSendText();
    static void setCanSendTextForTesting(bool canSend);

    std::shared_ptr<Object> messageComposeDelegate() const { return composeDelegate_.lock(); }
    void setMessageComposeDelegate(const std::shared_ptr<Object>& d) { composeDelegate_ = d; }

    const std::vector<std::string>& recipients() const noexcept { return recipients_; }
    void setRecipients(std::vector<std::string> recipients) { recipients_ = std::move(recipients); }
    const std::string& body() const noexcept { return body_; }
    void setBody(std::string body) { body_ = std::move(body); }

    // The viewer's choice: the delegate hears the result.
    void finish(MessageComposeResult result);

    // Runs after the disappearance steps of every message composer (as the mail composer's hook).
    using DisappearanceHook = std::function<void(MFMessageComposeViewController&)>;
    static void setDisappearanceHook(DisappearanceHook hook);
    void viewDidDisappear(bool animated) override;

    std::string className() const override { return "MFMessageComposeViewController"; }

private:
    std::weak_ptr<Object> composeDelegate_;
    std::vector<std::string> recipients_;
    std::string body_;
};

}  // namespace platform::ui
