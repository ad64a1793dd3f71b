// The sharers that need no service: what each puts where (pasteboard, composers, album, print
// sheet, browser), the reports they end with, and that the composer sharers live until their
// result. The mail body escapes what it is given and keeps its separators.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/MFMailComposeViewController.h"
#include "platform/ui/MFMessageComposeViewController.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIPasteboard.h"
#include "platform/ui/UIPrintInteractionController.h"
#include "src/sns/sharing/builtin/FrameworkSharers.h"
#include "src/sns/sharing/builtin/ShareLogout.h"
#include "src/sns/sharing/builtin/ShareMail.h"
#include "tests/src/sns/sharing/SharerOutcomes.h"
#include "tests/src/sns/sharing/SharingFixture.h"
#include "tests/src/sns/sharing/TestSharer.h"

namespace sns::sharing::test {
namespace {

using namespace platform::ui;
using platform::net::Url;

// The class names that TearDown unregisters after each test. SetUp calls registerFrameworkSharers
// again, so every test creates its sharers from a fresh registration.
constexpr const char* kSimpleSharers[] = {"ShareCopy",  "ShareMail",       "ShareLogout",     "ShareSafari",
                                          "SharePrint", "SharePhotoAlbum", "ShareTextMessage"};

// Draws a 40×30 picture with a background of (red, 0.4, 0.8) and a yellow 20×12 ellipse at (5,5).
// Different `red` values give the tests pictures with different pixels. The context ends before
// the return, so no image context stays open. The mail test checks the 40 width after a JPEG round
// trip.
UIImageRef picture(double red) {
    UIGraphicsBeginImageContext({40, 30});
    auto* ctx = UIGraphicsGetCurrentContext();
    ctx->setRGBFillColor(red, 0.4, 0.8, 1);
    ctx->fillRect({{0, 0}, {40, 30}});
    ctx->setRGBFillColor(1, 1, 0, 1);
    ctx->fillEllipseInRect({{5, 5}, {20, 12}});
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

class SimpleSharersTest : public SharingFixture {
protected:
    // The fixture runs first, so the configuration, keychain, network and home window exist before
    // the sharers are registered. Then every output a sharer can write to is emptied: the
    // pasteboard string, the album, the application's record of opened URLs, and the print
    // controller when there is one.
    void SetUp() override {
        SharingFixture::SetUp();
        registerFrameworkSharers();
        UIPasteboard::generalPasteboard()->setString(std::nullopt);
        PhotoAlbum::clearForTesting();
        UIApplication::sharedApplication()->resetForTesting();
        if (auto printer = UIPrintInteractionController::sharedPrintController()) printer->resetForTesting();
    }
    // Puts back every capability and device idiom that a test may switch, and clears the album's
    // failure. This happens before the fixture dismisses screens and resets ShareCenter. The
    // sharer classes are unregistered last, once nothing refers to them by name.
    void TearDown() override {
        MFMailComposeViewController::setCanSendMailForTesting(true);
        MFMessageComposeViewController::setCanSendTextForTesting(true);
        UIPrintInteractionController::setPrintingAvailableForTesting(true);
        UIDevice::currentDevice()->setUserInterfaceIdiomForTesting(UIUserInterfaceIdiomPhone);
        PhotoAlbum::setFailure(nullptr);
        PhotoAlbum::clearForTesting();
        UIApplication::sharedApplication()->resetForTesting();
        SharingFixture::TearDown();
        for (const char* name : kSimpleSharers) platform::ClassRegistry::shared().unregisterClass(name);
    }

    // Creates the sharer by class name and gives it the item. When the name doesn't resolve, it
    // records a failed expectation that names the class and returns null without setting the item.
    static SharerRef sharerWith(const char* name, const ShareItemRef& item) {
        SharerRef sharer = Sharer::create(name);
        EXPECT_TRUE(sharer) << name;
        if (sharer) sharer->setItem(item);
        return sharer;
    }
    // The progress box's sub-message, where the sharers put "Copied!", "Saved!" and "Logged Out!".
    // It is empty when the box has no label.
    static std::string boxText() {
        auto label = ShareActivityIndicator::currentIndicator()->subMessageLabel();
        return label ? label->text() : std::string();
    }

    // Collects each sharer's reported outcome in `all` and the last error in `lastError`. Tests
    // clear `all` before each case so one case's report can't satisfy the next.
    SharerOutcomes outcomes;
};

TEST_F(SimpleSharersTest, CopyPutsLinkTextAndImageOnThePasteboardAndSaysCopiedForAll) {
    // The image case is checked by pointer identity against this image, not by pixels.
    const UIImageRef image = picture(0.2);
    const struct {
        const char* name;
        ShareItemRef item;
        std::optional<std::string> text;
        bool image;
    } cases[] = {
        {"link", ShareItem::URL(Url::parse("http://news.example.org/a?id=7"), std::string("T")),
         std::string("http://news.example.org/a?id=7"), false},
        {"text", ShareItem::text(std::string("市区新闻")), std::string("市区新闻"), false},
        {"image", ShareItem::image(image), std::nullopt, true},
        {"file", ShareItem::file(std::string("%PDF"), std::string("a.pdf"), std::string("application/pdf"), {}),
         std::nullopt, false},
    };
    // The file case puts neither text nor this image on the pasteboard, yet it still reports
    // "finished" and shows "Copied!", like the other three.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The string is cleared for every case. Otherwise the link's text, left from an earlier
        // case, would still be there when the image and file cases expect none.
        UIPasteboard::generalPasteboard()->setString(std::nullopt);
        outcomes.all.clear();
        SharerRef sharer = sharerWith("ShareCopy", c.item);
        EXPECT_TRUE(sharer->send());
        EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), c.text);
        EXPECT_EQ(UIPasteboard::generalPasteboard()->image() == image, c.image);
        EXPECT_EQ(boxText(), "Copied!");
        EXPECT_TRUE(sharer->quiet());
        EXPECT_EQ(outcomes.all, std::vector<std::string>{"finished"});
    }
}

TEST_F(SimpleSharersTest, SimpleSharersSendAtOnceExceptPrintAndAnswerTheirCapabilities) {
    // With allowAutoShare on, shareItem sends the copy straight away, so the pasteboard already
    // holds the text on the next line. SharePrint still answers false to shouldAutoShare with the
    // same key set.
    configurator->values["allowAutoShare"] = platform::Value(true);
    auto copy = SharerClass::named("ShareCopy");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->sharerTitle(), "Copy");
    EXPECT_FALSE(copy->requiresAuthentication());
    EXPECT_FALSE(copy->shareRequiresInternetConnection());
    EXPECT_FALSE(copy->canShareFile());
    (void)Sharer::shareItem("ShareCopy", ShareItem::text(std::string("at once")));
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "at once") << "no form before the copy";
    EXPECT_FALSE(Sharer::create("SharePrint")->shouldAutoShare());

    // With mail, text and printing reported unavailable, each of the three classes answers false
    // to canShare, and a print send fails outright.
    MFMailComposeViewController::setCanSendMailForTesting(false);
    MFMessageComposeViewController::setCanSendTextForTesting(false);
    UIPrintInteractionController::setPrintingAvailableForTesting(false);
    for (const char* name : {"ShareMail", "ShareTextMessage", "SharePrint"})
        EXPECT_FALSE(SharerClass::named(name)->canShare()) << name;
    EXPECT_FALSE(sharerWith("SharePrint", ShareItem::image(picture(0.5)))->send()) << "no print controller";
}

// ---- mail ----

TEST_F(SimpleSharersTest, MailBodyEscapesTextTitleAndLinkWithLineBreaksBetween) {
    // The title contains markup to show that the title, not the file name "r&d.pdf", goes into the
    // body, escaped. The untitled file falls back to its plain name.
    auto file = ShareItem::file(std::string("%PDF-1.4"), std::string("r&d.pdf"), std::string("application/pdf"),
                                std::string("<b>Plan</b>"));
    auto untitled = ShareItem::file(std::string("x"), std::string("notes.txt"), std::string("text/plain"), {});
    auto withText = ShareItem::URL(Url::parse("http://x.example/a%20b?q=1&r=2"), std::string("T"));
    withText->setText(std::string("Tom & <Jerry>"));
    const struct {
        const char* name;
        ShareItemRef item;
        std::string body;
    } cases[] = {
        {"link alone", ShareItem::URL(Url::parse("http://x.example/p"), std::string("T")), "http://x.example/p"},
        {"text and link", withText, "Tom &amp; &lt;Jerry&gt;<br/><br/>http://x.example/a b?q=1&amp;r=2"},
        {"file with a title", file, "Attached: &lt;b&gt;Plan&lt;/b&gt;"},
        {"file without a title", untitled, "Attached: notes.txt"},
    };
    // Keyed by class name, because SettableConfigurator's barTintForView looks tints up by the
    // screen's className.
    configurator->tints["MFMailComposeViewController"] = platform::Value(platform::ui::UIColor::blueColor());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mail = std::dynamic_pointer_cast<ShareMail>(sharerWith("ShareMail", c.item));
        ASSERT_TRUE(mail->send());
        auto composer = shownOnTop<MFMailComposeViewController>();
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->messageBody(), c.body);
        EXPECT_TRUE(composer->isHTML());
        // The subject is the item's title, or empty for the untitled file and the text-only items.
        EXPECT_EQ(composer->subject(), c.item->title().value_or(""));
        EXPECT_EQ(c.item->customValueForKey("body"), c.body) << "kept for the next mail";
        ASSERT_TRUE(composer->navigationBar()->tintColor()) << "the composer's bar takes the configured tint";
        EXPECT_TRUE(composer->navigationBar()->tintColor()->isEqual(*platform::ui::UIColor::blueColor()));
        // Cancel, dismiss and pump, so the next case's composer is the one found on top, not this
        // one.
        composer->finish(MFMailComposeResultCancelled);
        home->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
    }
}

TEST_F(SimpleSharersTest, MailSignatureOnceAttachmentsAndImageQuality) {
    // Two sharers over the same item both give one signature. The second doesn't add another
    // signature on top of the body the first left on the item.
    configurator->values["sharedWithSignature"] = platform::Value(true);
    auto text = ShareItem::text(std::string("hello"));
    for (int round = 0; round < 2; ++round) {
        auto mail = std::dynamic_pointer_cast<ShareMail>(sharerWith("ShareMail", text));
        EXPECT_EQ(mail->mailBody(), "hello<br/><br/>Sent from My App Name") << "round " << round;
    }

    const UIImageRef image = picture(0.7);
    auto photo = ShareItem::image(image, std::string("Photo"));
    // The quality is a string custom value. The attachment matches the JPEG at 0.5 and differs
    // from the one at 1.0, so the value is read from the item rather than fixed.
    photo->setCustomValue(std::string("0.5"), "jpgQuality");
    ASSERT_TRUE(sharerWith("ShareMail", photo)->send());
    auto composer = shownOnTop<MFMailComposeViewController>();
    ASSERT_TRUE(composer);
    ASSERT_EQ(composer->attachments().size(), 1u);
    const auto& attached = composer->attachments()[0];
    // The attachment name is "Image.jpg" whatever the item's title ("Photo" here).
    EXPECT_EQ(attached.fileName, "Image.jpg");
    EXPECT_EQ(attached.mimeType, "image/jpeg");
    EXPECT_EQ(attached.data, UIImageJPEGRepresentation(image, 0.5));
    EXPECT_NE(attached.data, UIImageJPEGRepresentation(image, 1.0));
    auto decoded = UIImage::imageWithData(attached.data);
    ASSERT_TRUE(decoded);
    // 40 is picture()'s width, so the decoded data is this image.
    EXPECT_EQ(decoded->size().width, 40);
    composer->finish(MFMailComposeResultSent);
    home->dismissViewControllerAnimated(false);

    // A file item is attached as given: its bytes, name and MIME type unchanged.
    auto pdf = ShareItem::file(std::string("%PDF-1.4"), std::string("a.pdf"), std::string("application/pdf"), {});
    ASSERT_TRUE(sharerWith("ShareMail", pdf)->send());
    composer = shownOnTop<MFMailComposeViewController>();
    ASSERT_TRUE(composer);
    ASSERT_EQ(composer->attachments().size(), 1u);
    EXPECT_EQ(composer->attachments()[0].data, "%PDF-1.4");
    EXPECT_EQ(composer->attachments()[0].fileName, "a.pdf");
    EXPECT_EQ(composer->attachments()[0].mimeType, "application/pdf");
    composer->finish(MFMailComposeResultCancelled);
}

// The result mapping under test: Saved and Sent both report "finished", Cancelled reports
// "cancelled", and Failed reports "failed".
TEST_F(SimpleSharersTest, ComposerSharersLiveUntilTheirResultAndReportIt) {
    const struct {
        const char* sharer;
        int result;
        const char* outcome;
    } cases[] = {
        {"ShareMail", MFMailComposeResultCancelled, "cancelled"},
        {"ShareMail", MFMailComposeResultSaved, "finished"},
        {"ShareMail", MFMailComposeResultSent, "finished"},
        {"ShareMail", MFMailComposeResultFailed, "failed"},
        {"ShareTextMessage", MessageComposeResultCancelled, "cancelled"},
        {"ShareTextMessage", MessageComposeResultSent, "finished"},
        {"ShareTextMessage", MessageComposeResultFailed, "failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sharer) + " " + std::to_string(c.result));
        outcomes.all.clear();
        // A weak reference watches the sharer's life without extending it. The only strong
        // reference ends with the inner block.
        std::weak_ptr<Sharer> weak;
        {
            SharerRef sharer = sharerWith(c.sharer, ShareItem::text(std::string("hi")));
            ASSERT_TRUE(sharer->send());
            weak = sharer;
        }
        ASSERT_FALSE(weak.expired()) << "the composer's delegate is held until the result";
        if (std::string(c.sharer) == "ShareMail") {
            auto composer = shownOnTop<MFMailComposeViewController>();
            ASSERT_TRUE(composer);
            composer->finish(static_cast<MFMailComposeResult>(c.result));
        } else {
            auto composer = shownOnTop<MFMessageComposeViewController>();
            ASSERT_TRUE(composer);
            composer->finish(static_cast<MessageComposeResult>(c.result));
        }
        EXPECT_EQ(outcomes.all, std::vector<std::string>{c.outcome});
        // A composer's Failed result reports the failure with no error attached.
        if (std::string(c.outcome) == "failed") EXPECT_FALSE(outcomes.lastError);
        // The pump lets the dismissal finish. Only after it does ShareCenter drop the view and the
        // last hold on the sharer go.
        tvapp::test::pumpPending();
        EXPECT_FALSE(ShareCenter::currentHelper()->currentView()) << "its disappearance reached ShareCenter";
        EXPECT_TRUE(weak.expired());
    }
}

// Unlike mail, the body isn't HTML-escaped: "&" and "<Jerry>" stay literal. The "<br/><br/>"
// separator and the decoded %20 are the same as in mail.
TEST_F(SimpleSharersTest, TextMessageKeepsTheLineBreaksLiterallyAndReusesItsBody) {
    auto item = ShareItem::URL(Url::parse("http://x.example/a%20b"), std::string("T"));
    item->setText(std::string("Tom & <Jerry>"));
    ASSERT_TRUE(sharerWith("ShareTextMessage", item)->send());
    auto composer = shownOnTop<MFMessageComposeViewController>();
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->body(), "Tom & <Jerry><br/><br/>http://x.example/a b");
    EXPECT_EQ(item->customValueForKey("body"), composer->body());
    composer->finish(MessageComposeResultSent);
    // An empty item gives no body, and the send fails.
    EXPECT_FALSE(sharerWith("ShareTextMessage", ShareItem::create())->send()) << "nothing to send";
}

// ---- logout, browser, print, album ----

TEST_F(SimpleSharersTest, LogoutForgetsARegisteredSharersCredentialsAndSaysLoggedOutForAnyName) {
    // Storing the password under this sharer's name is enough to make it authorized.
    ScopedTestSharerClass tencent("ShareTencentWeibo");
    ASSERT_TRUE(ShareCenter::setAuthValue(platform::Secret("pw"), "password", "ShareTencentWeibo"));
    ASSERT_TRUE(tencent->isServiceAuthorized());
    // A registered name first, then a name with no class. The unknown name still reports
    // "finished" and "Logged Out!".
    for (const char* name : {"ShareTencentWeibo", "ShareNowhere"}) {
        SCOPED_TRACE(name);
        outcomes.all.clear();
        auto logout = std::dynamic_pointer_cast<ShareLogout>(Sharer::create("ShareLogout"));
        ASSERT_TRUE(logout);
        EXPECT_TRUE(logout->send(name));
        EXPECT_EQ(boxText(), "Logged Out!");
        EXPECT_EQ(outcomes.all, std::vector<std::string>{"finished"});
    }
    EXPECT_FALSE(tencent->isServiceAuthorized());
}

// The scheme check ignores case, since "HTTPS" opens. The file and tel URLs open nothing and
// report a failure in the "shareframework" domain.
TEST_F(SimpleSharersTest, SafariOpensOnlyWebAddresses) {
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"http://news.example.org/a", true},
        {"HTTPS://news.example.org/b", true},
        {"file:///etc/passwd", false},
        {"tel:123", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        outcomes.all.clear();
        UIApplication::sharedApplication()->resetForTesting();
        // send returns true even when nothing opens; the refusal reaches the test only through the
        // reported outcome.
        EXPECT_TRUE(sharerWith("ShareSafari", ShareItem::URL(Url::parse(c.url)))->send());
        const std::vector<std::string> opened = UIApplication::sharedApplication()->openedURLs();
        EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{});
        EXPECT_EQ(outcomes.all, std::vector<std::string>{c.opened ? "finished" : "failed"});
        if (!c.opened) {
            ASSERT_TRUE(outcomes.lastError);
            EXPECT_EQ(outcomes.lastError->domain(), "shareframework");
        }
    }
}

TEST_F(SimpleSharersTest, PrintReportsTheSheetsEndAndComesFromTheMiddleOnATablet) {
    const UIImageRef image = picture(0.1);
    auto printer = UIPrintInteractionController::sharedPrintController();
    const struct {
        const char* name;
        UIUserInterfaceIdiom idiom;
        bool completed;
        const char* outcome;
    } cases[] = {
        {"phone, printed", UIUserInterfaceIdiomPhone, true, "finished"},
        {"phone, error", UIUserInterfaceIdiomPhone, false, "failed"},
        {"tablet, printed", UIUserInterfaceIdiomPad, true, "finished"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes.all.clear();
        // Set per case; TearDown puts the phone idiom back.
        UIDevice::currentDevice()->setUserInterfaceIdiomForTesting(c.idiom);
        ASSERT_TRUE(sharerWith("SharePrint", ShareItem::image(image))->send());
        ASSERT_TRUE(printer->isPresented());
        EXPECT_EQ(printer->printingItem(), image);
        ASSERT_TRUE(printer->printInfo());
        EXPECT_EQ(printer->printInfo()->outputType, UIPrintInfoOutputPhoto);
        EXPECT_FALSE(printer->showsPageRange());
        if (c.idiom == UIUserInterfaceIdiomPad) {
            ASSERT_TRUE(printer->presentedFromRect());
            // On a tablet the sheet comes from a rect starting at the horizontal middle of home's
            // view and spanning its full height. For example, a view 320 wide and 480 high gives
            // origin.x 160 and height 480.
            const CGSize size = home->view()->bounds().size;
            EXPECT_EQ(printer->presentedFromRect()->origin.x, size.width / 2);
            EXPECT_EQ(printer->presentedFromRect()->size.height, size.height);
            EXPECT_EQ(printer->presentedInView(), home->view());
        } else {
            EXPECT_FALSE(printer->presentedFromRect());
        }
        // On failure, the same error object passed to finish reaches lastError; on success, null
        // is passed.
        const platform::ErrorRef jam = platform::Error::make("UIPrintErrorDomain", 4, "jammed");
        printer->finish(c.completed, c.completed ? nullptr : jam);
        EXPECT_EQ(outcomes.all, std::vector<std::string>{c.outcome});
        if (!c.completed) EXPECT_EQ(outcomes.lastError, jam);
    }
}

TEST_F(SimpleSharersTest, PhotoAlbumSavesOrReportsTheAlbumsRefusal) {
    const UIImageRef image = picture(0.9);
    ASSERT_TRUE(sharerWith("SharePhotoAlbum", ShareItem::image(image))->send());
    // The save completes on a later pass of the main loop, so the report and "Saved!" appear only
    // after pumpPending.
    EXPECT_TRUE(outcomes.all.empty()) << "the album answers on a later turn";
    tvapp::test::pumpPending();
    EXPECT_EQ(PhotoAlbum::savedImages(), std::vector<UIImageRef>{image});
    EXPECT_EQ(boxText(), "Saved!");
    EXPECT_EQ(outcomes.all, std::vector<std::string>{"finished"});

    outcomes.all.clear();
    // Cleared so the earlier "Saved!" can't still be showing when the refusal is checked.
    ShareActivityIndicator::currentIndicator()->setSubMessage(std::nullopt);
    const platform::ErrorRef full = platform::Error::make("ALAssetsLibraryErrorDomain", -3305, "album full");
    // Every save now fails with this error until TearDown clears it.
    PhotoAlbum::setFailure(full);
    ASSERT_TRUE(sharerWith("SharePhotoAlbum", ShareItem::image(image))->send());
    tvapp::test::pumpPending();
    EXPECT_EQ(outcomes.all, std::vector<std::string>{"failed"});
    EXPECT_EQ(outcomes.lastError, full);
    EXPECT_NE(boxText(), "Saved!");
    // Still one image: the refused save added nothing to the album.
    EXPECT_EQ(PhotoAlbum::savedImages().size(), 1u);
}

}  // namespace
}  // namespace sns::sharing::test
