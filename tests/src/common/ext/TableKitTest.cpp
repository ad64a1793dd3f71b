// The list table: pull-down refresh, the load-more row, row pictures over a loopback server
// (delivery only to the item that asked), the cell backgrounds and section headers, and the
// list screen base.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/network/TlsIdentity.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/RecordingContext.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/AppBaseTableViewController.h"
#include "src/common/ext/BTableDragView.h"
#include "src/common/ext/BTableLoadMoreView.h"
#include "src/common/ext/TableCell.h"
#include "src/common/ext/TableCellContentView.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/TableViewCell.h"
#include "src/common/ext/TableViewCellBackground.h"
#include "src/common/ext/TableViewSection.h"
#include "src/common/ext/UIImageAdditions.h"
#include "src/common/ext/XUINavigationController.h"
#include "tests/src/common/ext/ExtSnapshots.h"
#include "tests/src/common/ext/PictureResponses.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TlsTestCerts.h"
#include "tests/support/VirtualClock.h"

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

// Opaque red and blue, as colourOf reads them back from the served pictures.
const RGBA8 kRed{255, 0, 0, 255};
const RGBA8 kBlue{0, 0, 255, 255};

// Loads the file and reads its colour one pixel in from the top-left corner.
RGBA8 colourOfFile(const std::string& path) { return colourOf(UIImage::imageWithContentsOfFile(path)); }

// Gives anything wrongly still under way its chance to arrive.
void settle() {
    pumpUntil([] { return false; }, 0.3);
}

// The aspect ratio is a 32-bit float, as the cells keep it.
void expectNear(const CGRect& actual, const CGRect& expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-4);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-4);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-4);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-4);
}

// Index paths default to section 0.
NSIndexPathRef at(int row, int section = 0) { return NSIndexPath::indexPathForRow(row, section); }

// A cell with a picture view, as list screens' nibs make them.
std::shared_ptr<TableCell> pictureCell() {
    // The "picture" identifier matches the one cellForRowAtIndexPath dequeues, so these cells are
    // reused for picture rows.
    auto cell = TableCell::create(UITableViewCellStyleDefault, "picture");
    auto image = UIImageView::create(CGRectMake(4, 4, 36, 36));
    cell->contentView()->addSubview(image);
    // The cell shows its picture and title through the views handed over here.
    cell->setImgView(image);
    auto title = UILabel::create(CGRectMake(48, 12, 260, 20));
    cell->contentView()->addSubview(title);
    cell->setTitleLabel(title);
    return cell;
}

// One row to show: picture is the address to load, or nullopt when the row has none.
struct Row {
    std::string title;
    std::optional<std::string> picture;
    bool pathCell = false;  // a TableViewCell (takes the file path) instead of a TableCell
};

// A list screen as the modules write them: rows in sections, a load-more row while the table
// has more, and what the table asked of it.
class ListScreen : public AppBaseTableViewController {
public:
    // One table section per entry in sections.
    int numberOfSectionsInTableView(UITableView&) override { return static_cast<int>(sections.size()); }
    int numberOfRowsInSection(UITableView&, int section) override {
        const int rows = static_cast<int>(sections[section].size());
        // The last section gets one extra row for the load-more cell while the table has more; for
        // example, 20 items with hasMore give 21 rows, and row 20 is the load-more row.
        return rows + (isLastSection(section) && tableView()->hasMore() ? 1 : 0);
    }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, const NSIndexPathRef& ip) override {
        // Any row past the section's items is the load-more row.
        if (ip->row() >= static_cast<int>(sections[ip->section()].size())) return tableView()->moreCell();
        const Row& row = sections[ip->section()][ip->row()];
        std::shared_ptr<UITableViewCell> cell;
        if (row.pathCell) {
            // Only TableViewCell cells are made with the "path" identifier here, which is what
            // lets the static cast below hold.
            cell = table.dequeueReusableCellWithIdentifier("path");
            if (!cell) cell = TableViewCell::create(UITableViewCellStyleDefault, "path");
            // A reused cell's old picture is cleared first, so it does not show the previous row's
            // picture while this row's loads.
            std::static_pointer_cast<TableViewCell>(cell)->setImgLocalPath(std::nullopt);
            cell->textLabel()->setText(row.title);
        } else {
            auto pictured = std::dynamic_pointer_cast<TableCell>(table.dequeueReusableCellWithIdentifier("picture"));
            if (!pictured) pictured = pictureCell();
            pictured->setImg(nullptr);
            pictured->setTitle(row.title);
            cell = pictured;
        }
        // Every data row asks the table to load its picture, passing nullopt when it has none; the
        // table decides whether to start a load.
        tableView()->loadImg(row.picture, ip);
        return cell;
    }
    std::shared_ptr<UIView> viewForHeaderInSection(UITableView&, int section) override {
        // Headers appear only when a test turns them on: 24 points tall, titled "Section n", with
        // the item count on the right.
        if (!sectionHeaders) return nullptr;
        auto header = TableViewSection::create(CGRectMake(0, 0, 320, 24));
        header->setTitle("Section " + std::to_string(section + 1));
        header->setRightTitle(std::to_string(sections[section].size()) + " items");
        return header;
    }
    CGFloat heightForHeaderInSection(UITableView&, int) override { return sectionHeaders ? 24 : 0; }

    // These overrides count what the table asked for, so tests can check how many refreshes and
    // next pages were requested.
    void update() override { ++updates; }
    void loadMore() override { ++loadMores; }
    // When this returns true, the table hands downloaded pictures to cacheImageForIndexPath; kept
    // records each path and index path given.
    bool handlesCacheImage() const override { return takesPictures; }
    void cacheImageForIndexPath(const std::string& path, const NSIndexPathRef& ip) override {
        kept.emplace_back(path, ip);
    }

    bool isLastSection(int section) const { return section + 1 == static_cast<int>(sections.size()); }
    // Null when the row has no cell on screen or when its cell is of the other kind.
    std::shared_ptr<TableCell> pictureCellAt(int row, int section = 0) {
        return std::dynamic_pointer_cast<TableCell>(tableView()->cellForRowAtIndexPath(at(row, section)));
    }
    std::shared_ptr<TableViewCell> pathCellAt(int row, int section = 0) {
        return std::dynamic_pointer_cast<TableViewCell>(tableView()->cellForRowAtIndexPath(at(row, section)));
    }

    std::vector<std::vector<Row>> sections;
    bool sectionHeaders = false;
    bool takesPictures = false;
    int updates = 0;
    int loadMores = 0;
    std::vector<std::pair<std::string, NSIndexPathRef>> kept;
};

// Rows "Item 1" to "Item n", with no pictures and all shown as TableCell rows.
std::vector<Row> numberedRows(int count) {
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) rows.push_back({"Item " + std::to_string(i + 1), std::nullopt, false});
    return rows;
}

class TableKitTest : public ::testing::Test {
protected:
    // Removes the CA certificate that the https test trusts, so the trust does not carry into
    // other tests.
    void TearDown() override { platform::net::TlsTrust::removeAllAddedCertificates(); }
    // The screen in a navigation controller in a 320 x 480 window: a 320 x 416 table.
    void show(std::vector<std::vector<Row>> sections, bool pullDown = true) {
        // Makes a fresh screen and window on each call, so each looped case starts from a new
        // table with its counters at zero.
        screen = UIViewController::make<ListScreen>();
        screen->sections = std::move(sections);
        window = Automation::showRootViewController(XUINavigationController::create(screen));
        table = screen->tableView();
        ASSERT_TRUE(table);
        table->supportPullDown(pullDown);
        table->reloadData();
    }
    // A route whose answer waits until `release` is set.
    void routeSlow(const std::string& path, const UIColorRef& color) {
        // The flags are atomic members because the handler reads release while the test thread
        // sets it.
        server.route(path, [this, color](const TestRequest&) {
            // Waits at most about 10 seconds (1000 × 10 ms), so a test that never releases cannot
            // hold the server forever.
            for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Set just before the reply is returned; tests then settle so that the reply can reach
            // the table.
            slowAnswered = true;
            return pngResponse(pngOf(color));
        });
    }
    tvapp::test::TempAppRoot root;
    HttpTestServer server;
    std::atomic<bool> release{false};
    std::atomic<bool> slowAnswered{false};
    std::shared_ptr<ListScreen> screen;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<TableView> table;
};

// ---- pull down ----

TEST_F(TableKitTest, OnlyAReleaseBeyondTheHeaderHeightRefreshes) {
    struct Case {
        const char* name;
        double releaseAt;
        int state;
        double inset;
        int updates;
    };
    // Releasing at −65 keeps state 1 and refreshes nothing; only −66, one point past, starts
    // loading (state 4), insets the top by 60 and calls update once.
    const Case cases[] = {
        {"a short pull", -30, 1, 0, 0},
        {"exactly the header height", -65, 1, 0, 0},
        {"one point beyond it", -66, 4, 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // show() gives each case a new table, so updates counts only that case's release.
        show({numberedRows(20)});
        ASSERT_TRUE(Automation::dragScrollView(table, CGPointMake(0, c.releaseAt)));
        EXPECT_EQ(table->pullDownView()->state(), c.state);
        EXPECT_DOUBLE_EQ(table->contentInset().top, c.inset);
        EXPECT_EQ(screen->updates, c.updates);
    }
    // After the last case the offset stays at −60, matching the 60-point inset, so the header
    // remains in view.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, -60) << "the header stays shown while refreshing";
}

TEST_F(TableKitTest, PullingShowsTheStatesAndTheirTexts) {
    show({numberedRows(20)});
    const auto header = table->pullDownView();
    // beginDragging, dragTo and endDragging step through one drag position by position, so each
    // state can be checked between moves.
    ASSERT_TRUE(table->beginDragging());
    ASSERT_TRUE(table->dragTo(CGPointMake(0, -20)));
    EXPECT_EQ(header->state(), 1);
    EXPECT_EQ(header->stateLabel()->text(), "Drop for update");
    // At −80 the pull is past the threshold: state 2, and the arrow flips.
    ASSERT_TRUE(table->dragTo(CGPointMake(0, -80)));
    EXPECT_EQ(header->state(), 2);
    EXPECT_EQ(header->stateLabel()->text(), "Release for update");
    EXPECT_TRUE(header->isFlipped());
    // Going back to −40 returns to state 1 and turns the arrow back.
    ASSERT_TRUE(table->dragTo(CGPointMake(0, -40)));
    EXPECT_EQ(header->state(), 1);
    EXPECT_FALSE(header->isFlipped()) << "pulling back turns the arrow back";
    ASSERT_TRUE(table->dragTo(CGPointMake(0, -90)));
    // Releasing at −90 starts loading: the spinner runs and the arrow is hidden.
    ASSERT_TRUE(table->endDragging());
    EXPECT_EQ(header->state(), 4);
    EXPECT_EQ(header->stateLabel()->text(), "Loading...");
    EXPECT_TRUE(header->indicatorView()->isAnimating());
    EXPECT_TRUE(header->arrowImg()->isHidden());
}

TEST_F(TableKitTest, UpdateFinishedShowsTheTimeClosesTheHeaderAndStopsLoadingMore) {
    // The fixed clock sets the time that updateFinished writes into the header.
    tvapp::test::VirtualClock clock(1700000000.0);  // 2023-11-14 22:13:20 UTC
    show({numberedRows(20)});
    // startUpdate calls update at once and scrolls the header into view at −60, as a pulled
    // release does.
    table->startUpdate();
    EXPECT_EQ(screen->updates, 1);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, -60) << "a refresh started by code shows its header";
    table->loadMoreView()->start();

    // Finishing moves the header to state 5, stamps the time, resets the state text, stops the
    // spinner, shows the arrow, removes the inset and stops a running load-more.
    table->updateFinished();
    const auto header = table->pullDownView();
    EXPECT_EQ(header->state(), 5);
    EXPECT_EQ(header->updatedLabel()->text(), "最后更新:11-14 22:13:20");
    EXPECT_EQ(header->stateLabel()->text(), "Drop for update");
    EXPECT_FALSE(header->indicatorView()->isAnimating());
    EXPECT_FALSE(header->arrowImg()->isHidden());
    EXPECT_DOUBLE_EQ(table->contentInset().top, 0);
    EXPECT_FALSE(table->loadMoreView()->isLoading());

    // Ninety seconds later the header is already in state 5; setting it again and finishing again
    // both leave the old stamp, so the test expects the time to be written only when the header
    // enters state 5.
    clock.advance(90);
    header->setState(5);
    EXPECT_EQ(header->updatedLabel()->text(), "最后更新:11-14 22:13:20") << "the same state changed the header";
    table->updateFinished();
    EXPECT_EQ(header->updatedLabel()->text(), "最后更新:11-14 22:13:20");
    // State 6 replaces the time with the failure text.
    header->setState(6);
    EXPECT_EQ(header->updatedLabel()->text(), "Update Fail!");
}

TEST_F(TableKitTest, WithoutAHeaderUpdatesDoNothingButFinishingStillResets) {
    show({numberedRows(20)}, false);
    // Without a header, neither startUpdate nor a long pull calls update.
    table->startUpdate();
    EXPECT_EQ(screen->updates, 0);
    ASSERT_TRUE(Automation::dragScrollView(table, CGPointMake(0, -100)));
    EXPECT_EQ(screen->updates, 0);
    // An inset set by hand and a running load-more are still cleared when the update finishes.
    table->setContentInset(UIEdgeInsets{30, 0, 0, 0});
    table->loadMoreView()->start();
    table->updateFinished();
    EXPECT_DOUBLE_EQ(table->contentInset().top, 0);
    EXPECT_FALSE(table->loadMoreView()->isLoading());
    table->supportPullDown(true);
    const auto header = table->pullDownView();
    ASSERT_TRUE(header);
    // The header is as tall as the 416-point table and ends 2 points above the content: y = −2 −
    // 416 = −418.
    EXPECT_EQ(header->frame(), CGRectMake(0, -2 - 416, 320, 416));
    // Turning pull-down off drops the header and takes it out of the table.
    table->supportPullDown(false);
    EXPECT_FALSE(table->pullDownView());
    EXPECT_FALSE(header->superview());
}

// ---- load more ----

TEST_F(TableKitTest, LoadMoreStartsOnceWhileThereIsMore) {
    show({numberedRows(20)});
    // Captures log lines so that the load-more start message can be checked.
    platform::LogCapture log;
    // 30 points past the bottom; with hasMore false there is no load-more row, so nothing is asked
    // for.
    const CGPoint pastTheEnd = CGPointMake(0, table->maximumContentOffset().y + 30);
    ASSERT_TRUE(Automation::dragScrollView(table, pastTheEnd));
    EXPECT_EQ(screen->loadMores, 0) << "no page was promised";

    // reloadData after setHasMore adds the load-more row to the row count.
    table->setHasMore(true);
    table->reloadData();
    ASSERT_TRUE(Automation::dragScrollView(table, CGPointMake(0, table->maximumContentOffset().y + 30)));
    EXPECT_EQ(screen->loadMores, 1);
    EXPECT_TRUE(table->loadMoreView()->isLoading());
    EXPECT_EQ(table->loadMoreView()->label()->text(), "正在加载更多条目");
    EXPECT_TRUE(log.contains("startLoadMore start"));
    // A further drag while loading does not ask for another page.
    ASSERT_TRUE(Automation::dragScrollView(table, CGPointMake(0, table->maximumContentOffset().y + 40)));
    EXPECT_EQ(screen->loadMores, 1) << "a second page was asked for while loading";

    // Finishing the update also ends the load, which restores the idle label.
    table->updateFinished();
    EXPECT_EQ(table->loadMoreView()->label()->text(), "加载更多条目");
    // Rows 0 to 19 are items, so row 20 is the load-more cell, and it holds the load-more view.
    const auto moreCell = table->cellForRowAtIndexPath(at(20));
    ASSERT_TRUE(moreCell) << "the load-more row is not shown";
    EXPECT_EQ(moreCell->reuseIdentifier(), kMoreCellIdentifier);
    EXPECT_TRUE(table->loadMoreView()->isDescendantOfView(moreCell.get()));
    // Scrolls to the bottom so the load-more row is on screen for the tap.
    table->setContentOffset(table->maximumContentOffset());
    ASSERT_TRUE(Automation::tapView(table->loadMoreView()));
    EXPECT_EQ(screen->loadMores, 2) << "a tap on the row asks for the next page";
}

// ---- row pictures ----

TEST_F(TableKitTest, VisibleRowsGetTheirPictureInTheFormTheirCellTakes) {
    server.route("/red.png", pngResponse(pngOf(UIColor::redColor())));
    server.route("/blue.png", pngResponse(pngOf(UIColor::blueColor())));
    // One row of each cell kind: the TableCell receives an image, and the TableViewCell receives a
    // local file path.
    show({{{"picture", server.url("/red.png"), false}, {"path", server.url("/blue.png"), true}}});
    ASSERT_TRUE(pumpUntil([&] {
        return screen->pictureCellAt(0)->imgView()->image() && screen->pathCellAt(1)->imgLocalPath();
    })) << "the pictures never came";
    EXPECT_EQ(colourOf(screen->pictureCellAt(0)->imgView()->image()), kRed);
    EXPECT_EQ(colourOfFile(*screen->pathCellAt(1)->imgLocalPath()), kBlue);
    // The table caches the downloaded file by address, so the red entry is a file holding the red
    // picture, while a lookup by index path finds nothing.
    ASSERT_TRUE(table->imageCacheForUrl(server.url("/red.png")));
    EXPECT_EQ(colourOfFile(*table->imageCacheForUrl(server.url("/red.png"))), kRed);
    EXPECT_TRUE(table->imageCacheForUrl(server.url("/blue.png")));
    EXPECT_FALSE(table->imageCacheForIndexPath(at(0))) << "the table keeps pictures by address";
    // Loads run on the table's queue, at most four at a time.
    EXPECT_EQ(table->queue()->maxConcurrentOperationCount(), 4);
}

TEST_F(TableKitTest, ADelegateThatKeepsPicturesGetsThemInsteadOfTheTable) {
    server.route("/red.png", pngResponse(pngOf(UIColor::redColor())));
    screen = UIViewController::make<ListScreen>();
    // Set before the screen is shown, so even the first load goes to the delegate.
    screen->takesPictures = true;
    screen->sections = {{{"picture", server.url("/red.png"), false}}};
    window = Automation::showRootViewController(XUINavigationController::create(screen));
    ASSERT_TRUE(pumpUntil([&] { return !screen->kept.empty(); })) << "the delegate was never given the picture";
    // settle gives a duplicate delivery the chance to show up before the count is checked.
    settle();
    ASSERT_EQ(screen->kept.size(), 1u);
    EXPECT_TRUE(sameIndexPath(screen->kept[0].second, at(0)));
    EXPECT_EQ(colourOfFile(screen->kept[0].first), kRed);
    // imgCache stays null: the table stores nothing while the delegate takes pictures.
    EXPECT_FALSE(screen->tableView()->imgCache()) << "the table stored the picture as well";
}

TEST_F(TableKitTest, ARowScrolledAwayGetsNothingAndIsAnsweredFromTheCacheWhenShownAgain) {
    routeSlow("/slow.png", UIColor::redColor());
    std::vector<Row> rows = numberedRows(30);
    // Only row 0 has a picture, served slowly so the row can leave the screen before the reply.
    rows[0].picture = server.url("/slow.png");
    show({rows});
    ASSERT_TRUE(server.waitForRequests(1, 10)) << "the picture was never asked for";
    // Scrolled far enough that row 0 has no cell on screen when the reply comes.
    table->setContentOffset(CGPointMake(0, 600));
    ASSERT_FALSE(table->cellForRowAtIndexPath(at(0)));
    release = true;
    ASSERT_TRUE(pumpUntil([&] { return slowAnswered.load(); }, 15));
    settle();
    // A reply for a row that is no longer shown is dropped, and nothing goes into the table's
    // cache.
    EXPECT_FALSE(table->imgCache()) << "a picture was stored for a row that was not shown";

    // Scrolling back makes the table build the row again and call loadImg; the picture is expected
    // to arrive with no second request reaching the server.
    table->setContentOffset(CGPointMake(0, 0));
    ASSERT_TRUE(pumpUntil([&] { return screen->pictureCellAt(0)->imgView()->image() != nullptr; }))
        << "the row was not answered when shown again";
    EXPECT_EQ(colourOf(screen->pictureCellAt(0)->imgView()->image()), kRed);
    EXPECT_EQ(server.requestCount(), 1u) << "the cached picture was loaded again";
}

TEST_F(TableKitTest, ALateReplyAfterAReloadReachesNeitherTheNewItemNorTheDelegate) {
    routeSlow("/old.png", UIColor::redColor());
    server.route("/new.png", pngResponse(pngOf(UIColor::blueColor())));
    // One pass has the table keeping pictures and one has the delegate keeping them; the flags and
    // the server log are reset for each pass.
    for (const bool takesPictures : {false, true}) {
        SCOPED_TRACE(takesPictures ? "the delegate keeps pictures" : "the table keeps pictures");
        release = false;
        slowAnswered = false;
        server.clearLog();
        // std::to_string of the bool gives 0 or 1, so each pass uses its own addresses and nothing
        // cached in one pass answers the other.
        const std::string old = server.url("/old.png?" + std::to_string(takesPictures));
        const std::string fresh = server.url("/new.png?" + std::to_string(takesPictures));
        show({{{"old item", old, false}}});
        // Set after show(), while the old load is already in flight.
        screen->takesPictures = takesPictures;
        ASSERT_TRUE(server.waitForRequests(1, 10));
        // The item is replaced before the slow reply returns; the new picture is served at once
        // and must show first.
        screen->sections = {{{"new item", fresh, false}}};
        table->reloadData();
        ASSERT_TRUE(pumpUntil([&] { return screen->pictureCellAt(0)->imgView()->image() != nullptr; }));
        // The kept count before the old reply, so any delivery of that reply to the delegate would
        // show as growth.
        const size_t keptBefore = screen->kept.size();
        release = true;
        ASSERT_TRUE(pumpUntil([&] { return slowAnswered.load(); }, 15));
        settle();
        // The old reply reaches neither the new item's cell, nor the delegate, nor the table's
        // cache.
        EXPECT_EQ(colourOf(screen->pictureCellAt(0)->imgView()->image()), kBlue) << "the old picture landed";
        EXPECT_EQ(screen->kept.size(), keptBefore);
        EXPECT_FALSE(table->imageCacheForUrl(old));
    }
}

TEST_F(TableKitTest, AFailedLoadStoresNothingAndTheNextDisplayAsksAgain) {
    server.route("/missing.png", TestResponse::text("no such picture", 404));
    // A loopback port that nothing listens on, so the connection is refused.
    const std::string refused = "http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/x.png";
    struct Case {
        const char* name;
        std::string address;
    };
    const Case cases[] = {{"404", server.url("/missing.png")}, {"refused", refused}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::LogCapture log;
        server.clearLog();
        show({{{"broken", c.address, true}}});
        // Waits for the table's error log line, because a failure leaves nothing on the cell to
        // wait for.
        ASSERT_TRUE(pumpUntil([&] { return log.contains("[TableView] loadImg error:"); }))
            << "the failure was not logged";
        settle();
        EXPECT_FALSE(screen->pathCellAt(0)->imgLocalPath()) << "the cell was given a path";
        EXPECT_FALSE(table->imgCache()) << "a failed picture was stored";
        // A refused connection never reaches the server, so the request counts apply only to the
        // 404 case.
        if (c.address == refused) continue;
        EXPECT_EQ(server.requestCount(), 1u);
        // Because the failure stored nothing, the next reloadData asks the server again, which
        // makes two requests.
        table->reloadData();
        ASSERT_TRUE(server.waitForRequests(2, 10)) << "the next display did not ask again";
    }
}

TEST_F(TableKitTest, OnlyHttpAddressesLoadAndTheSameRowIsNotLoadedTwiceAtOnce) {
    HttpTestServer::Options tls;
    // A TLS server whose certificate the test CA signs; the CA is trusted here and removed again
    // in TearDown.
    tls.tls = HttpTestServer::Tls::CaSigned;
    HttpTestServer secure(tls);
    ASSERT_TRUE(platform::net::TlsTrust::addTrustedCertificatePem(tvapp::test::TlsTestCerts::shared().ca.certPem));
    secure.route("/secure.png", pngResponse(pngOf(UIColor::blueColor())));
    show({{{"secure", secure.url("/secure.png"), false}}});
    ASSERT_TRUE(pumpUntil([&] { return screen->pictureCellAt(0)->imgView()->image() != nullptr; }))
        << "https did not load";
    EXPECT_EQ(colourOf(screen->pictureCellAt(0)->imgView()->image()), kBlue);

    // The plain server now answers any request, so a load started for an ignored address would
    // show up.
    server.setHandler([](const TestRequest&) { return pngResponse(pngOf(UIColor::redColor())); });
    const std::optional<std::string> ignored[] = {std::string("/tmp/local.png"), std::string("ftp://127.0.0.1/x.png"),
                                                  std::string(""), std::nullopt};
    auto plain = TableView::create(CGRectMake(0, 0, 320, 400));
    // A file path, an ftp address, an empty string and no address: none of them starts a load, so
    // the table never makes its queue.
    for (const auto& address : ignored) plain->loadImg(address, at(0));
    EXPECT_FALSE(plain->queue()) << "an address that is not http(s) started a load";

    routeSlow("/slow.png", UIColor::redColor());
    // The same address for the same row twice in a row, while the first load is still waiting,
    // yields one request.
    plain->loadImg(server.url("/slow.png"), at(3));
    plain->loadImg(server.url("/slow.png"), at(3));
    ASSERT_TRUE(server.waitForRequests(1, 10));
    release = true;
    ASSERT_TRUE(pumpUntil([&] { return slowAnswered.load(); }, 15));
    settle();
    EXPECT_EQ(server.requestCount(), 1u) << "the same row and address was loaded twice";
}

// ---- cells, backgrounds, sections ----

TEST_F(TableKitTest, CellBackgroundsDrawTheirHairlines) {
    struct Case {
        const char* name;
        int style;
        std::vector<std::string> lines;
    };
    // For a 44-point background, the top lines are at 0.5 and 1 and the bottom lines at 43 and
    // 43.5; each pair is two half-point strokes, the first with red 0.8 and the second with red
    // 1.0.
    const Case cases[] = {
        {"bottom (the default)", TableSeparatorLinesBottom, {"stroke M0,43 L320,43", "stroke M0,43.5 L320,43.5"}},
        {"top", TableSeparatorLinesTop, {"stroke M0,0.5 L320,0.5", "stroke M0,1 L320,1"}},
        {"both",
         TableSeparatorLinesTop | TableSeparatorLinesBottom,
         {"stroke M0,0.5 L320,0.5", "stroke M0,1 L320,1", "stroke M0,43 L320,43", "stroke M0,43.5 L320,43.5"}},
        {"none", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto background = TableViewCellBackground::create(CGRectMake(0, 0, 320, 44));
        // Bottom is the default, so that case leaves the style unset.
        if (c.style != TableSeparatorLinesBottom) background->setSeparatorLineStyle(c.style);
        const auto recording = RecordingContext::recordDrawRect(*background);
        const std::vector<DrawOp> strokes = recording->ops(DrawOp::Stroke);
        ASSERT_EQ(strokes.size(), c.lines.size()) << recording->log();
        for (size_t i = 0; i < strokes.size(); ++i) {
            const std::string line = strokes[i].describe();
            // rfind at position 0 checks that the description starts with the expected move and
            // line.
            EXPECT_EQ(line.rfind(c.lines[i], 0), 0u) << line;
            EXPECT_FALSE(strokes[i].antialias);
            EXPECT_DOUBLE_EQ(strokes[i].lineWidth, 0.5);
            EXPECT_DOUBLE_EQ(strokes[i].color.r, i % 2 == 0 ? 0.8 : 1.0) << "top colour above the bottom colour";
        }
    }
    auto cell = TableViewCell::create(UITableViewCellStyleDefault, "c");
    // A TableViewCell comes with a background and a selected background of this kind, the selected
    // one in white 0.8.
    ASSERT_TRUE(std::dynamic_pointer_cast<TableViewCellBackground>(cell->backgroundView()));
    auto selected = std::dynamic_pointer_cast<TableViewCellBackground>(cell->selectedBackgroundView());
    ASSERT_TRUE(selected);
    EXPECT_TRUE(sameColor(selected->backgroundColor(), UIColor::colorWithWhite(0.8, 1)));
    const int before = cell->backgroundView()->displayRequestCount();
    // A new frame asks the background to redraw, so its lines follow the new height.
    cell->backgroundView()->setFrame(CGRectMake(0, 0, 320, 60));
    EXPECT_GT(cell->backgroundView()->displayRequestCount(), before) << "a new frame did not redraw";
}

TEST_F(TableKitTest, ContentViewDrawsTheCellsPictureAtTheLeft) {
    auto cell = TableViewCell::create(UITableViewCellStyleDefault, "drawn");
    auto content = TableCellContentView::create(CGRectMake(0, 0, 300, 60), cell);
    cell->setCellContentView(content);
    content->setStyle(TableCellContentStyleImageLeft);
    // With the image-left style, the aspect ratio is 1.1.
    EXPECT_FLOAT_EQ(content->aspectRatio(), 1.1f);
    const std::string path = tvapp::test::makeTempDir("row") + "/red.png";
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(
        path, UIImagePNGRepresentation(imageWithColor(UIColor::redColor(), CGSizeMake(110, 100)))));
    struct Case {
        const char* name;
        std::optional<std::string> path;
    };
    // The same expectations with no picture and with the downloaded file: setting the path asks
    // for a redraw, and one image is drawn at the left.
    for (const Case& c : {Case{"no picture yet", std::nullopt}, Case{"downloaded", path}}) {
        SCOPED_TRACE(c.name);
        const int before = content->displayRequestCount();
        cell->setImgLocalPath(c.path);
        EXPECT_GT(content->displayRequestCount(), before) << "a new picture was not drawn";
        const auto recording = RecordingContext::recordDrawRect(*content);
        const std::vector<DrawOp> images = recording->ops(DrawOp::Image);
        ASSERT_EQ(images.size(), 1u) << recording->log();
        // An inset of 5 in the 60-point height gives 50 tall, and 50 × 1.1 = 55 wide, so the frame
        // is (5, 5, 55, 50).
        expectNear(images[0].bounds, CGRectMake(5, 5, 55, 50));
        // Without a path the image drawn is white; with the file it is the file's red.
        EXPECT_EQ(images[0].image->pixelAt(2, 2), c.path ? kRed : (RGBA8{255, 255, 255, 255}));
        EXPECT_DOUBLE_EQ(images[0].shadowBlur, 2);
    }
    expectNear(content->imgRect(), CGRectMake(5, 5, 55, 50));
    content->setStyle(TableCellContentStylePlain);
    // The plain style draws nothing at all.
    EXPECT_TRUE(RecordingContext::recordDrawRect(*content)->ops().empty());
}

TEST_F(TableKitTest, SectionHeaderLaysOutItsTitlesAndViews) {
    auto section = TableViewSection::create(CGRectMake(0, 0, 320, 30));
    section->setTitle("Today");
    section->setRightTitle("12");
    auto badge = UIView::create(CGRectMake(0, 0, 20, 10));
    section->setRightView(badge);
    section->layoutIfNeeded();
    EXPECT_EQ(section->separatorLineStyle(), TableSeparatorLinesTop | TableSeparatorLinesBottom);
    EXPECT_TRUE(sameColor(section->backgroundColor(), UIColor::colorWithWhite(0.75, 1)));
    // Both labels span 320 less 10 on each side, and (30 − 16) / 2 = 7 centres them vertically;
    // the right label differs only by its right alignment.
    EXPECT_EQ(section->titleLabel()->frame(), CGRectMake(10, 7, 300, 16));
    EXPECT_EQ(section->rightLabel()->frame(), CGRectMake(10, 7, 300, 16));
    EXPECT_EQ(section->titleLabel()->text(), "Today");
    EXPECT_EQ(section->rightLabel()->textAlignment(), NSTextAlignmentRight);
    // The right view sits 10 points in from the right edge, 320 − 10 − 20 = 290, and is centred
    // vertically, (30 − 10) / 2 = 10.
    EXPECT_EQ(badge->frame(), CGRectMake(290, 10, 20, 10));

    auto other = UIView::create(CGRectMake(0, 0, 8, 8));
    // A new right view takes the old one out of the header.
    section->setRightView(other);
    EXPECT_FALSE(badge->superview()) << "the old right view stayed";
    section->setBackgroundImage(imageWithColor(UIColor::redColor(), CGSizeMake(2, 2)));
    ASSERT_TRUE(section->bg());
    // The background image view goes behind all other subviews and fills the bounds; setting
    // nullptr removes it.
    EXPECT_EQ(section->subviews().front(), section->bg()) << "the background is not at the back";
    EXPECT_EQ(section->bg()->frame(), section->bounds());
    const auto oldBackground = section->bg();
    section->setBackgroundImage(nullptr);
    EXPECT_FALSE(section->bg());
    EXPECT_FALSE(oldBackground->superview());
}

TEST_F(TableKitTest, ListScreenLaysItsTableOnTheContentFrameAndForwardsScrolling) {
    struct Case {
        const char* name;
        UITableViewStyle style;
    };
    for (const Case& c : {Case{"plain", UITableViewStylePlain}, Case{"grouped", UITableViewStyleGrouped}}) {
        SCOPED_TRACE(c.name);
        auto list = UIViewController::make<ListScreen>();
        list->sections = {numberedRows(20)};
        // Only the grouped case sets a style, since plain is the default.
        if (c.style == UITableViewStyleGrouped) list->setTableStyle(UITableViewStyleGrouped);
        auto w = Automation::showRootViewController(XUINavigationController::create(list));
        ASSERT_TRUE(list->tableView());
        EXPECT_EQ(list->tableView()->style(), c.style);
        // The table fills the screen's frame, draws no separators and starts with no more pages.
        EXPECT_EQ(list->tableView()->frame(), list->frame());
        EXPECT_EQ(list->tableView()->separatorStyle(), UITableViewCellSeparatorStyleNone);
        EXPECT_FALSE(list->tableView()->hasMore());
        list->tableView()->supportPullDown(true);
        // A pull to −80 with pull-down on reaches the screen's update, which shows that the screen
        // passes the table's scrolling on.
        ASSERT_TRUE(Automation::dragScrollView(list->tableView(), CGPointMake(0, -80)));
        EXPECT_EQ(list->updates, 1) << "the screen did not hand the scrolling on";
        // reset drops the table.
        list->reset();
        EXPECT_FALSE(list->tableView());
    }
}

// ---- pictures for a person ----

TEST_F(TableKitTest, SnapshotsOfAListPulledAndRefreshing) {
    // The fixed clock keeps the updated-time text, and with it the last snapshot, the same on
    // every run.
    tvapp::test::VirtualClock clock(1700000000.0);
    screen = UIViewController::make<ListScreen>();
    screen->sectionHeaders = true;
    // Two sections with headers, and a load-more row after the second section's three rows.
    screen->sections = {numberedRows(2), numberedRows(3)};
    window = Automation::showRootViewController(XUINavigationController::create(screen));
    screen->setTitle("新闻");
    table = screen->tableView();
    table->supportPullDown(true);
    table->setHasMore(true);
    table->reloadData();
    ASSERT_TRUE(table->beginDragging());
    ASSERT_TRUE(table->dragTo(CGPointMake(0, -80)));
    // The pulled snapshot is taken in state 2, the refreshing one in state 4 after the release,
    // and the last one after the update finishes.
    ASSERT_EQ(table->pullDownView()->state(), 2);
    EXPECT_TRUE(Automation::snapshotScreen(tvapp::test::extSnapshotPath("list-pulled")));
    ASSERT_TRUE(table->endDragging());
    ASSERT_EQ(table->pullDownView()->state(), 4);
    EXPECT_TRUE(Automation::snapshotScreen(tvapp::test::extSnapshotPath("list-refreshing")));
    table->updateFinished();
    EXPECT_TRUE(Automation::snapshotScreen(tvapp::test::extSnapshotPath("list-updated")));
}

}  // namespace
