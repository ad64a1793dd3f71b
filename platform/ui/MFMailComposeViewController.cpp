#include "platform/ui/MFMailComposeViewController.h"

#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITextView.h"

namespace platform::ui {

namespace {

constexpr const char* kMailErrorDomain = "MFMailComposeErrorDomain";
constexpr long kMailSendFailedCode = 1;
constexpr double kMailMargin = 10;
constexpr double kMailSubjectHeight = 24;

bool& canSendMailSwitch() {
    static bool canSend = true;
    return canSend;
}

MFMailComposeViewController::DisappearanceHook& mailDisappearanceHook() {
    static auto* hook = new MFMailComposeViewController::DisappearanceHook;
    return *hook;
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

void MFMailComposeViewController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    if (const DisappearanceHook hook = mailDisappearanceHook()) hook(*this);
}

void MFMailComposeViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    const CGRect bounds = view()->bounds();
    view()->setBackgroundColor(UIColor::whiteColor());
    auto subject =
        UILabel::create(CGRectMake(kMailMargin, kMailMargin, bounds.size.width - 2 * kMailMargin, kMailSubjectHeight));
    subject->setFont(UIFont::boldSystemFontOfSize(15));
    subject->setText(subject_);
    view()->addSubview(subject);
    const double top = 2 * kMailMargin + kMailSubjectHeight;
    auto body = UITextView::create(
        CGRectMake(kMailMargin, top, bounds.size.width - 2 * kMailMargin, bounds.size.height - top - kMailMargin));
    body->setEditable(false);
    body->setText(body_);
    view()->addSubview(body);
}

void MFMailComposeViewController::finish(MFMailComposeResult result) {
    auto keep = selfAs<MFMailComposeViewController>();
    ErrorRef error = result == MFMailComposeResultFailed
                         ? Error::make(kMailErrorDomain, kMailSendFailedCode, "The message could not be sent.")
                         : nullptr;
    auto holder = composeDelegate_.lock();
    if (auto* delegate = dynamic_cast<MFMailComposeViewControllerDelegate*>(holder.get()))
        delegate->mailComposeControllerDidFinishWithResult(*this, result, error);
}

}  // namespace platform::ui
