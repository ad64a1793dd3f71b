#include "src/common/ext/ScreenPicture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/ui/Automation.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/BIndicator.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace platform::ui;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScreenPictureTest, AFadingMessageIsDrawnAsSeenAndLeftAsItWas) {
    auto root = UIViewController::create();
    auto window = Automation::showRootViewController(root);
    root->view()->setBackgroundColor(UIColor::whiteColor());
    const std::string folder = tvapp::test::makeTempDir("pictures");

    ASSERT_TRUE(common::ext::writeScreenAsSeen(folder + "/plain.png"));
    common::ext::BIndicator::showMessageAndFadeOut(std::string("Not find appid:news"));
    auto box = common::ext::BIndicator::currentOverlay()->viewWithTag(common::ext::kIndicatorBoxTag);
    ASSERT_TRUE(box);
    const double alpha = box->alpha();
    const auto transform = box->transform();
    ASSERT_LT(alpha, 1) << "the fade's end values apply at once";

    ASSERT_TRUE(Automation::snapshotScreen(folder + "/faded.png"));
    ASSERT_TRUE(common::ext::writeScreenAsSeen(folder + "/seen.png"));
    EXPECT_EQ(fileBytes(folder + "/faded.png"), fileBytes(folder + "/plain.png")) << "the faded box draws nothing";
    EXPECT_NE(fileBytes(folder + "/seen.png"), fileBytes(folder + "/plain.png")) << "the message is drawn";
    EXPECT_EQ(box->alpha(), alpha);
    EXPECT_EQ(box->transform().a, transform.a);
    EXPECT_EQ(box->transform().d, transform.d);
    EXPECT_FALSE(common::ext::writeScreenAsSeen(folder + "/no-such-folder/x.png"));
}

}  // namespace
