// The message composer, the print sheet, the pasteboard's image and the device's idiom: what a
// caller put in is kept, and each ends the way the viewer's choice would.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/MFMessageComposeViewController.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIPasteboard.h"
#include "platform/ui/UIPrintInteractionController.h"
#include "platform/ui/UIView.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui {
namespace {

// Records each result passed to the delegate, in order.
class MessageListener final : public Object, public MFMessageComposeViewControllerDelegate {
public:
    void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController&,
                                                         MessageComposeResult result) override {
        results.push_back(result);
    }
    std::vector<MessageComposeResult> results;
};

using ComposersAndPrintTest = tvapp::test::UiTest;

TEST_F(ComposersAndPrintTest, MessageComposerKeepsTheBodyTellsTheResultAndHooksItsDisappearance) {
    auto message = MFMessageComposeViewController::create();
    auto listener = std::make_shared<MessageListener>();
    message->setMessageComposeDelegate(listener);
    message->setBody("a<br/><br/>http://x.example/");
    EXPECT_EQ(message->body(), "a<br/><br/>http://x.example/");
    // Each finish call reaches the delegate, so three calls give three results in the same order.
    for (auto result : {MessageComposeResultCancelled, MessageComposeResultSent, MessageComposeResultFailed})
        message->finish(result);
    EXPECT_EQ(listener->results,
              (std::vector<MessageComposeResult>{MessageComposeResultCancelled, MessageComposeResultSent,
                                                 MessageComposeResultFailed}));
    int gone = 0;
    // The hook is set through a static, so it is cleared before the count is checked, and later
    // tests run without it.
    MFMessageComposeViewController::setDisappearanceHook([&](MFMessageComposeViewController&) { ++gone; });
    message->viewDidDisappear(false);
    MFMessageComposeViewController::setDisappearanceHook(nullptr);
    EXPECT_EQ(gone, 1);

    EXPECT_TRUE(MFMessageComposeViewController::canSendText());
    // The override is static as well, and it is set back to true so later tests see text sending
    // available.
    MFMessageComposeViewController::setCanSendTextForTesting(false);
    EXPECT_FALSE(MFMessageComposeViewController::canSendText());
    MFMessageComposeViewController::setCanSendTextForTesting(true);
}

TEST_F(ComposersAndPrintTest, PrintSheetRunsItsCompletionOnceAndIsAbsentWithoutPrinting) {
    auto printer = UIPrintInteractionController::sharedPrintController();
    ASSERT_TRUE(printer);
    // The print controller is shared, so state left by other tests is cleared before presenting.
    printer->resetForTesting();
    std::vector<std::pair<bool, ErrorRef>> ends;
    auto record = [&](UIPrintInteractionController&, bool completed, const ErrorRef& error) {
        ends.emplace_back(completed, error);
    };
    auto view = UIView::create(CGRectMake(0, 0, 768, 1024));
    ASSERT_TRUE(printer->presentFromRect(CGRectMake(384, 512, 768, 1024), view, true, record));
    // A second present is refused while the first sheet is up; record is not called for it.
    EXPECT_FALSE(printer->presentAnimated(true, record)) << "one sheet at a time";
    ASSERT_TRUE(printer->presentedFromRect());
    EXPECT_EQ(printer->presentedInView(), view);
    // Only the first finish reaches the completion, with its failure and error; the later
    // successful finish is ignored.
    printer->finish(false, Error::make("UIPrintErrorDomain", 4, "jammed"));
    printer->finish(true);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0].first);
    ASSERT_TRUE(ends[0].second);
    EXPECT_EQ(ends[0].second->code(), 4);
    EXPECT_FALSE(printer->isPresented());

    // With printing unavailable there is no shared controller at all; availability is restored for
    // later tests.
    UIPrintInteractionController::setPrintingAvailableForTesting(false);
    EXPECT_FALSE(UIPrintInteractionController::sharedPrintController());
    EXPECT_FALSE(UIPrintInteractionController::isPrintingAvailable());
    UIPrintInteractionController::setPrintingAvailableForTesting(true);
}

TEST_F(ComposersAndPrintTest, PasteboardHoldsOneItemAndTheDeviceItsIdiom) {
    auto board = UIPasteboard::generalPasteboard();
    board->setString(std::string("text"));
    // Draws an empty 4 x 3 context only to get a real image for the pasteboard.
    UIGraphicsBeginImageContext({4, 3});
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(image);
    board->setImage(image);
    EXPECT_FALSE(board->string()) << "an image replaces the text";
    EXPECT_EQ(board->image(), image);
    // Setting text drops the image the same way, so the board keeps only the last item.
    board->setString(std::string("again"));
    EXPECT_FALSE(board->image());
    // Clears the shared pasteboard so later tests start without an item.
    board->setString(std::nullopt);

    auto device = UIDevice::currentDevice();
    EXPECT_EQ(device->userInterfaceIdiom(), UIUserInterfaceIdiomPhone);
    // The idiom is a test override on the shared device and is set back to phone at the end.
    device->setUserInterfaceIdiomForTesting(UIUserInterfaceIdiomPad);
    EXPECT_EQ(device->userInterfaceIdiom(), UIUserInterfaceIdiomPad);
    device->setUserInterfaceIdiomForTesting(UIUserInterfaceIdiomPhone);
}

}  // namespace
}  // namespace platform::ui
