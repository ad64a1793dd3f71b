// The large text form on a test sharer: the counter (limit less the image's cost less the text
// in UTF-16 units; red and Send off below zero; Send off for an empty text), the three account
// badges, the text view above the keyboard, and Cancel and Send reaching the sharer.
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextView.h"
#include "tests/src/sns/sharing/SharingFixture.h"
#include "tests/src/sns/sharing/TestSharer.h"

namespace {

using namespace sns::sharing;
using namespace sns::sharing::test;
using platform::ui::Automation;
using platform::ui::CGRect;
using platform::ui::CGRectMake;

constexpr const char* kService = "ShareTestService";

class ShareLargeTextFormTest : public SharingFixture {
protected:
    struct Setup {
        unsigned maxTextLength = 0;
        unsigned imageTextLength = 0;
        bool image = false;
        bool hasLink = false;
        std::string text;
    };
    // The form on the service's sharer, presented as a status sharer does.
    std::shared_ptr<ShareCustomFormControllerLargeTextField> show(const Setup& setup) {
        sharer = Sharer::create(kService);
        auto form = ShareCustomFormControllerLargeTextField::create(sharer);
        form->setMaxTextLength(setup.maxTextLength);
        form->setImageTextLength(setup.imageTextLength);
        if (setup.image) form->setImage(platform::ui::UIImage::imageNamed("news.png"));
        form->setHasLink(setup.hasLink);
        form->setText(setup.text);
        sharer->pushViewController(form, false);
        ShareCenter::currentHelper()->showViewController(sharer);
        return form;
    }
    static bool sendEnabled(ShareFormControllerLargeTextField& form) { return form.sendButton()->isEnabled(); }

    ScopedTestSharerClass service{kService};
    std::shared_ptr<Sharer> sharer;
};

TEST_F(ShareLargeTextFormTest, TheCounterSubtractsTheImageAndTheTextFromTheLimit) {
    const std::string hundred(100, 'a');
    const struct {
        const char* name;
        Setup setup;
        std::string typed;                   // typed after the form opened with setup.text (an
                                             // empty one: the counter as the form opens)
        std::optional<std::string> counter;  // nullopt: no counter
        bool red;
        bool send;
    } cases[] = {
        {"100 characters, an image of 20", {140, 20, true, false, hundred.substr(1)}, "a", "Image + 20", false, true},
        {"125 characters", {140, 20, true, false, std::string(124, 'a')}, "a", "Image  -5", true, false},
        {"nothing left", {30, 20, true, false, "012345678"}, "9", "Image  0", false, true},
        {"a link only", {0, 0, false, true, "ab"}, "c", "", false, true},
        {"nothing to count", {0, 0, false, false, "ab"}, "c", std::nullopt, false, true},
        {"UTF-16 units", {10, 0, false, false, "😀😀"}, "中", "5", false, true},
        {"the image's cost without an image", {10, 5, false, false, "ab"}, "c", "7", false, true},
        {"an empty text", {140, 0, false, false, ""}, "", "140", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
        ShareCenter::resetForTesting();
        auto form = show(c.setup);
        ASSERT_EQ(form->navigationItem()->rightBarButtonItem(), form->sendButton());
        if (!c.typed.empty()) ASSERT_TRUE(Automation::typeIntoFirstResponder(c.typed));
        EXPECT_EQ(form->textView()->text(), c.setup.text + c.typed);
        EXPECT_EQ(form->shouldShowCounter(), c.counter.has_value());
        ASSERT_EQ(form->counter() != nullptr, c.counter.has_value());
        if (c.counter) {
            EXPECT_EQ(form->counter()->text(), *c.counter);
            EXPECT_TRUE(form->counter()->textColor()->isEqual(
                *(c.red ? platform::ui::UIColor::redColor() : platform::ui::UIColor::blackColor())));
        }
        EXPECT_EQ(sendEnabled(*form), c.send);
    }

    // Deleting everything turns Send off whatever the counter says.
    home->dismissViewControllerAnimated(false);
    ShareCenter::resetForTesting();
    auto form = show({140, 0, false, false, "x"});
    ASSERT_TRUE(Automation::deleteBackwardInFirstResponder());
    EXPECT_EQ(form->counter()->text(), "140");
    EXPECT_FALSE(sendEnabled(*form));
}

TEST_F(ShareLargeTextFormTest, BadgesShowWhichServicesAreAuthorised) {
    ScopedTestSharerClass sina(kShareSinaWeiboClass);
    sina->needsLogin = false;                                // authorised
    ScopedTestSharerClass tencent(kShareTencentWeiboClass);  // registered, not logged in
    auto form = show({140, 20, true, false, "hello"});       // "ShareRenRen" is not registered
    const struct {
        const char* name;
        std::shared_ptr<platform::ui::UIImageView> badge;
        double alpha;
        double x;
    } cases[] = {
        {"Sina Weibo", form->sinaweiboImageview(), 1.0, 320 - 126},
        {"Tencent Weibo", form->qqImageview(), 0.2, 320 - 84},
        {"Renren", form->renreImageview(), 0.2, 320 - 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.badge);
        EXPECT_EQ(c.badge->alpha(), c.alpha);
        EXPECT_TRUE(c.badge->image());
        EXPECT_EQ(c.badge->frame(), CGRectMake(c.x, 10, 32, 32));
        EXPECT_EQ(c.badge->superview(), form->view());
    }
    EXPECT_EQ(form->title(), "Test Service");
    std::shared_ptr<platform::ui::UIImageView> preview;
    for (const auto& sub : form->view()->subviews())
        if (auto image = std::dynamic_pointer_cast<platform::ui::UIImageView>(sub);
            image && image->image() == form->image())
            preview = image;
    ASSERT_TRUE(preview) << "the attached image is shown";
    EXPECT_EQ(preview->frame(), CGRectMake(10, 10, 96, 96));
}

TEST_F(ShareLargeTextFormTest, TheTextViewEndsAboveTheKeyboard) {
    auto form = show({140, 0, false, false, "hello"});
    EXPECT_TRUE(form->textView()->isFirstResponder());
    EXPECT_TRUE(form->textView()->isEditable());
    // The form's view starts below the status bar and the navigation bar (64) and is 416 high;
    // the keyboard takes the bottom 216 of the screen.
    const CGRect view = form->view()->convertRectToView(form->view()->bounds(), nullptr);
    ASSERT_EQ(view, CGRectMake(0, 64, 320, 416));
    // Below the badges' row (10 + 32 + 5) and 4 above the counter.
    EXPECT_EQ(form->textView()->frame(), CGRectMake(5, 47, 310, 190 - 70));
    const CGRect textOnScreen = form->textView()->convertRectToView(form->textView()->bounds(), nullptr);
    EXPECT_LE(textOnScreen.origin.y + textOnScreen.size.height, 264);
    EXPECT_EQ(form->counter()->frame(), CGRectMake(5 + 310 - 150 - 15, 5 + 190 - 15 - 9, 150, 15));
}

// Turned, the keyboard's depth is its width, the screen's extent runs along the x axis, the view's
// top counts from the far edge upside down and in landscape left, and the status bar's 20 comes
// back only upright and in landscape right. The form's view stays at (0, 64, 320, 416) on the
// screen, whose coordinates never turn (with the status bar shown).
TEST_F(ShareLargeTextFormTest, TheTextViewFollowsTheKeyboardInEveryOrientation) {
    const struct {
        platform::ui::UIInterfaceOrientation orientation;
        bool statusBarHidden;
        double textHeight;
    } cases[] = {
        // 416 - 216 + (460 - (64 + 416)) + 20, less 10 for the insets.
        {platform::ui::UIInterfaceOrientationPortrait, false, 190},
        // The status bar hidden: the view moves up to (0, 44, 320, 436) and no 20 comes back:
        // 436 - 216 + (460 - (44 + 436)).
        {platform::ui::UIInterfaceOrientationPortrait, true, 190},
        // Top from the far edge: 480 - (64 + 416) = 0; 416 - 216 + (460 - 416), no 20.
        {platform::ui::UIInterfaceOrientationPortraitUpsideDown, false, 234},
        // Along x: top 0, 320 wide, the extent 320: 416 - 162 + 0 + 20.
        {platform::ui::UIInterfaceOrientationLandscapeRight, false, 264},
        // Top from the far edge, 320 - 320 = 0: 416 - 162 + 0, no 20.
        {platform::ui::UIInterfaceOrientationLandscapeLeft, false, 244},
    };
    auto app = platform::ui::UIApplication::sharedApplication();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << (c.statusBarHidden ? " hidden" : ""));
        ShareCenter::resetForTesting();
        app->setStatusBarOrientation(c.orientation);
        app->setStatusBarHidden(c.statusBarHidden);
        auto form = show({140, 0, false, false, "hello"});
        ASSERT_EQ(form->view()->convertRectToView(form->view()->bounds(), nullptr),
                  c.statusBarHidden ? CGRectMake(0, 44, 320, 436) : CGRectMake(0, 64, 320, 416));
        EXPECT_EQ(form->textView()->frame(), CGRectMake(5, 47, 310, c.textHeight - 70));
        EXPECT_EQ(form->counter()->frame(), CGRectMake(5 + 310 - 150 - 15, 5 + c.textHeight - 15 - 9, 150, 15));
        form->textView()->resignFirstResponder();
        ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(false);
    }
    app->setStatusBarOrientation(platform::ui::UIInterfaceOrientationPortrait);
    app->setStatusBarHidden(false);
}

// Every character shows: the text view keeps clear of the preview, the badges and the counter,
// beside the preview and below the badges, and without them it fills its area.
TEST_F(ShareLargeTextFormTest, NoViewCoversTheText) {
    const struct {
        const char* name;
        Setup setup;
        CGRect text;
    } cases[] = {
        {"a picture and the badges",
         {140, 25, true, false, "西湖边的公交线路, 连接火车东站、滨江"},
         CGRectMake(111, 47, 204, 120)},
        {"the badges", {140, 0, false, false, "西湖"}, CGRectMake(5, 47, 310, 120)},
        {"nothing counted", {0, 0, false, false, "西湖"}, CGRectMake(5, 5, 310, 190)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShareCenter::resetForTesting();
        auto form = show(c.setup);
        const auto text = form->textView();
        EXPECT_EQ(text->frame(), c.text);
        for (const auto& other : form->view()->subviews()) {
            if (other == text || other->isHidden() || other->alpha() == 0) continue;
            EXPECT_FALSE(CGRectIntersectsRect(text->frame(), other->frame()))
                << other->className() << " over the text at " << other->frame().origin.x << ","
                << other->frame().origin.y;
        }
        text->resignFirstResponder();
        ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(false);
    }
}

TEST_F(ShareLargeTextFormTest, CancelAndSendHideTheFormAndTellTheSharer) {
    std::vector<std::string> cancels;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kShareSendDidCancel, nullptr,
        [&](const platform::Notification& n) { cancels.push_back(n.object->className()); });
    const struct {
        const char* button;
        std::vector<std::string> calls;
        std::vector<std::string> cancels;
    } cases[] = {
        {"Cancel", {}, {kService}},
        {"Send", {"sendForm"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        service->calls.clear();
        cancels.clear();
        ShareCenter::resetForTesting();
        auto form = show({140, 0, false, false, "发一条"});
        ASSERT_TRUE(Automation::tapText(c.button));
        EXPECT_FALSE(home->presentedViewController()) << "hidden";
        EXPECT_EQ(service->calls, c.calls);
        EXPECT_EQ(cancels, c.cancels);
    }
    EXPECT_EQ(service->sentTexts, std::vector<std::string>{"发一条"});
}

}  // namespace
