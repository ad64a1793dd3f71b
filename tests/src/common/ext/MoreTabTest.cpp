// The "more" tab: rows of further entries with icons served over loopback, taps opening them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITabBarItem.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/TabBarMoreViewController.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/UIImageAdditions.h"
#include "src/common/ext/XUINavigationController.h"
#include "tests/src/common/ext/ExtSnapshots.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace platform::ui;
using namespace common::ext;
using tvapp::test::HttpTestServer;
using tvapp::test::pumpUntil;
using tvapp::test::TestResponse;

// Builds a loopback response whose body is a 24 by 24 PNG filled with one colour, so a test can
// later tell the icons apart by reading a single pixel.
TestResponse png(const UIColorRef& color) {
    TestResponse r;
    r.body = UIImagePNGRepresentation(imageWithColor(color, CGSizeMake(24, 24)));
    r.header("Content-Type", "image/png");
    return r;
}

// The predicate is never true, so this always pumps the run loop for the full 0.3 s and lets any
// late load arrive before the checks that follow.
void settle() {
    pumpUntil([] { return false; }, 0.3);
}

// Entry screens are told apart only by pointer identity when checking which one was pushed, so an
// empty subclass is enough.
class EntryScreen : public UIViewController {
public:
    std::string className() const override { return "EntryScreen"; }
};

class MoreTabTest : public ::testing::Test {
protected:
    // The items list may be null. The screen is wrapped in a navigation controller so that a
    // tapped entry has somewhere to be pushed, and is then shown as the window's root.
    void show(std::shared_ptr<TabBarMoreViewController::Items> items) {
        more = TabBarMoreViewController::create();
        more->setTitle("更多");
        more->setItems(std::move(items));
        nav = XUINavigationController::create(more);
        window = Automation::showRootViewController(nav);
    }
    std::shared_ptr<UITableViewCell> cellAt(int row) {
        return more->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
    }
    // gtest builds a new fixture for each test, so every test gets its own app root, loopback
    // server, screen and window.
    tvapp::test::TempAppRoot root;
    HttpTestServer server;
    std::shared_ptr<TabBarMoreViewController> more;
    std::shared_ptr<XUINavigationController> nav;
    std::shared_ptr<UIWindow> window;
};

TEST_F(MoreTabTest, TheTabItemIsTheMoreSystemItem) {
    auto screen = TabBarMoreViewController::create();
    const auto item = screen->tabBarItem();
    EXPECT_EQ(item->systemItem(), UITabBarSystemItemMore);
    EXPECT_EQ(item->tag(), kMoreTabTag);
    EXPECT_EQ(item->title(), "more");
}

// A null list gives a grouped table with zero rows that fills the whole screen.
TEST_F(MoreTabTest, WithoutItemsTheListIsEmpty) {
    show(nullptr);
    ASSERT_TRUE(more->tableView());
    EXPECT_EQ(more->tableView()->style(), UITableViewStyleGrouped);
    EXPECT_EQ(more->tableView()->frame(), more->frame());
    EXPECT_EQ(more->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(more->tableView()->visibleCells().empty());
}

TEST_F(MoreTabTest, EntriesShowTheirIconsAndTitlesAndATapOpensThem) {
    server.route("/weather.png", png(UIColor::redColor()));
    server.route("/report.png", png(UIColor::blueColor()));
    auto weather = UIViewController::make<EntryScreen>();
    auto report = UIViewController::make<EntryScreen>();
    // The third entry has no screen and an icon that is not http, so it must show neither an icon
    // nor a request.
    auto items = std::make_shared<TabBarMoreViewController::Items>(TabBarMoreViewController::Items{
        TabBarMoreItem::create(weather, "天气", server.url("/weather.png")),
        TabBarMoreItem::create(report, "爆料", server.url("/report.png")),
        TabBarMoreItem::create(nullptr, "下载", "ftp://127.0.0.1/ftp.png"),
    });
    show(items);
    ASSERT_EQ(more->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_DOUBLE_EQ(more->tableView()->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)).size.height, 48);
    // pumpUntil reports whether the predicate became true before its timeout, so a false result
    // means the two http icons never arrived.
    ASSERT_TRUE(pumpUntil([&] { return cellAt(0)->imageView()->image() && cellAt(1)->imageView()->image(); }))
        << "the icons never came";
    // Waiting further makes the checks on row 2 and on the request count meaningful, since a stray
    // load would have had time to land.
    settle();
    // Red in row 0 and blue in row 1 show that each icon went to the row of its own URL.
    EXPECT_EQ(cellAt(0)->imageView()->image()->CGImage()->pixelAt(2, 2), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(cellAt(1)->imageView()->image()->CGImage()->pixelAt(2, 2), (RGBA8{0, 0, 255, 255}));
    EXPECT_FALSE(cellAt(2)->imageView()->image()) << "an ftp icon was shown";
    EXPECT_EQ(cellAt(0)->textLabel()->text(), "天气");
    EXPECT_EQ(cellAt(2)->textLabel()->text(), "下载");
    // Two requests means only the two http routes were asked for.
    EXPECT_EQ(server.requestCount(), 2u) << "an icon that is not http was asked for";
    EXPECT_FALSE(more->tableView()->imgCache()) << "the screen keeps the icons, not the table";

    // Every display asks again, and the download cache answers.
    more->tableView()->reloadData();
    // Right after the reload the icon is cleared at once, before the cached copy is set again.
    EXPECT_FALSE(cellAt(0)->imageView()->image()) << "a reused cell kept the old icon";
    ASSERT_TRUE(pumpUntil([&] { return cellAt(0)->imageView()->image() != nullptr; }));
    EXPECT_EQ(server.requestCount(), 2u) << "a cached icon was loaded again";

    EXPECT_TRUE(Automation::snapshotScreen(tvapp::test::extSnapshotPath("more-tab")));

    // Row 1 pushes its entry's screen. The pop is not animated, so the "more" screen is on top
    // again before row 2 is tapped.
    ASSERT_TRUE(Automation::tapRow(more->tableView(), 1));
    EXPECT_EQ(nav->topViewController(), report) << "the entry's screen was not opened";
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(Automation::tapRow(more->tableView(), 2));
    EXPECT_EQ(nav->topViewController(), more) << "an entry without a screen opened something";
}

}  // namespace
