/*
 * Backs the headless text-message composer: it only stores the recipients and the body, and finish
 * passes a result straight to the compose delegate. A function-local switch, true at start,
 * answers canSendText. One hook, shared by every message composer, runs after viewDidDisappear.
 */
#include "platform/ui/MFMessageComposeViewController.h"

#include "platform/foundation/NoDestructor.h"

namespace platform::ui {

namespace {

bool& canSendTextSwitch() {
    static bool canSend = true;
    return canSend;
}

MFMessageComposeViewController::DisappearanceHook& messageDisappearanceHook() {
    static NoDestructor<MFMessageComposeViewController::DisappearanceHook> hook;
    return *hook;
}

}  // namespace

std::shared_ptr<MFMessageComposeViewController> MFMessageComposeViewController::create() {
    return UIViewController::make<MFMessageComposeViewController>();
}

bool MFMessageComposeViewController::canSendText() { return canSendTextSwitch(); }

void MFMessageComposeViewController::setCanSendTextForTesting(bool canSend) { canSendTextSwitch() = canSend; }

void MFMessageComposeViewController::setDisappearanceHook(DisappearanceHook hook) {
    messageDisappearanceHook() = std::move(hook);
}

void MFMessageComposeViewController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    if (const DisappearanceHook hook = messageDisappearanceHook()) hook(*this);
}

void MFMessageComposeViewController::finish(MessageComposeResult result) {
    // Keeps the composer alive while the delegate, which may dismiss it, runs. A delegate that has
    // gone or lacks the role hears nothing.
    auto keep = selfAs<MFMessageComposeViewController>();
    auto holder = composeDelegate_.lock();
    if (auto* delegate = dynamic_cast<MFMessageComposeViewControllerDelegate*>(holder.get()))
        delegate->messageComposeViewControllerDidFinishWithResult(*this, result);
}

}  // namespace platform::ui
