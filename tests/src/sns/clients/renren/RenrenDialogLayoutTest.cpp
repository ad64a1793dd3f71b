// The Renren dialogs turning with the interface: the login dialog tells its page of landscape
// and turns, except while the keyboard is up; the publish-photo dialog turns and lays its
// content out in the wide arrangement, and shows each of its pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UIScreen.h"
#include "src/sns/clients/renren/RenrenPublishPhoto.h"
#include "tests/src/sns/clients/renren/RenrenFixture.h"

namespace sns::clients::renren::test {
namespace {

using namespace platform::ui;

// The angle a transform turns by, in [0, 2pi).
double renrenTurnOf(const CGAffineTransform& t) {
    // atan2(b, a) gives the rotation in (-pi, pi], so a turn to landscape left (a = 0, b = -1)
    // comes out as -pi/2 and is lifted by 2pi to 3pi/2. The -1e-9 margin keeps a rounding error
    // just below zero from wrapping to almost 2pi.
    const double angle = std::atan2(t.b, t.a);
    // Values in [-1e-9, 0], including -0.0, are clamped to 0 so an upright transform compares
    // equal to 0 and not to 2pi.
    return angle < -1e-9 ? angle + 2 * M_PI : std::max(angle, 0.0);
}

// Compares field by field with EXPECT_DOUBLE_EQ (a few ULPs of slack), so half-point origins such
// as 202.5 match, and a failure names the field that differs.
void renrenExpectRect(const CGRect& actual, const CGRect& expected) {
    EXPECT_DOUBLE_EQ(actual.origin.x, expected.origin.x);
    EXPECT_DOUBLE_EQ(actual.origin.y, expected.origin.y);
    EXPECT_DOUBLE_EQ(actual.size.width, expected.size.width);
    EXPECT_DOUBLE_EQ(actual.size.height, expected.size.height);
}

class RenrenDialogLayoutTest : public RenrenFixture {
protected:
    void SetUp() override {
        RenrenFixture::SetUp();
        // Every script any web view runs is appended to `scripts` in order, with an empty string
        // as its result. The handler captures `this`, so it must be removed before the fixture
        // goes away.
        UIWebView::setScriptHandler([this](UIWebView&, const std::string& script) {
            scripts.push_back(script);
            return std::string();
        });
    }
    void TearDown() override {
        // Cleared first so that no later web view pushes into this fixture's vector after it is
        // gone.
        UIWebView::setScriptHandler(nullptr);
        // The keyboard test sets the idiom per case; putting the phone back here keeps that out of
        // the next test.
        UIDevice::currentDevice()->setUserInterfaceIdiomForTesting(UIUserInterfaceIdiomPhone);
        RenrenFixture::TearDown();
    }
    // The interface turns: the status bar first, then the device's notice.
    static void turnTo(UIInterfaceOrientation orientation) {
        // The status bar takes the new orientation before the notice is posted, so whoever handles
        // the notice already finds it in place. pumpPending then runs the work the notice queued.
        UIApplication::sharedApplication()->setStatusBarOrientation(orientation);
        platform::NotificationCenter::defaultCenter().post(UIDeviceOrientationDidChangeNotification);
        tvapp::test::pumpPending();
    }
    // Posts a keyboard notice by name, such as will-show or will-hide, and runs what it queued.
    static void keyboard(const char* notice) {
        platform::NotificationCenter::defaultCenter().post(notice);
        tvapp::test::pumpPending();
    }

    // Scripts sent since the last clear. Each case clears it so it sees only its own.
    std::vector<std::string> scripts;
};

TEST_F(RenrenDialogLayoutTest, TheLoginDialogTellsThePageAndTurnsUnlessTheKeyboardIsUp) {
    constexpr const char* kLandscape = "document.body.setAttribute('orientation', 90);";
    constexpr const char* kUpright = "document.body.removeAttribute('orientation');";
    auto renren = Renren::newRenRen();
    renren->authorizationWithPermisson({"status_update"}, nullptr);
    ASSERT_TRUE(loadedLoginPage(*renren));
    auto dialog = renren->rrDialog();
    // The dialog starts in portrait, so the page load alone sends the upright script, and sends it
    // once.
    EXPECT_EQ(scripts, std::vector<std::string>{kUpright}) << "told once the page loaded";

    // The cases run in order, and each starts from the state the one before left. "the same again"
    // expects no script because the orientation did not change. The keyboard case expects the
    // dialog to stay upside down, with a turn of pi and an upright size, because a turn while the
    // keyboard is up is not followed.
    const struct {
        const char* name;
        bool keyboardUp;
        UIInterfaceOrientation to;
        std::vector<std::string> told;
        UIInterfaceOrientation handled;
        double turn;
        CGSize size;
    } cases[] = {
        {"landscape right",
         false,
         UIInterfaceOrientationLandscapeRight,
         {kLandscape},
         UIInterfaceOrientationLandscapeRight,
         M_PI / 2,
         {460, 320}},
        {"the same again",
         false,
         UIInterfaceOrientationLandscapeRight,
         {},
         UIInterfaceOrientationLandscapeRight,
         M_PI / 2,
         {460, 320}},
        {"landscape left",
         false,
         UIInterfaceOrientationLandscapeLeft,
         {kLandscape},
         UIInterfaceOrientationLandscapeLeft,
         M_PI * 1.5,
         {460, 320}},
        {"upside down",
         false,
         UIInterfaceOrientationPortraitUpsideDown,
         {kUpright},
         UIInterfaceOrientationPortraitUpsideDown,
         M_PI,
         {320, 460}},
        {"while the keyboard is up",
         true,
         UIInterfaceOrientationLandscapeRight,
         {},
         UIInterfaceOrientationPortraitUpsideDown,
         M_PI,
         {320, 460}},
        {"upright", false, UIInterfaceOrientationPortrait, {kUpright}, UIInterfaceOrientationPortrait, 0, {320, 460}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripts.clear();
        // The keyboard comes up before the turn, so the turn arrives while it is showing.
        if (c.keyboardUp) keyboard(UIKeyboardWillShowNotification);
        turnTo(c.to);
        // The wait lasts until the size matches, because the new layout may not be there yet right
        // after the notice. In landscape the 320 x 460 page swaps to 460 x 320.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return dialog->bounds().size == c.size; }))
            << dialog->bounds().size.width << " x " << dialog->bounds().size.height;
        EXPECT_EQ(scripts, c.told);
        EXPECT_EQ(dialog->orientation(), c.handled);
        EXPECT_NEAR(renrenTurnOf(dialog->transform()), c.turn, 1e-9);
        EXPECT_EQ(dialog->webView()->frame().size, c.size);
        // The keyboard is hidden only after the checks, so the next case turns normally.
        if (c.keyboardUp) keyboard(UIKeyboardWillHideNotification);
        // The flag must be clear in every case, including those where the keyboard never came up.
        EXPECT_FALSE(dialog->showingKeyboard());
    }

    // Gone, it follows nothing.
    dialog->cancel();
    // Waits until the cancelled dialog has left its superview; only then does a turn test that it
    // has stopped following.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !dialog->superview(); }));
    scripts.clear();
    turnTo(UIInterfaceOrientationLandscapeRight);
    // No script means the dismissed dialog no longer answers orientation notices.
    EXPECT_TRUE(scripts.empty());
}

TEST_F(RenrenDialogLayoutTest, TheKeyboardLaysTheWebViewOutAgainOnlyOnAPhoneInLandscape) {
    const struct {
        const char* name;
        UIUserInterfaceIdiom idiom;
        UIInterfaceOrientation orientation;
        bool enlarged;
    } cases[] = {
        {"phone, landscape", UIUserInterfaceIdiomPhone, UIInterfaceOrientationLandscapeLeft, true},
        {"phone, upright", UIUserInterfaceIdiomPhone, UIInterfaceOrientationPortrait, false},
        {"pad, landscape", UIUserInterfaceIdiomPad, UIInterfaceOrientationLandscapeLeft, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its idiom before the facade and dialog are made; TearDown restores the
        // phone idiom.
        UIDevice::currentDevice()->setUserInterfaceIdiomForTesting(c.idiom);
        auto renren = Renren::newRenRen();
        renren->authorizationWithPermisson({}, nullptr);
        ASSERT_TRUE(loadedLoginPage(*renren));
        auto dialog = renren->rrDialog();
        turnTo(c.orientation);
        // The frame is captured only once the dialog handles the new orientation; otherwise the
        // turn could still change it.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return dialog->orientation() == c.orientation; }));
        const CGRect page = dialog->webView()->frame();
        keyboard(UIKeyboardWillShowNotification);
        EXPECT_TRUE(dialog->showingKeyboard());
        // Only the phone in landscape marks the page as enlarged. In every case the frame stays as
        // it was, so the flag changes no frame here.
        EXPECT_EQ(dialog->webScaleEnlarge(), c.enlarged);
        EXPECT_EQ(dialog->webView()->frame(), page);
        keyboard(UIKeyboardWillHideNotification);
        EXPECT_FALSE(dialog->showingKeyboard());
        // Hiding the keyboard clears the flag in every case.
        EXPECT_FALSE(dialog->webScaleEnlarge());
        EXPECT_EQ(dialog->webView()->frame(), page);
        dialog->cancel();
        tvapp::test::pumpPending();
        // Back to portrait, so the next case's fresh dialog does not start turned by this one.
        UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    }
}

TEST_F(RenrenDialogLayoutTest, ThePublishPhotoDialogTurnsAndWidensItsContentInLandscape) {
    // The model uses the shared facade and a photo loaded from the resources by name.
    auto model = RenrenPublishPhotoDialogModel::modelWithRenren(Renren::sharedRenren());
    model->photo = UIImage::imageNamed("news.png");
    auto view = RenrenDialogView::dialogViewWithModel(model);
    view->show(false);
    // The dialog's content view, whose parts are measured below.
    auto internal = model->internal();
    ASSERT_TRUE(internal);

    // Per orientation: the dialog's bounds, the content's size, the caption and photo frames, and
    // the origins of the two buttons.
    struct Arrangement {
        CGSize dialog, content;
        CGRect caption, photo;
        CGPoint upload, cancel;
    };
    // Upright: the 280 x 395 content sits in the 300 x 440 dialog. The photo frame ends at 202.5 +
    // 130 = 332.5, above the buttons at y = 355. Inset by 4, it gives the image view {14, 206.5,
    // 252, 122}.
    const Arrangement upright{{300, 440}, {280, 395}, {{10, 70}, {260, 120}}, {{10, 202.5}, {260, 130}},
                              {140, 355}, {210, 355}};
    // Wide: the caption reaches x = 70 + 355 = 425 and the photo reaches y = 87.5 + 100 = 187.5.
    // Both fit the 440 x 235 content, and the buttons sit on y = 200.
    const Arrangement wide{{460, 280}, {440, 235}, {{70, 25}, {355, 55}}, {{70, 87.5}, {200, 100}},
                           {290, 200}, {360, 200}};
    const struct {
        const char* name;
        UIInterfaceOrientation orientation;
        double turn;
        // Refers to `upright` or `wide`, which outlive the case array.
        const Arrangement& a;
    } cases[] = {
        {"landscape right", UIInterfaceOrientationLandscapeRight, M_PI / 2, wide},
        {"upright", UIInterfaceOrientationPortrait, 0, upright},
        {"landscape left", UIInterfaceOrientationLandscapeLeft, M_PI * 1.5, wide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        turnTo(c.orientation);
        // Waits for the bounds to take the arrangement's size, 460 x 280 in both landscapes,
        // before anything is measured.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return view->bounds().size == c.a.dialog; }));
        EXPECT_NEAR(renrenTurnOf(view->transform()), c.turn, 1e-9);
        // After each turn, the dialog's center is the middle of the application frame.
        const CGRect screen = UIScreen::mainScreen()->applicationFrame();
        EXPECT_DOUBLE_EQ(view->center().x, CGRectGetMidX(screen));
        EXPECT_DOUBLE_EQ(view->center().y, CGRectGetMidY(screen));
        EXPECT_EQ(internal->bounds().size, c.a.content);
        renrenExpectRect(internal->captionFrame()->frame(), c.a.caption);
        // The caption's text view sits 2 points inside its frame on every side; the photo's image
        // view sits 4 points inside its frame.
        renrenExpectRect(internal->captionTextView()->frame(), CGRectInset(c.a.caption, 2, 2));
        renrenExpectRect(internal->photoFrame()->frame(), c.a.photo);
        renrenExpectRect(internal->photoImageView()->frame(), CGRectInset(c.a.photo, 4, 4));
        EXPECT_EQ(internal->uploadButton()->frame().origin, c.a.upload);
        EXPECT_EQ(internal->cancelButton()->frame().origin, c.a.cancel);
        // Everything stays inside the content.
        for (const auto& part : internal->subviews()) {
            const CGRect f = part->frame();
            // Only the right and bottom edges are checked against the content's size, with 1e-9 of
            // slack for rounding.
            EXPECT_LE(f.origin.x + f.size.width, c.a.content.width + 1e-9) << part->className();
            EXPECT_LE(f.origin.y + f.size.height, c.a.content.height + 1e-9) << part->className();
        }
    }
    view->dismiss(false);
}

// The pictures the views below `view` show, by resource name: image views' images and
// buttons' images and backgrounds.
void renrenCollectPictures(const UIView& view, std::map<std::string, std::vector<UIImageRef>>& pictures) {
    // Null images are skipped. Each image is filed under its name, so a picture shown twice lands
    // twice in the same list.
    const auto keep = [&](const UIImageRef& image) {
        if (image) pictures[image->name()].push_back(image);
    };
    if (const auto* imageView = dynamic_cast<const UIImageView*>(&view)) keep(imageView->image());
    // The two checks are independent, so a view matching both casts contributes from both. Buttons
    // give only their normal-state image and background.
    if (const auto* button = dynamic_cast<const UIButton*>(&view)) {
        keep(button->imageForState(UIControlStateNormal));
        keep(button->backgroundImageForState(UIControlStateNormal));
    }
    // Depth first through every descendant. The starting view is included.
    for (const auto& subview : view.subviews()) renrenCollectPictures(*subview, pictures);
}

// Each of the six pictures the publish-photo dialog draws is found among the resources under
// its name, decodes, and is shown by the dialog's views.
TEST_F(RenrenDialogLayoutTest, ThePublishPhotoDialogShowsEachOfItsPictures) {
    auto model = RenrenPublishPhotoDialogModel::modelWithRenren(Renren::sharedRenren());
    model->photo = UIImage::imageNamed("news.png");
    auto view = RenrenDialogView::dialogViewWithModel(model);
    view->show(false);
    std::map<std::string, std::vector<UIImageRef>> pictures;
    // Collects from the whole dialog, after show has built its views.
    renrenCollectPictures(*view, pictures);
    const struct {
        const char* name;
        size_t uses;
    } expected[] = {
        {"renren-logo-top-bar.png", 1}, {"bottom-bar.png", 1},  {"small-button-normal.png", 2},
        {"head-frame.png", 1},          {"input-frame.png", 1}, {"photo-frame.png", 1},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const auto shown = pictures.find(e.name);
        // ASSERT stops this picture's checks only, so the next names are still looked for.
        ASSERT_NE(shown, pictures.end()) << "not shown: missing among the resources, or asked for by another name";
        EXPECT_EQ(shown->second.size(), e.uses);
        for (const UIImageRef& picture : shown->second) {
            // A width and height above zero show that the image decoded and is more than an empty
            // object.
            EXPECT_GT(picture->size().width, 0);
            EXPECT_GT(picture->size().height, 0);
        }
    }
    view->dismiss(false);
}

}  // namespace
}  // namespace sns::clients::renren::test
