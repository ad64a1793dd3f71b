// The mail composer stand-in: what the caller put into the message, the device switch, and
// the result its delegate hears.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/MFMailComposeViewController.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui {
namespace {

class MailListener final : public Object, public MFMailComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinishWithResult(MFMailComposeViewController& controller, MFMailComposeResult result,
                                                  const ErrorRef& error) override {
        seen.push_back(&controller);
        results.push_back(result);
        errors.push_back(error);
    }
    std::vector<const MFMailComposeViewController*> seen;
    std::vector<MFMailComposeResult> results;
    std::vector<ErrorRef> errors;
};

using MailComposerTest = tvapp::test::UiTest;

TEST_F(MailComposerTest, KeepsTheMessageAndTellsTheResult) {
    auto mail = MFMailComposeViewController::create();
    auto listener = std::make_shared<MailListener>();
    mail->setMailComposeDelegate(listener);
    mail->setToRecipients({"editor@example.invalid"});
    mail->setSubject("标题");
    mail->setMessageBody("<b>正文</b>", true);
    EXPECT_EQ(mail->toRecipients(), std::vector<std::string>{"editor@example.invalid"});
    EXPECT_EQ(mail->subject(), "标题");
    EXPECT_EQ(mail->messageBody(), "<b>正文</b>");
    EXPECT_TRUE(mail->isHTML());
    EXPECT_TRUE(mail->view()) << "the compose view shows the message";

    for (MFMailComposeResult r :
         {MFMailComposeResultCancelled, MFMailComposeResultSaved, MFMailComposeResultSent, MFMailComposeResultFailed})
        mail->finish(r);
    ASSERT_EQ(listener->results.size(), 4u);
    EXPECT_EQ(listener->results[2], MFMailComposeResultSent);
    EXPECT_EQ(listener->seen[0], mail.get());
    EXPECT_FALSE(listener->errors[2]);
    ASSERT_TRUE(listener->errors[3]) << "a failure comes with an error";

    // A delegate that went away hears nothing, and nothing breaks.
    listener.reset();
    mail->finish(MFMailComposeResultSent);
}

TEST_F(MailComposerTest, TheDeviceSwitch) {
    EXPECT_TRUE(MFMailComposeViewController::canSendMail());
    MFMailComposeViewController::setCanSendMailForTesting(false);
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());
    MFMailComposeViewController::setCanSendMailForTesting(true);
}

}  // namespace
}  // namespace platform::ui
