// The settings and account screens as a person sees them, probed in their pictures: shadows
// around the panels, the grouped table's sections, the chooser filling the screen.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CGImage.h"
#include "platform/ui/UITextView.h"
#include "src/app/account/AuthViewController.h"
#include "src/app/account/FeedbackViewController.h"
#include "src/app/account/RegisterViewController.h"
#include "src/app/account/SettingRootViewController.h"
#include "src/common/ext/TableView.h"
#include "tests/src/app/account/AccountScreensFixture.h"

namespace {

using platform::ui::Automation;
using platform::ui::CGImage;
using platform::ui::CGPoint;
using platform::ui::CGRect;
using platform::ui::UIView;

constexpr double kScale = 2;

class AccountScreenPicturesTest : public app::account::test::AccountScreensFixture {
protected:
    std::shared_ptr<CGImage> picture() {
        tvapp::test::pumpPending();
        auto image = Automation::renderScreen(kScale);
        EXPECT_TRUE(image);
        return image;
    }
    // The view's frame on the screen, in points.
    static CGRect onScreen(const std::shared_ptr<UIView>& view) {
        return view->convertRectToView(view->bounds(), nullptr);
    }
    // The grey level (mean of the channels) of the pixel at a point of the screen.
    static int grey(const CGImage& image, CGPoint point) {
        const auto p = image.pixelAt(static_cast<int>(point.x * kScale), static_cast<int>(point.y * kScale));
        return (p.r + p.g + p.b) / 3;
    }
};

TEST_F(AccountScreenPicturesTest, ThePanelsCastShadowsThatFadeOutward) {
    // Right of each panel's edge, at mid height: darker than the screen's background next to
    // the edge, lighter step by step, the background a few points out.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<UIView>()> open;
    } cases[] = {
        {"registration panel", [this] { return present(app::account::RegisterViewController::create())->pannel(); }},
        {"feedback text view", [this] { return present(app::account::FeedbackViewController::create())->textView(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
        const std::shared_ptr<UIView> panel = c.open();
        auto image = picture();
        ASSERT_TRUE(image);
        const CGRect frame = onScreen(panel);
        const double y = frame.origin.y + frame.size.height / 2, edge = frame.origin.x + frame.size.width;
        const int background = grey(*image, {edge + 8, y});
        std::vector<int> outward;
        for (double dx = 0.25; dx < 4; dx += 0.5) outward.push_back(grey(*image, {edge + dx, y}));
        EXPECT_LT(outward.front(), background - 20) << "a shadow next to the edge";
        for (size_t i = 1; i < outward.size(); ++i)
            EXPECT_GE(outward[i], outward[i - 1]) << "fading outward, step " << i;
        EXPECT_NEAR(outward.back(), background, 3) << "gone past its radius";
    }
}

TEST_F(AccountScreenPicturesTest, TheSettingsTableHasInsetRoundedSectionsOnTheGroupedBackground) {
    auto screen = present(app::account::SettingRootViewController::create());
    auto image = picture();
    ASSERT_TRUE(image);
    auto table = screen->tableView();
    const CGRect row = table->convertRectToView(
        table->rectForRowAtIndexPath(platform::ui::NSIndexPath::indexPathForRow(0, 2)), nullptr);
    const int background = grey(*image, {row.origin.x / 2, row.origin.y + row.size.height / 2});
    EXPECT_LT(background, 240) << "the grouped background, not white, left of the section";
    EXPECT_EQ(grey(*image, {row.origin.x + 20, row.origin.y + row.size.height / 2}), 255) << "the white row";
    EXPECT_GT(row.origin.x, 5) << "inset from the table's sides";
    // Its section is one row: every corner is cut round, showing the background.
    const double in = 1;
    for (CGPoint corner :
         {CGPoint{row.origin.x + in, row.origin.y + in}, CGPoint{row.origin.x + row.size.width - in, row.origin.y + in},
          CGPoint{row.origin.x + in, row.origin.y + row.size.height - in},
          CGPoint{row.origin.x + row.size.width - in, row.origin.y + row.size.height - in}})
        EXPECT_NEAR(grey(*image, corner), background, 3) << corner.x << ", " << corner.y;
}

TEST_F(AccountScreenPicturesTest, TheChooserFillsTheScreenWhereTheStatusBarWas) {
    present(app::account::AuthViewController::create());
    auto image = picture();
    ASSERT_TRUE(image);
    const int chooser = grey(*image, {160, 300});
    for (CGPoint top : {CGPoint{5, 2}, CGPoint{160, 10}, CGPoint{315, 18}})
        EXPECT_EQ(grey(*image, top), chooser) << "at " << top.x << ", " << top.y;
}

}  // namespace
