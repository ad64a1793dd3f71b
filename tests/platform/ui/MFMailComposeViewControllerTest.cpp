// The mail composer stand-in: what the caller put into the message, the device switch, the
// result its delegate hears, its screen driven through the automation (Cancel; Send, which
// saves a mail file), and the mail file's text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Automation.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/MFMailComposeViewController.h"
#include "platform/ui/MailMessageFile.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace platform::ui {
namespace {

// Records every finish call in three parallel vectors, so index i in each of them belongs to the
// same call.
class MailListener final : public Object, public MFMailComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinishWithResult(MFMailComposeViewController& controller, MFMailComposeResult result,
                                                  const ErrorRef& error) override {
        // The address is kept only to compare identity with mail.get(); it is never dereferenced.
        seen.push_back(&controller);
        results.push_back(result);
        errors.push_back(error);
    }
    std::vector<const MFMailComposeViewController*> seen;
    std::vector<MFMailComposeResult> results;
    std::vector<ErrorRef> errors;
};

using MailComposerTest = tvapp::test::UiTest;
using tvapp::test::withoutZeroWidthSpaces;

// The label among the view's descendants that shows `text`.
std::shared_ptr<UILabel> labelWithText(const UIViewRef& view, const std::string& text) {
    // Depth-first search: the view itself is tested before its subviews, and the first exact text
    // match in subview order wins; null when nothing matches.
    if (auto label = std::dynamic_pointer_cast<UILabel>(view); label && label->text() == text) return label;
    for (const auto& sub : view->subviews())
        if (auto found = labelWithText(sub, text)) return found;
    return nullptr;
}

TEST_F(MailComposerTest, KeepsTheMessageAndTellsTheResult) {
    auto mail = MFMailComposeViewController::create();
    auto listener = std::make_shared<MailListener>();
    // The later listener.reset() shows the controller does not keep this delegate alive.
    mail->setMailComposeDelegate(listener);
    mail->setToRecipients({"editor@example.invalid"});
    mail->setSubject("标题");
    mail->setMessageBody("<b>正文</b>", true);
    EXPECT_EQ(mail->toRecipients(), std::vector<std::string>{"editor@example.invalid"});
    EXPECT_EQ(mail->subject(), "标题");
    EXPECT_EQ(mail->messageBody(), "<b>正文</b>");
    EXPECT_TRUE(mail->isHTML());
    EXPECT_TRUE(mail->view()) << "the compose view shows the message";

    // finish is called with each of the four results in turn, and the delegate hears every one in
    // call order.
    for (MFMailComposeResult r :
         {MFMailComposeResultCancelled, MFMailComposeResultSaved, MFMailComposeResultSent, MFMailComposeResultFailed})
        mail->finish(r);
    ASSERT_EQ(listener->results.size(), 4u);
    EXPECT_EQ(listener->results[2], MFMailComposeResultSent);
    EXPECT_EQ(listener->seen[0], mail.get());
    // Sent arrives with a null error, while Failed, at index 3, must bring one.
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
    // Turns the switch back on, since it is shared and starts on for every other test.
    MFMailComposeViewController::setCanSendMailForTesting(true);
}

// A composer with a message, presented over a window of its own, as a screen presents it.
class ShownComposerTest : public MailComposerTest {
protected:
    // Order matters: the message and delegate are set before presentViewController, and turn()
    // runs the loop once so the presentation completes before any test reads fields or taps.
    void SetUp() override {
        MailComposerTest::SetUp();
        // zh-Hans makes the Cancel and Send titles and the saved alert text Chinese, which the
        // tests below compare literally.
        LocalizedStrings::setPreferredLanguages({"zh-Hans"});
        mail->setMailComposeDelegate(listener);
        mail->setToRecipients({"editor@example.invalid"});
        mail->setSubject("市区新增三条公交线路");
        mail->setMessageBody("<p>本台消息: <b>票价两元</b></p>", true);
        root->presentViewController(mail, false);
        turn();
    }
    void TearDown() override {
        // Any alert left showing would be counted by the next test's visibleAlertViews checks, so
        // each is dismissed before the language is reset.
        for (const auto& alert : UIAlertView::visibleAlertViews()) alert->dismissWithClickedButtonIndex(0, false);
        LocalizedStrings::setPreferredLanguages({});
        MailComposerTest::TearDown();
    }
    // False when the item is null or the tap does not land, so ASSERT_TRUE(tapBar(...)) also
    // catches a missing button.
    bool tapBar(const std::shared_ptr<UIBarButtonItem>& item) { return item && Automation::tapView(item->barView()); }

    // Declared first, so it is built before the other members and destroyed after them.
    tvapp::test::TempAppRoot appRoot;
    std::shared_ptr<MailListener> listener = std::make_shared<MailListener>();
    std::shared_ptr<MFMailComposeViewController> mail = MFMailComposeViewController::create();
    std::shared_ptr<UIViewController> root = UIViewController::create();
    // Members initialise in declaration order, so root already exists when the window is shown
    // with it.
    std::shared_ptr<UIWindow> window = Automation::showRootViewController(root);
};

TEST_F(ShownComposerTest, ShowsTheMessageAndCancelEndsAsCancelled) {
    // Both fields are checked together so the lines below never dereference null.
    ASSERT_TRUE(mail->toField() && mail->subjectField());
    EXPECT_EQ(mail->toField()->text(), "editor@example.invalid");
    EXPECT_EQ(mail->subjectField()->text(), "市区新增三条公交线路");
    // SetUp marks the body as HTML, so it is shown in a UIWebView; the cast yields null for any
    // other view type.
    auto page = std::dynamic_pointer_cast<UIWebView>(mail->bodyView());
    ASSERT_TRUE(page) << "an HTML body is drawn as a page, not shown as its source";
    EXPECT_EQ(page->pageHTML(), "<p>本台消息: <b>票价两元</b></p>");
    EXPECT_EQ(mail->cancelButton()->title(), "取消");
    EXPECT_EQ(mail->sendButton()->title(), "发送");

    ASSERT_TRUE(tapBar(mail->cancelButton()));
    // Exactly one result, Cancelled, reaches the delegate.
    EXPECT_EQ(listener->results, std::vector<MFMailComposeResult>{MFMailComposeResultCancelled});
    EXPECT_TRUE(mail->savedMessagePath().empty()) << "nothing is saved";
    EXPECT_TRUE(UIAlertView::visibleAlertViews().empty());
}

TEST_F(ShownComposerTest, SendSavesTheMessageAsTypedAndSaysWhere) {
    // Clears the field first so typeText replaces the recipient from SetUp instead of appending to
    // it.
    mail->toField()->setText("");
    ASSERT_TRUE(Automation::typeText(mail->toField(), "a@example.invalid, b@example.invalid"));
    ASSERT_TRUE(tapBar(mail->sendButton()));
    ASSERT_EQ(listener->results, std::vector<MFMailComposeResult>{MFMailComposeResultSent});
    EXPECT_FALSE(listener->errors[0]);
    // On Send the typed text is split at commas and the spaces after them dropped, giving the
    // recipient list back.
    EXPECT_EQ(mail->toRecipients(), (std::vector<std::string>{"a@example.invalid", "b@example.invalid"}));

    const std::string path = mail->savedMessagePath();
    // The first message saved into the outbox is named message-1.eml.
    EXPECT_EQ(path, platform::FileUtil::join(MFMailComposeViewController::outboxFolder(), "message-1.eml"));
    std::string saved;
    ASSERT_TRUE(platform::FileUtil::readFile(path, saved));
    // rfind starting at position 0 only matches at the start, so this checks the file begins with
    // the To header and its CRLF.
    EXPECT_EQ(saved.rfind("To: a@example.invalid, b@example.invalid\r\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("Content-Type: text/html; charset=UTF-8"), std::string::npos);
    const auto alerts = UIAlertView::visibleAlertViews();
    ASSERT_EQ(alerts.size(), 1u);
    // withoutZeroWidthSpaces strips the invisible break points in the alert text before comparing.
    EXPECT_EQ(withoutZeroWidthSpaces(alerts[0]->message()),
              "请用邮件程序打开它并发送：\nmessage-1.eml\n所在文件夹：\n" + MFMailComposeViewController::outboxFolder())
        << "the alert says where the message is";
}

// The saved alert names the file on a line of its own, then its folder, which wraps only after
// a "/": every line of the folder but its last ends with one, and together they are the folder.
TEST_F(ShownComposerTest, TheSavedAlertNamesTheFileAndWrapsItsFolderOnlyAfterASlash) {
    // folderLines is how many lines the folder takes in the alert label; the three lines before it
    // are the prompt, the file name and the folder caption.
    struct Case {
        const char* name;
        std::string path;
        size_t folderLines;
    };
    const std::string longPath =
        "/home/a-viewer-with-a-long-name/.local/share/tvapp-application-data/Documents/Mail/message-12.eml";
    // The short path fits on one line, while the long one must wrap into four lines at the label's
    // width.
    for (const Case& c : {Case{"short", "/m/Mail/message-1.eml", 1}, Case{"long folder names", longPath, 4}}) {
        SCOPED_TRACE(c.name);
        // savedAlertMessage is static, so the text is built without saving anything.
        const std::string message = MFMailComposeViewController::savedAlertMessage(c.path);
        const size_t slash = c.path.rfind('/');
        // For the short case, slash is the last '/', so name is message-1.eml and folder is
        // /m/Mail.
        const std::string name = c.path.substr(slash + 1), folder = c.path.substr(0, slash);
        std::string expected = "请用邮件程序打开它并发送：\n";
        expected.append(name).append("\n所在文件夹：\n").append(folder);
        EXPECT_EQ(withoutZeroWidthSpaces(message), expected);

        // The lines the alert's message label draws.
        auto alert = UIAlertView::create("邮件已保存", message, nullptr, "好");
        alert->show();
        alert->layoutIfNeeded();
        const auto label = labelWithText(alert, message);
        ASSERT_TRUE(label);
        // Re-runs the label's layout with its own font, width, line count and break mode to get
        // the lines as drawn.
        const TextLayout layout = TextMeasurer::shared().layout(
            label->text(), *label->font(), label->bounds().size.width, label->numberOfLines(), label->lineBreakMode());
        ASSERT_EQ(layout.lines.size(), 3 + c.folderLines);
        EXPECT_EQ(layout.lines[1].text, name);
        std::string joined;
        for (size_t i = 3; i < layout.lines.size(); ++i) {
            const std::string line = withoutZeroWidthSpaces(layout.lines[i].text);
            // Every folder line but the last must end in '/', so a wrap never splits a folder
            // name.
            if (i + 1 < layout.lines.size()) EXPECT_EQ(line.back(), '/') << "broken inside a name: " << line;
            joined += line;
        }
        EXPECT_EQ(joined, folder);
        alert->dismissWithClickedButtonIndex(0, false);
    }
}

TEST_F(ShownComposerTest, AMessageThatCannotBeSavedEndsAsFailedWithTheReason) {
    // A file where the mail folder must be.
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(MFMailComposeViewController::outboxFolder(), "x"));
    ASSERT_TRUE(tapBar(mail->sendButton()));
    ASSERT_EQ(listener->results, std::vector<MFMailComposeResult>{MFMailComposeResultFailed});
    ASSERT_TRUE(listener->errors[0]);
    // Only the word Mail is checked in the failure text, not its full wording.
    EXPECT_NE(listener->errors[0]->localizedDescription().find("Mail"), std::string::npos);
    EXPECT_TRUE(mail->savedMessagePath().empty());
    EXPECT_TRUE(UIAlertView::visibleAlertViews().empty());
}

// The mail file: headers no message text can add to, the body and attachments in base64.
TEST(MailMessageFileTest, WritesHeadersSafelyAndPartsInBase64) {
    MailMessage message;
    // One recipient holds a CRLF and one is empty: the expected To header shows the CRLF removed
    // and the empty recipient adding nothing.
    message.to = {"a@example.invalid\r\nBcc: spy@example.invalid", ""};
    // The subject's CRLF cannot break the header, because the whole non-ASCII subject is written
    // as a base64 MIME encoded word.
    message.subject = "标题\r\nBcc: spy@example.invalid";
    message.body = "正文";
    // With no boundary argument and no attachments, the body is a single text/plain part in
    // base64.
    const std::string plain = mailMessageText(message);
    EXPECT_EQ(plain,
              "To: a@example.invalidBcc: spy@example.invalid\r\n"
              "Subject: =?UTF-8?B?5qCH6aKYDQpCY2M6IHNweUBleGFtcGxlLmludmFsaWQ=?=\r\n"
              "MIME-Version: 1.0\r\nX-Unsent: 1\r\n"
              "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
              "5q2j5paH\r\n");

    message.to = {"a@example.invalid"};
    message.isHTML = true;
    // The attachment name contains a double quote, which the expected headers show removed so it
    // cannot close the quoted name.
    message.attachments = {{"\xff\xd8\xff", "image/jpeg", "Image\".jpg"}};
    // A fixed boundary "B" makes the multipart output exact enough to compare.
    const std::string mixed = mailMessageText(message, "B");
    EXPECT_NE(mixed.find("Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/html;"),
              std::string::npos)
        << mixed;
    // The three attachment bytes encode to four base64 characters, and --B-- closes the multipart
    // body.
    EXPECT_NE(mixed.find("Content-Type: image/jpeg; name=\"Image.jpg\"\r\n"
                         "Content-Disposition: attachment; filename=\"Image.jpg\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\n/9j/\r\n--B--\r\n"),
              std::string::npos)
        << mixed;

    // Long bodies break into lines of 76.
    message.attachments.clear();
    // 100 bytes encode to 136 base64 characters, so the first body line has to stop at 76.
    message.body = std::string(100, 'x');
    const std::string wrapped = mailMessageText(message);
    // start lies just past the blank line that ends the headers, so the next CRLF marks the end of
    // the first body line.
    const size_t start = wrapped.find("\r\n\r\n") + 4;
    EXPECT_EQ(wrapped.find("\r\n", start) - start, 76u);
}

}  // namespace
}  // namespace platform::ui
