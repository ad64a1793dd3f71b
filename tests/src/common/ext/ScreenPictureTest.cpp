/*
 * Tests two screen helpers: writeScreenAsSeen, which captures the screen with a fading message
 * drawn, and PicturesArrived, which reports the picture requests still loading. The first test
 * compares the bytes of a plain capture, an ordinary snapshot and a seen capture, then checks that
 * the message box was left as it was. The second puts a row on screen that makes a cached picture
 * request when it is laid out, and expects check() to find that request loading.
 */
#include "src/common/ext/ScreenPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/network/Url.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/CachedPictureRequest.h"
#include "src/common/http/HttpRequest.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace platform::ui;

// Reads the whole file as bytes; a missing file gives an empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScreenPictureTest, AFadingMessageIsDrawnAsSeenAndLeftAsItWas) {
    auto root = UIViewController::create();
    auto window = Automation::showRootViewController(root);
    root->view()->setBackgroundColor(UIColor::whiteColor());
    const std::string folder = tvapp::test::makeTempDir("pictures");

    // Captured before the message appears, this is the reference for both byte comparisons.
    ASSERT_TRUE(common::ext::writeScreenAsSeen(folder + "/plain.png"));
    common::ext::BIndicator::showMessageAndFadeOut(std::string("Not find appid:news"));
    auto box = common::ext::BIndicator::currentOverlay()->viewWithTag(common::ext::kIndicatorBoxTag);
    ASSERT_TRUE(box);
    const double alpha = box->alpha();
    const auto transform = box->transform();
    ASSERT_LT(alpha, 1) << "the fade's end values apply at once";

    ASSERT_TRUE(Automation::snapshotScreen(folder + "/faded.png"));
    ASSERT_TRUE(common::ext::writeScreenAsSeen(folder + "/seen.png"));
    // The ordinary snapshot draws the box at its faded alpha, so it matches the plain capture byte
    // for byte.
    EXPECT_EQ(fileBytes(folder + "/faded.png"), fileBytes(folder + "/plain.png")) << "the faded box draws nothing";
    EXPECT_NE(fileBytes(folder + "/seen.png"), fileBytes(folder + "/plain.png")) << "the message is drawn";
    // Writing the screen as seen leaves the box's alpha and transform scale as they were.
    EXPECT_EQ(box->alpha(), alpha);
    EXPECT_EQ(box->transform().a, transform.a);
    EXPECT_EQ(box->transform().d, transform.d);
    // Writing into a folder that does not exist returns false.
    EXPECT_FALSE(common::ext::writeScreenAsSeen(folder + "/no-such-folder/x.png"));
}

// A row that asks for its picture when it is laid out, as table rows do when layout brings them in.
class PictureAskedAtLayout : public UIView {
public:
    std::string address = "http://127.0.0.1:9/laid-out-row.png";
    std::shared_ptr<common::http::HttpRequest> request;
    void layoutSubviews() override {
        // The request is made once, on the first layout, and kept for as long as the row lives.
        if (!request) request = common::ext::makeCachedPictureRequest(platform::net::Url::parse(address));
    }
};

TEST(ScreenPictureTest, PicturesAreAwaitedForTheRowsLayoutBringsIn) {
    auto root = UIViewController::create();
    auto window = Automation::showRootViewController(root);
    auto row = UIView::make<PictureAskedAtLayout>(CGRectMake(0, 0, 100, 40));
    root->view()->addSubview(row);
    row->setNeedsLayout();

    // The request is never started, so it stays loading for as long as the row holds it.
    common::ext::PicturesArrived arrived;
    // The first check is expected to lay out and draw the screen, which creates the row's request,
    // so the address then shows in loading().
    EXPECT_FALSE(arrived.check());
    EXPECT_FALSE(arrived.check()) << "the row's picture was asked for only when the screen was drawn";
    ASSERT_TRUE(row->request);
    const auto& loading = arrived.loading();
    EXPECT_NE(std::find(loading.begin(), loading.end(), row->address), loading.end());
    row->removeFromSuperview();
}

}  // namespace
