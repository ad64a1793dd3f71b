/*
 * Drives a shown window through Automation the way a tester would. The tests show a root
 * controller, read back the presentation stack and the visible controller, tap by text, point or
 * alert button, and dump the view tree as text. Screens are also rendered as pictures at a scale
 * and checked pixel by pixel, and one snapshot is written as a PNG and published. NewsList
 * supplies a seven-row table inside a navigation controller and records each selected row index.
 */
#include "platform/ui/Automation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/ScreenTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace platform::ui;

namespace {

// A news list: a table of Chinese rows filling the screen.
class NewsList : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    // Seven row titles; the tests tap and search for some of them by exact text.
    std::vector<std::string> titles = {"央视新闻：今日天气晴朗", "体育频道直播节目单",     "地方新闻：地铁新线开通",
                                       "财经：股市收盘上涨",     "文化：春节联欢晚会彩排", "科技：新型电池研发成功",
                                       "娱乐：电影票房创新高"};
    std::vector<int> selected;

    // The 64-point row height is what the tap point in ReadsTheScreenBack is computed from. The
    // flexible mask lets the table take the 320×416 area under the bar that the test expects.
    void loadView() override {
        auto table = UITableView::create(CGRectMake(0, 0, 320, 460));
        table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // The controller serves as both data source and delegate.
        table->setDataSource(selfAs<Object>());
        table->setDelegate(selfAs<Object>());
        table->setRowHeight(64);
        setView(table);
    }
    int numberOfRowsInSection(UITableView&, int) override { return static_cast<int>(titles.size()); }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& t, const NSIndexPathRef& ip) override {
        // Cells are reused by identifier and created in subtitle style only when none is free, so
        // every field is set again on each call.
        auto cell = t.dequeueReusableCellWithIdentifier("News");
        if (!cell) cell = UITableViewCell::create(UITableViewCellStyleSubtitle, "News");
        cell->textLabel()->setText(titles[static_cast<size_t>(ip->row())]);
        cell->detailTextLabel()->setText("2013-01-2" + std::to_string(ip->row()) + " 来源：电视台");
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        return cell;
    }
    void didSelectRowAtIndexPath(UITableView&, const NSIndexPathRef& ip) override { selected.push_back(ip->row()); }
    std::string className() const override { return "NewsList"; }
};

class AutomationTest : public tvapp::test::ScreenTest {};

TEST_F(AutomationTest, ReadsTheScreenBack) {
    auto list = UIViewController::make<NewsList>();
    list->setTitle("新闻");
    auto nav = UINavigationController::makeWithRoot(list);
    auto window = Automation::showRootViewController(nav);
    EXPECT_EQ(Automation::presentationStack(), (std::vector<UIViewControllerRef>{nav}));
    EXPECT_EQ(Automation::visibleViewController(), list);
    // Below the 44-point bar: 460 − 44 = 416.
    EXPECT_EQ(list->view()->frame(), CGRectMake(0, 44, 320, 416));

    EXPECT_TRUE(Automation::tapText("体育频道直播节目单"));
    EXPECT_EQ(list->selected, (std::vector<int>{1}));
    // Text that no row shows finds nothing to tap, and the call returns false.
    EXPECT_FALSE(Automation::tapText("没有这一行"));
    // y = 20 for the status bar + 44 for the bar + 2 rows of 64 + 10 lands inside row 2, so
    // selected becomes {1, 2}.
    EXPECT_TRUE(Automation::tapPoint(CGPointMake(160, 20 + 44 + 64 * 2 + 10)));
    EXPECT_EQ(list->selected, (std::vector<int>{1, 2}));

    std::string dump = Automation::dumpScreen();
    EXPECT_NE(dump.find("UINavigationBar frame=(0 0; 320 44) title=\"新闻\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("text=\"地方新闻：地铁新线开通\""), std::string::npos);
}

// Screen pictures taken one after another, as the window takes them every frame: each shows the
// screen as it was drawn, and a picture still held never changes when later screens are drawn
// (ones nobody holds any more may lend their bitmaps to later screens).
TEST_F(AutomationTest, ScreenPicturesShowTheirOwnScreenAndHeldOnesNeverChange) {
    auto screen = UIViewController::create();
    auto window = Automation::showRootViewController(screen);  // held: the screen shows while it lives
    auto block = UIView::create(CGRectMake(0, 100, 320, 100));
    screen->view()->addSubview(block);
    const auto shade = [](const CGImageRef& picture) { return picture->pixelAt(160, 300); };  // (80, 150) at 2x
    const UIColorRef colours[] = {UIColor::redColor(), UIColor::greenColor(), UIColor::blueColor(),
                                  UIColor::yellowColor(), UIColor::whiteColor()};
    std::vector<CGImageRef> held;
    std::vector<RGBA8> seen;
    // Three rounds over five colours give fifteen pictures, and each render follows a colour
    // change.
    for (int round = 0; round < 3; ++round) {
        for (const UIColorRef& colour : colours) {
            block->setBackgroundColor(colour);
            CGImageRef picture = Automation::renderScreen(2);
            ASSERT_TRUE(picture);
            seen.push_back(shade(picture));
            // Every other picture is kept, the rest dropped at once.
            if (seen.size() % 2 == 1) held.push_back(picture);
        }
    }
    // Picture i was drawn with colour i mod 5, so it must match the first round's picture of that
    // colour. Even i is held at index i/2 and is sampled again after all later renders.
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i], seen[i % std::size(colours)]) << "each picture shows the colour it was drawn with";
        if (i % 2 == 0) EXPECT_EQ(shade(held[i / 2]), seen[i]) << "a held picture never changes";
    }
    // Makes sure the colours really differ, otherwise every equality above would hold trivially.
    EXPECT_NE(seen[0], seen[1]);
}

TEST_F(AutomationTest, SnapshotOfAListUnderAnAlert) {
    auto list = UIViewController::make<NewsList>();
    list->setTitle("新闻");
    auto nav = UINavigationController::makeWithRoot(list);
    // The tint gives the bar a blue that the pixel checks below look for through the dimming.
    nav->navigationBar()->setTintColor(UIColor::colorWithRed(0x1b / 255.0, 0xa1 / 255.0, 0xe2 / 255.0, 1));
    auto window = Automation::showRootViewController(nav);
    auto alert = UIAlertView::create("提示", "网络连接失败，请稍后再试。", nullptr, "取消", {"确定"});
    alert->show();
    // The alert view covers the whole 320×480 screen.
    EXPECT_NE(Automation::dumpScreen().find("UIAlertView frame=(0 0; 320 480) title=\"提示\""), std::string::npos);

    // Drawn in this process's own folder, then put in place for a person.
    const std::string path = tvapp::test::makeTempDir("snapshot") + "/screen.png";
    ASSERT_TRUE(Automation::snapshotScreen(path));
    EXPECT_TRUE(tvapp::test::publishSnapshot(path, "platform-ui", "automation-alert.png"));
    auto image = UIImage::imageWithContentsOfFile(path);
    ASSERT_TRUE(image);
    auto px = image->CGImage();
    // The screen is 320×480 points drawn at 2×, giving 640×960 pixels.
    ASSERT_EQ(px->width(), 640);
    ASSERT_EQ(px->height(), 960);
    // The status bar strip is black; the bar's blue shows through the dimming; the rows' white
    // is dimmed; the alert box is dark blue.
    auto at = [&](CGFloat x, CGFloat y) { return px->pixelAt(static_cast<int>(x * 2), static_cast<int>(y * 2)); };
    RGBA8 status = at(300, 10);
    EXPECT_LT(status.r + status.g + status.b, 90);
    RGBA8 bar = at(300, 40);
    EXPECT_GT(bar.b, bar.r + 30);
    RGBA8 row = at(300, 100);
    EXPECT_LT(row.r, 200);
    EXPECT_GT(row.r, 100);
    RGBA8 box = at(30, 240);
    EXPECT_GT(box.b, box.r);
    EXPECT_LT(box.r, 60);

    // Tapping a button dismisses the alert, leaving no visible alerts.
    EXPECT_TRUE(Automation::tapAlertButton("确定"));
    EXPECT_TRUE(Automation::visibleAlerts().empty());
}

}  // namespace
