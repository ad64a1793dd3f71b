// The viewing history screen on a real store: newest first with the id breaking ties, the
// "watched" line, clearing, and what a row and its play button play.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationItem.h"
#include "src/app/media/Media.h"
#include "src/app/media/player/VodPlayerController.h"
#include "src/app/vod/VodHistoryTableCell.h"
#include "src/app/vod/VodHistoryViewController.h"
#include "src/common/ext/TableView.h"
#include "tests/src/app/vod/VodFixture.h"

namespace {

using app::media::Media;
using app::vod::VodHistoryTableCell;
using app::vod::VodHistoryViewController;
using namespace platform::ui;
using platform::Value;

// Each test stores its history rows with played() before it creates the screen, and keeps the
// screen in screen_ so that it stays alive for the whole test.
class VodHistoryTest : public app::vod::test::VodFixture {
protected:
    // A history row played `seconds`, last at `time`.
    int played(const std::string& sid, const std::string& time, double seconds) {
        // The row's JSON is built from the sid. For "a", the title is "视频 a", the mp4 and big
        // picture addresses point at /video/a.mp4 and /pic/a.png on the fixture backend, and pic
        // is a local file name.
        const std::string item = R"({"sid":")" + sid + R"(","title":"视频 )" + sid + R"(","mp4":")" +
                                 backend_.origin() + "/video/" + sid + R"(.mp4","pic":"local.png","bigpic":")" +
                                 backend_.origin() + "/pic/" + sid + R"(.png"})";
        // Exactly one new row must land in the history group. The check is non-fatal, so a failure
        // is reported and the helper still goes on.
        EXPECT_EQ(Media::addMedias(platform::Array::of({json(item)}), app::media::kVideoHistoryGroup), 1);
        const app::media::MediaRef row = Media::getHistoryVideoBySid(sid);
        EXPECT_TRUE(row);
        // data4 takes the last-played time text and data3 the seconds played. The first test
        // expects the row order to follow data4 and the "watched" line to come from data3.
        EXPECT_TRUE(Media::setMediaField("data4", Value(time), row->mediaId()));
        EXPECT_TRUE(Media::setMediaField("data3", Value(seconds), row->mediaId()));
        return row->mediaId();
    }
    // Asks the table for the cell of section 0 at that row. The cast gives null when the cell is
    // not a history cell.
    std::shared_ptr<VodHistoryTableCell> cellAt(int row) {
        return std::dynamic_pointer_cast<VodHistoryTableCell>(
            screen_->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    }
    std::shared_ptr<app::media::VodPlayerController> presentedPlayer() const {
        // Returns the first player on the presentation stack, or null when no player is shown.
        for (const auto& screen : Automation::presentationStack())
            if (auto player = std::dynamic_pointer_cast<app::media::VodPlayerController>(screen)) return player;
        return nullptr;
    }
    std::shared_ptr<VodHistoryViewController> screen_;
};

TEST_F(VodHistoryTest, RowsListNewestFirstWithTheTimeWatched) {
    played("a", "2026-12-10 08:00:00", 75);
    played("b", "2026-12-12 09:30:00", 3725);
    played("c", "2026-12-11 20:00:00", 0);
    // Rows c and d share a time. d was stored after c and is expected above it.
    played("d", "2026-12-11 20:00:00", 12.9);  // a tie: the newer row first
    screen_ = show(VodHistoryViewController::create());
    ASSERT_EQ(screen_->tableView()->numberOfRowsInSection(0), 4);
    struct Row {
        const char* title;
        const char* intro;
    };
    // Expected order is b (latest time), d, c, a. 3725 s reads as 1 h 2 min 5 s (3600 + 120 + 5),
    // 12.9 s drops its fraction to 12 s, 0 s gives an empty line and 75 s gives 1 min 15 s.
    const Row rows[] = {
        {"视频 b", "watched: 1时2分5秒"}, {"视频 d", "watched: 12秒"}, {"视频 c", ""}, {"视频 a", "watched: 1分15秒"}};
    for (int i = 0; i < 4; ++i) {
        auto cell = cellAt(i);
        ASSERT_TRUE(cell) << i;
        EXPECT_EQ(cell->titleLabel()->text(), rows[i].title) << i;
        EXPECT_EQ(cell->introLabel()->text(), rows[i].intro) << i;
        // The play button's tag is the row index, which is how a tap on it finds its row.
        EXPECT_EQ(cell->accessoryView()->tag(), i);
    }
    EXPECT_TRUE(screen_->navigationItem()->leftBarButtonItem());
    // Negative seconds give an empty line, just as zero does.
    EXPECT_EQ(app::vod::vodWatchedText(-3), "");
}

TEST_F(VodHistoryTest, ClearEmptiesTheHistoryAtOnce) {
    played("a", "2026-12-10 08:00:00", 75);
    played("b", "2026-12-12 09:30:00", 10);
    screen_ = show(VodHistoryViewController::create());
    ASSERT_EQ(screen_->tableView()->numberOfRowsInSection(0), 2);
    auto clear = screen_->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(clear);
    ASSERT_TRUE(Automation::tapText("Clear"));
    // Both the table and the stored group are empty right after the tap, with no pump in between.
    EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(Media::getMediaCount(app::media::kVideoHistoryGroup), 0);
}

TEST_F(VodHistoryTest, ARowOrItsPlayButtonPlaysThatVideo) {
    played("a", "2026-12-10 08:00:00", 75);
    played("b", "2026-12-12 09:30:00", 10);
    screen_ = show(VodHistoryViewController::create());
    // Row 1 is "a", since "b" has the later time.
    ASSERT_TRUE(Automation::tapView(cellAt(1)->accessoryView()));
    auto player = presentedPlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->media()->sid(), "a");
    // What changed while the player was up shows once it is gone.
    played("c", "2026-12-12 10:00:00", 5);
    screen_->dismissViewControllerAnimated(false);
    // Lets the dismissal's pending work run, so that the screen can show the row stored while the
    // player was up; c's time is later than b's, so it is expected first.
    tvapp::test::pumpPending();
    ASSERT_EQ(screen_->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(cellAt(0)->titleLabel()->text(), "视频 c");
    ASSERT_TRUE(Automation::tapRow(screen_->tableView(), 0));
    player = presentedPlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->media()->sid(), "c");
}

}  // namespace
