// The photo view: the preview, the full-screen picture with its fit, spinner and bar over a
// loopback server or a local file, closing, taps taken over by callers, and saving.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/BPhotoScrollView.h"
#include "src/common/ext/UIImageAdditions.h"
#include "tests/src/common/ext/ExtSnapshots.h"
#include "tests/src/common/ext/PictureResponses.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace platform::ui;
using namespace common::ext;
using tvapp::test::colourOf;
using tvapp::test::HttpTestServer;
using tvapp::test::pngOf;
using tvapp::test::pngResponse;
using tvapp::test::pumpUntil;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// Fully opaque pure red and blue, the values colourOf reads back from pictures made with redColor
// and blueColor.
const RGBA8 kRed{255, 0, 0, 255};
const RGBA8 kBlue{0, 0, 255, 255};

// Pumps the run loop for 0.3 seconds with a predicate that never holds, so replies and layout
// still queued get their chance before the next check.
void settle() {
    pumpUntil([] { return false; }, 0.3);
}

// The text of the first label inside the view, or "".
std::string labelText(const UIView& view) {
    // Depth first: a label returns its own text even when it is empty, but an empty result from a
    // child is passed over so that a later sibling's text can still be found.
    if (auto* label = dynamic_cast<const UILabel*>(&view)) return label->text();
    for (const UIViewRef& subview : view.subviews()) {
        std::string text = labelText(*subview);
        if (!text.empty()) return text;
    }
    return {};
}

// Looks only at direct subviews, in order, so a button nested deeper is not found; nullptr when
// there is none.
std::shared_ptr<UIButton> firstButton(const UIView& view) {
    for (const UIViewRef& subview : view.subviews()) {
        if (auto button = std::dynamic_pointer_cast<UIButton>(subview)) return button;
    }
    return nullptr;
}

// Counts the target-action calls it receives, so a test can tell how many times a tap reached the
// caller.
class Caller : public platform::Object {
public:
    void tapped(platform::Object*) { ++taps; }
    int taps = 0;
};

class PhotoViewTest : public ::testing::Test {
protected:
    // Each test starts with an empty photo album, a fresh root controller on screen and a preview
    // control framed at (10, 100, 100, 75) in the root view.
    void SetUp() override {
        platform::ui::PhotoAlbum::clearForTesting();
        root = UIViewController::create();
        window = Automation::showRootViewController(root);
        photo = BPhotoScrollView::create(CGRectMake(10, 100, 100, 75));
        root->view()->addSubview(photo);
    }
    // Clears any album failure a test injected so that it does not carry into the next test.
    void TearDown() override { platform::ui::PhotoAlbum::setFailure(nullptr); }
    // A route whose answer waits until the flag is set.
    void routeSlow(const std::string& path, const UIColorRef& color, std::atomic<bool>& release,
                   std::atomic<int>& answered) {
        // The closure holds the flags by reference, so they must outlive every reply; they are
        // atomics because the handler reads them while the test thread sets them.
        server.route(path, [&release, &answered, color](const TestRequest&) {
            // Polls every 10 ms for at most 1000 rounds, about 10 seconds, then answers anyway, so
            // a test that never sets the flag cannot hold the server forever.
            for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ++answered;
            // Every slow reply is a 40 x 20 picture of the given colour.
            return pngResponse(pngOf(color, CGSizeMake(40, 20)));
        });
    }
    std::string localPicture(const UIColorRef& color, CGSize size) {
        const std::string path = tvapp::test::makeTempDir("photo") + "/big.png";
        // A failed write is recorded as a test failure, but the path is still returned, so the
        // caller then works with a missing file.
        EXPECT_TRUE(
            platform::FileUtil::writeFileAtomically(path, UIImagePNGRepresentation(imageWithColor(color, size))));
        return path;
    }
    // The bar counts as shown only while a full-screen container exists and the bottom view is its
    // direct child.
    bool barShown() const { return photo->container() && photo->bottomView()->superview() == photo->container(); }
    // Opening full screen adds its backdrop as one more window subview, so this count shows
    // whether a backdrop was added.
    size_t windowLayers() const { return window->subviews().size(); }

    tvapp::test::TempAppRoot appRoot;
    HttpTestServer server;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<BPhotoScrollView> photo;
};

TEST_F(PhotoViewTest, PicturesAreFittedInsideTheWindowAndNeverEnlarged) {
    // With nullptr there is no picture to load, so the 320 x 480 backdrop opens and
    // relayoutImageView can then be driven directly.
    photo->viewFullScreen(nullptr);
    ASSERT_TRUE(photo->container());
    EXPECT_EQ(photo->container()->frame(), CGRectMake(0, 0, 320, 480));
    struct Case {
        CGSize picture;
        CGRect shown;
    };
    // Pictures fit into 300 x 460, the window less 10 points on each side, by the smaller ratio
    // and are centred: 2000 x 1000 scales by 0.15 to 300 x 150 at y (480 − 150) / 2 = 165; 600 x
    // 2000 scales by 0.23 to 138 x 460 at x (320 − 138) / 2 = 91; 100 x 50 already fits, so it
    // keeps its size at (110, 215).
    const Case cases[] = {
        {CGSizeMake(2000, 1000), CGRectMake(10, 165, 300, 150)},
        {CGSizeMake(100, 50), CGRectMake(110, 215, 100, 50)},
        {CGSizeMake(600, 2000), CGRectMake(91, 10, 138, 460)},
        {CGSizeMake(300, 460), CGRectMake(10, 10, 300, 460)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width) + " x " + std::to_string(c.picture.height));
        photo->relayoutImageView(*photo->fullScreenImgView(), imageWithColor(UIColor::grayColor(), c.picture));
        EXPECT_EQ(photo->fullScreenImgView()->frame(), c.shown);
    }
    // The backdrop is black at 0.96 alpha.
    EXPECT_TRUE(sameColor(photo->container()->backgroundColor(), UIColor::colorWithWhite(0, 0.96)));
}

TEST_F(PhotoViewTest, ThePlaceholderThenThePreviewThenTheFullPicture) {
    // The two passes decide which reply arrives first; each pass uses its own paths, because
    // routes added to the shared server in the first pass remain.
    for (const bool previewFirst : {true, false}) {
        SCOPED_TRACE(previewFirst ? "preview arrives first" : "full picture arrives first");
        std::atomic<bool> releaseSmall{false}, releaseBig{false};
        std::atomic<int> answered{0};
        const std::string tag = previewFirst ? "a" : "b";
        routeSlow("/small-" + tag + ".png", UIColor::redColor(), releaseSmall, answered);
        routeSlow("/big-" + tag + ".png", UIColor::blueColor(), releaseBig, answered);
        // A fresh control each pass, so no picture from the previous pass is held.
        photo = BPhotoScrollView::create(CGRectMake(10, 100, 100, 75));
        root->view()->addSubview(photo);
        photo->setSmallPic(server.url("/small-" + tag + ".png"));
        photo->setBigPic(server.url("/big-" + tag + ".png"));
        photo->setTitle("江边夜景");
        // With no targets added, a tap on the preview opens full screen.
        ASSERT_TRUE(Automation::tapView(photo));
        ASSERT_TRUE(photo->container()) << "a tap did not open full screen";
        // Until a reply arrives, the full-screen view shows the image named thumbnail, sits first
        // in the container, and the spinner runs.
        EXPECT_EQ(photo->fullScreenImgView()->image(), UIImage::imageNamed("thumbnail"));
        EXPECT_EQ(photo->fullScreenImgView()->object(), photo->container()->subviews().front());
        EXPECT_TRUE(photo->indicator()->isAnimating());
        EXPECT_FALSE(barShown());

        std::atomic<bool>& first = previewFirst ? releaseSmall : releaseBig;
        std::atomic<bool>& second = previewFirst ? releaseBig : releaseSmall;
        // Releases only the first reply; answered counts replies from both routes, so 1 means
        // exactly that one was served.
        first = true;
        ASSERT_TRUE(pumpUntil([&] { return answered == 1; }, 15));
        // settle lets the served picture reach the views after the server has answered.
        settle();
        EXPECT_EQ(colourOf(photo->fullScreenImgView()->image()), previewFirst ? kRed : kBlue);
        // The spinner waits only for the full picture: after the preview alone it keeps running,
        // after the full picture it stops.
        EXPECT_EQ(photo->indicator()->isAnimating(), previewFirst);
        second = true;
        ASSERT_TRUE(pumpUntil([&] { return answered == 2; }, 15));
        settle();
        // Once both have arrived the full-screen view shows blue whatever the order, so a late
        // preview never replaces the full picture; the preview goes to the small imgView instead.
        EXPECT_EQ(colourOf(photo->fullScreenImgView()->image()), kBlue) << "the preview replaced the full picture";
        EXPECT_EQ(colourOf(photo->imgView()->image()), kRed);
        EXPECT_FALSE(photo->indicator()->isAnimating());
        EXPECT_TRUE(barShown());
        EXPECT_EQ(labelText(*photo->bottomView()), "江边夜景");
        // The bar is the bottom 40 points of the 480-point window, and the caption is expected to
        // sit inside it, between the left edge and the save button.
        EXPECT_EQ(photo->bottomView()->frame(), CGRectMake(0, 440, 320, 40));
        const auto caption = std::dynamic_pointer_cast<UILabel>(photo->bottomView()->subviews().front());
        ASSERT_TRUE(caption);
        EXPECT_GT(caption->frame().origin.x, 0) << "the caption clear of the screen's edge";
        EXPECT_LE(CGRectGetMaxX(caption->frame()), firstButton(*photo->bottomView())->frame().origin.x)
            << "and of the save button";
        // A 40 x 20 picture is smaller than 300 x 460, so it keeps its size and is centred: (320 −
        // 40) / 2 = 140 and (480 − 20) / 2 = 230.
        EXPECT_EQ(photo->fullScreenImgView()->frame(), CGRectMake(140, 230, 40, 20)) << "not centred at its own size";
        // Closes full screen before the next pass builds a new control.
        photo->reset();
    }
}

TEST_F(PhotoViewTest, AFailedFullPictureStopsTheSpinnerAndAddsNoBar) {
    server.route("/missing.png", TestResponse::text("gone", 404));
    // closedPort gives a loopback port with nothing listening, so this address fails without any
    // HTTP reply, unlike the 404.
    const std::string refused = "http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/big.png";
    for (const std::string& address : {server.url("/missing.png"), refused}) {
        SCOPED_TRACE(address);
        photo->setBigPic(address);
        photo->viewFullScreen(nullptr);
        // For a network address the spinner runs as soon as full screen opens.
        ASSERT_TRUE(photo->indicator()->isAnimating());
        ASSERT_TRUE(pumpUntil([&] { return !photo->indicator()->isAnimating(); }, 10)) << "the spinner never stopped";
        EXPECT_FALSE(barShown());
        // After a failure the placeholder stays and no bar is added.
        EXPECT_EQ(photo->fullScreenImgView()->image(), UIImage::imageNamed("thumbnail"));
        photo->reset();
    }
}

TEST_F(PhotoViewTest, ALocalFullPictureIsFittedAndZooms) {
    photo->setTitle("本地图片");
    photo->setBigPic(localPicture(UIColor::blueColor(), CGSizeMake(2000, 1000)));
    photo->viewFullScreen(nullptr);
    // A local file is shown at once, so no spinner runs, and the fitted frame and the bar are
    // there without pumping.
    EXPECT_FALSE(photo->indicator()->isAnimating()) << "a spinner for a file";
    // Same fit as the 2000 x 1000 case above: a scale of 0.15 gives 300 x 150, centred at (10,
    // 165).
    EXPECT_EQ(photo->fullScreenImgView()->frame(), CGRectMake(10, 165, 300, 150));
    EXPECT_TRUE(barShown());
    EXPECT_TRUE(Automation::snapshotScreen(tvapp::test::extSnapshotPath("photo-full-screen")));
    // The full-screen scroll view is the container's first subview.
    const auto scroll = std::dynamic_pointer_cast<UIScrollView>(photo->container()->subviews().front());
    ASSERT_TRUE(scroll);
    // Zooming by 2 doubles the 300 x 150 content to 600 x 300; a further pinch by 5 is expected to
    // stop at a zoom scale of 3.0.
    ASSERT_TRUE(Automation::pinch(scroll, 2.0));
    EXPECT_EQ(scroll->contentSize(), CGSizeMake(600, 300));
    ASSERT_TRUE(Automation::pinch(scroll, 5.0));
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3.0);
}

TEST_F(PhotoViewTest, ClosingTakesThePictureBackAndAutoRemoveRemovesTheControl) {
    // One pass keeps the control; the other sets auto remove and drops the caller's reference.
    for (const bool autoRemove : {false, true}) {
        SCOPED_TRACE(autoRemove ? "auto remove" : "stays");
        auto control = BPhotoScrollView::create(CGRectMake(10, 100, 100, 75));
        root->view()->addSubview(control);
        control->setAutoRemove(autoRemove);
        control->setBigPic(localPicture(UIColor::redColor(), CGSizeMake(50, 50)));
        const std::weak_ptr<BPhotoScrollView> weak = control;
        control->viewFullScreen(nullptr);
        const auto backdrop = control->container();
        ASSERT_TRUE(backdrop);
        // The weak pointer staying alive after the caller's reference is dropped shows that the
        // open full-screen view holds the control.
        if (autoRemove) control.reset();  // the caller hands the control over
        ASSERT_FALSE(weak.expired());
        // (5, 5) lies on the backdrop, outside the 50 x 50 picture centred at (135, 215), and a
        // tap there is expected to close full screen.
        ASSERT_TRUE(Automation::tapPoint(CGPointMake(5, 5)));
        ASSERT_TRUE(pumpUntil([&] { return !backdrop->superview(); }, 5)) << "the backdrop stayed";
        if (autoRemove) {
            // With auto remove, closing releases the last reference, so the control is freed.
            EXPECT_TRUE(weak.expired()) << "the control outlived its closing";
        } else {
            // Without auto remove, the control stays in the root view with its full-screen views
            // dropped.
            EXPECT_EQ(control->superview(), root->view());
            EXPECT_FALSE(control->container());
            EXPECT_FALSE(control->fullScreenImgView());
        }
    }
}

TEST_F(PhotoViewTest, TapsOpenOnlyWhenAllowedAndNeverTwice) {
    // With full screen turned off, a tap neither opens a container nor adds a window layer.
    photo->setCanShowFullScreen(false);
    const size_t layers = windowLayers();
    ASSERT_TRUE(Automation::tapView(photo));
    EXPECT_FALSE(photo->container());
    EXPECT_EQ(windowLayers(), layers);

    photo->setCanShowFullScreen(true);
    photo->viewFullScreen(nullptr);
    // A second call while full screen is open must not stack another backdrop.
    photo->viewFullScreen(nullptr);
    EXPECT_EQ(windowLayers(), layers + 1) << "a second backdrop was added";
    photo->reset();

    auto caller = std::make_shared<Caller>();
    // The same target and action are added twice; the test expects one call per tap, and expects a
    // tap that reaches a caller to no longer open full screen.
    photo->addTarget(TargetAction(caller, &Caller::tapped), UIControlEventTouchUpInside);
    photo->addTarget(TargetAction(caller, &Caller::tapped), UIControlEventTouchUpInside);
    ASSERT_TRUE(Automation::tapView(photo));
    EXPECT_EQ(caller->taps, 1);
    EXPECT_FALSE(photo->container()) << "the caller's tap still opened full screen";
}

TEST_F(PhotoViewTest, SavingReportsWhatTheAlbumSaid) {
    struct Case {
        const char* name;
        platform::ErrorRef failure;
        const char* message;
        size_t saved;
    };
    // Each case sets what the album will answer: with no failure, one image is saved and the
    // success text shows; with an error, its description shows and nothing is saved.
    const Case cases[] = {
        {"saved", nullptr, "Save image success!", 1},
        {"album full", platform::Error::make("ALAssetsLibraryErrorDomain", -3305, "The album is full."),
         "The album is full.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the album for each case keeps savedImages counting only this case's save.
        platform::ui::PhotoAlbum::clearForTesting();
        platform::ui::PhotoAlbum::setFailure(c.failure);
        photo->setBigPic(localPicture(UIColor::redColor(), CGSizeMake(60, 40)));
        photo->viewFullScreen(nullptr);
        // The overlay on screen before the tap; a different one appearing is how the message is
        // detected.
        const auto before = BIndicator::currentOverlay();
        const auto save = firstButton(*photo->bottomView());
        ASSERT_TRUE(save);
        // The save button is the bar's first direct button and shows the image named download.
        EXPECT_EQ(save->currentImage(), UIImage::imageNamed("download"));
        ASSERT_TRUE(Automation::tapView(save));
        // The message comes only after the album answers, not during the tap.
        EXPECT_EQ(BIndicator::currentOverlay(), before) << "a message before the album answered";
        ASSERT_TRUE(pumpUntil([&] { return BIndicator::currentOverlay() != before; }, 5)) << "no message came";
        EXPECT_EQ(labelText(*BIndicator::currentOverlay()), c.message);
        EXPECT_EQ(platform::ui::PhotoAlbum::savedImages().size(), c.saved);
        // Takes the message off screen so it does not linger into the next case, which waits for a
        // new overlay.
        BIndicator::currentOverlay()->removeFromSuperview();
        photo->reset();
    }
}

}  // namespace
