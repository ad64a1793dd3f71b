// The live screens against a loopback backend on a real SQLite store, in the Asia/Shanghai
// zone: the channel list (rows, play buttons of reused cells, stale tags, a failed refresh,
// opening the guide) and the guide screen (today's tab, programme marks against the live
// time, what selecting plays), with pictures for a person.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Automation.h"
#include "platform/ui/ScriptedMoviePlayback.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/DBCache.h"
#include "src/app/core/Utils.h"
#include "src/app/live/LiveEpgTableCell.h"
#include "src/app/live/LiveRootViewController.h"
#include "src/app/live/TVEpgViewController.h"
#include "src/app/media/player/VideoPlayerController.h"
#include "src/app/media/views/HTabBarView.h"
#include "src/common/ext/TableCell.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/common/json/JSONSerializing.h"
#include "tests/src/app/core/StoreFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/PinnedZone.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/VirtualClock.h"

namespace {

using app::core::DBCache;
using app::core::Utils;
using app::live::LiveEpgTableCell;
using app::live::LiveRootViewController;
using app::live::TVChannel;
using app::live::TVEpgViewController;
using app::media::VideoPlayerController;
using namespace platform::ui;
using platform::Value;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// Seconds in an hour; kSchedule holds start and end offsets in seconds from a day's start, so 12 *
// kH + 1800 is 12:30.
constexpr int64_t kH = 3600;

// Parse and print with the app's own JSON code, so routes and configs are built from literal text.
Value json(const std::string& text) { return common::json::deserializing::objectFromJSONString(text); }
std::string text(const Value& v) { return common::json::serializing::JSONString(v).str(); }

// The guide of every day up to tomorrow; later days have no programmes.
const std::vector<std::tuple<int64_t, int64_t, const char*>> kSchedule = {
    {6 * kH, 8 * kH, "早间新闻"}, {8 * kH, 12 * kH, "电视剧"}, {12 * kH + 1800, 13 * kH, "午间新闻"},
    {13 * kH, 16 * kH, "电影"},   {19 * kH, 20 * kH, "联播"},  {20 * kH, 22 * kH, "综艺"},
};

// Resolves the running test binary through /proc/self/exe and keeps pictures in snapshots/app-live
// under the parent of its folder, creating that folder on first use.
std::string snapshotPath(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "snapshots" / "app-live";
    fs::create_directories(folder);
    return (folder / (name + ".png")).string();
}

class LiveScreensTest : public app::core::test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // The zone is pinned before today_ is computed, so the day start is midnight in
        // Asia/Shanghai and the guide's times line up with it.
        zone_ = std::make_unique<tvapp::test::PinnedZone>("Asia/Shanghai", "zh_CN");
        UIApplication::sharedApplication()->resetForTesting();
        script_ = std::make_unique<ScriptedMoviePlayback>();
        app::live::registerLiveNibs();
        today_ = Utils::getStartTimestampOfDay(static_cast<int64_t>(platform::Clock::now()));
        // The probe answers with head_ seconds times 1000 as milliseconds, so openGuide(today_ +
        // 14 * kH) makes the channel's live time 14:00 today.
        server_.route("/probe", [this](const TestRequest&) {
            return TestResponse::text("live_head_ms:" + std::to_string(head_.load() * 1000));
        });
        // The t= parameter is taken as the day's last second: t = today_ + 86399 gives dayStart
        // today_, and guide() supplies that day's programmes.
        server_.route("/epg", [this](const TestRequest& request) {
            const std::string query = request.query();
            const int64_t dayEnd = std::stoll(query.substr(query.find("t=") + 2));
            return TestResponse::text(guide(dayEnd - 86399), 200, "application/json");
        });
        server_.route("/channels", [this](const TestRequest&) {
            // While refuse_ is set the connection closes with no reply, which the failed-refresh
            // test uses after a good first load.
            if (refuse_) return TestResponse::withFault(TestResponse::Fault::CloseWithoutReply);
            return TestResponse::text(channels_, 200, "application/json");
        });
        // The regexp captures the segment after /live/ in a live address, ch1 for the first
        // channel. The probe format turns it into /probe?ch=ch1, and the time-shift format into
        // /ts/ch1/<start>-<end>.m3u8, the address past rows play.
        ASSERT_TRUE(DBCache::setValue(Value("/live/([^/]+)/index\\.m3u8"), "m3u8_regexp"));
        ASSERT_TRUE(DBCache::setValue(Value("/probe?ch={$1}"), "live_time_format"));
        ASSERT_TRUE(DBCache::setValue(Value("/ts/{$1}/{starttime}-{endtime}.m3u8"), "m3u8_format"));
        // Three channels; the third has no liveUrl, epgApi or icon, which gives the channel list a
        // row without a play button.
        channels_ = R"({"list":[)" + channelJSON("1", "综合频道", "ch1", "新闻联播") + "," +
                    channelJSON("2", "影视频道", "ch2", "电影") +
                    R"(,{"channelId":"3","name":"广播","liveEpgName":"音乐"}]})";
    }
    void TearDown() override {
        // Pending run-loop work runs first while the window and playback script still exist; then
        // the window, script and zone are released in reverse order of setup, before the store.
        platform::RunLoop::current().drain();
        window_.reset();
        script_.reset();
        zone_.reset();
        StoreFixture::TearDown();
    }
    // Values are joined without escaping, so ids, names and paths must not contain quotes;
    // {channelid} and {timestamp} stay in the guide address for the app to fill in.
    std::string channelJSON(const char* id, const char* name, const char* path, const char* onAir) {
        return std::string(R"({"channelId":")") + id + R"(","name":")" + name + R"(","liveUrl":")" +
               server_.url(std::string("/live/") + path + "/index.m3u8") + R"(","epgApi":")" +
               server_.url("/epg?c={channelid}&t={timestamp}") + R"(","liveEpgName":")" + onAir + R"(","icon":")" +
               server_.url("/icon.png") + R"("})";
    }
    std::string guide(int64_t dayStart) const {
        platform::ArrayRef list = platform::Array::make();
        // Days starting after tomorrow get an empty list, which is what the empty-day note is
        // tested with; the list is sent wrapped as {"result":[[...]]}.
        if (dayStart <= today_ + 86400)
            for (const auto& [s, e, name] : kSchedule)
                list->add(Value(platform::Dictionary::of({{"name", Value(name)},
                                                          {"start_time", Value(static_cast<long long>(dayStart + s))},
                                                          {"end_time", Value(static_cast<long long>(dayStart + e))}})));
        return text(Value(platform::Dictionary::of({{"result", Value(platform::Array::of({Value(list)}))}})));
    }
    std::shared_ptr<app::core::AppConf> config() {
        // The module configuration handed to both screens, with api.url pointing at the /channels
        // route.
        return app::core::AppConf::create(json(R"({"id":"live","title":"直播","color":"#41b191","api":{"url":")" +
                                               server_.url("/channels") + R"("}})"));
    }
    // Shows the screen as the root of a navigation controller in a window.
    template <class S>
    std::shared_ptr<S> show(std::shared_ptr<S> screen) {
        // The navigation controller and window are kept in members so the screen stays shown until
        // TearDown releases them.
        nav_ = common::ext::XUINavigationController::create(screen);
        window_ = Automation::showRootViewController(nav_);
        return screen;
    }
    std::shared_ptr<TVEpgViewController> openGuide(int64_t liveHead) {
        // head_ is set before the guide is shown so the probe answers with this live time. The
        // guide then has up to 10 s to show the six kSchedule rows, or a failure is recorded and
        // nullptr returned.
        head_ = liveHead;
        auto channel = TVChannel::initWithDictionary(json(channelJSON("1", "综合频道", "ch1", "新闻联播")));
        auto guide = TVEpgViewController::create();
        guide->setChannel(channel);
        guide->setConfig(config());
        show(guide);
        const bool loaded =
            tvapp::test::pumpUntil([&] { return guide->tableView()->numberOfRowsInSection(0) == 6; }, 10);
        EXPECT_TRUE(loaded) << "no guide rows within 10 s";
        return loaded ? guide : nullptr;
    }
    static std::shared_ptr<VideoPlayerController> presentedPlayer(const std::shared_ptr<UIViewController>& screen) {
        return std::dynamic_pointer_cast<VideoPlayerController>(screen->presentedViewController());
    }
    // A single string for every outcome: the played address, or "nothing" when no player is
    // presented or it has no address.
    static std::string playedAddress(const std::shared_ptr<UIViewController>& screen) {
        auto player = presentedPlayer(screen);
        return player && player->videoURL() ? player->videoURL()->absoluteString() : std::string("nothing");
    }

    std::unique_ptr<tvapp::test::PinnedZone> zone_;
    std::unique_ptr<ScriptedMoviePlayback> script_;
    HttpTestServer server_;
    // Atomic because the route handlers read these while the test body writes them.
    std::atomic<int64_t> head_{0};
    std::atomic<bool> refuse_{false};
    std::string channels_;
    int64_t today_ = 0;
    std::shared_ptr<common::ext::XUINavigationController> nav_;
    std::shared_ptr<UIWindow> window_;
};

// ---- the guide ----

TEST_F(LiveScreensTest, GuideRowsAreMarkedAgainstTheLiveTimeAndPlayWhatTheMarkSays) {
    enum Mark { ToCome, Past, OnAir };
    struct Case {
        const char* what;
        int64_t live;  // from the start of today
        int row;
        Mark mark;
        const char* plays;  // "live", "shift" or "nothing"
    };
    // Each case sets a live time L and one row. A row starting at or after L is to come: grey, no
    // button, plays nothing. A row ending at or before L is past: its button is tagged with the
    // row and it plays the time-shift address. A row spanning L is on air: button tag −1, plays
    // live. With L = 13:00, row 3 (13:00–16:00) is to come and row 2 (12:30–13:00) is past.
    const Case cases[] = {
        {"start after L", 14 * kH, 4, ToCome, "nothing"},
        {"start at L", 13 * kH, 3, ToCome, "nothing"},
        {"end before L", 14 * kH, 0, Past, "shift"},
        {"end at L", 13 * kH, 2, Past, "shift"},
        {"start before L before end", 14 * kH, 3, OnAir, "live"},
    };
    // The device clock stands still, so the live time is exact.
    tvapp::test::VirtualClock clock(static_cast<double>(today_ + 12 * kH));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh guide per case, since openGuide replaces the navigation controller and window
        // with new ones.
        auto guide = openGuide(today_ + c.live);
        ASSERT_TRUE(guide);
        EXPECT_EQ(guide->channel()->liveTime(), today_ + c.live);
        auto table = guide->tableView();
        auto path = NSIndexPath::indexPathForRow(c.row, 0);
        auto cell = std::dynamic_pointer_cast<LiveEpgTableCell>(guide->cellForRowAtIndexPath(*table, path));
        ASSERT_TRUE(cell && cell->epg());
        const auto& [s, e, name] = kSchedule[static_cast<size_t>(c.row)];
        EXPECT_EQ(cell->epg()->startTime(), today_ + s);
        EXPECT_EQ(cell->textLabel()->text(), std::string("  ") + name);
        EXPECT_EQ(cell->detailTextLabel()->text(),
                  "  " + Utils::format("HH:mm:ss", today_ + s) + "-" + Utils::format("HH:mm:ss", today_ + e));
        auto button = std::dynamic_pointer_cast<UIButton>(cell->accessoryView());
        // To-come rows are recognised by text colour: components equal to 0.3 white, fully opaque.
        const bool grey = cell->textLabel()->textColor()->components() == UIColor::colorWithWhite(0.3, 1)->components();
        EXPECT_EQ(grey, c.mark == ToCome);
        if (c.mark == ToCome) EXPECT_FALSE(cell->accessoryView());
        else {
            ASSERT_TRUE(button);
            EXPECT_EQ(button->tag(), c.mark == Past ? c.row : -1);
        }

        if (c.mark == Past) {  // the row's own button plays what selecting it plays
            button->sendActionsForControlEvents(UIControlEventTouchUpInside);
            const std::string tapped = playedAddress(guide);
            // The player is quit and the run loop drained before selecting, so the guide has
            // nothing presented when the next player comes.
            if (auto player = presentedPlayer(guide)) player->quit();
            platform::RunLoop::current().drain();
            guide->didSelectRowAtIndexPath(*table, path);
            EXPECT_EQ(playedAddress(guide), tapped);
            if (auto player = presentedPlayer(guide)) player->quit();
            platform::RunLoop::current().drain();
        }
        guide->didSelectRowAtIndexPath(*table, path);
        const std::string plays = playedAddress(guide);
        if (std::string(c.plays) == "nothing") EXPECT_EQ(plays, "nothing");
        else if (std::string(c.plays) == "live") EXPECT_EQ(plays, server_.url("/live/ch1/index.m3u8"));
        else
            EXPECT_EQ(plays, server_.url("/ts/ch1/" + std::to_string(today_ + s) + "-" + std::to_string(today_ + e) +
                                         ".m3u8"));
        if (auto player = presentedPlayer(guide)) player->quit();
        platform::RunLoop::current().drain();
    }
}

TEST_F(LiveScreensTest, GuideOpensOnTodayAndPlaysLiveFromTheBarOnAnyDay) {
    auto guide = openGuide(today_ + 14 * kH);
    ASSERT_TRUE(guide);
    auto bar = std::dynamic_pointer_cast<app::media::MediaTypeView>(guide->topTabbar());
    ASSERT_TRUE(bar);
    // One row of five day tabs with today at index 2; index 4 is two days ahead, past tomorrow, so
    // guide() answers it with no programmes.
    ASSERT_EQ(bar->rows().size(), 1u);
    const auto& tabs = *bar->rows()[0];
    ASSERT_EQ(tabs.btns().size(), 5u);
    EXPECT_EQ(tabs.selectedIndex(), 2);
    EXPECT_EQ(tabs.btns()[2]->currentTitle(), "今天");
    EXPECT_EQ(guide->title(), "综合频道 Epg");
    EXPECT_FALSE(guide->emptyNote()) << "today has programmes";
    ASSERT_TRUE(Snapshot::writePNG(*window_, snapshotPath("guide-today")));

    tabs.btns()[4]->sendActionsForControlEvents(UIControlEventTouchUpInside);  // 后天: no programmes
    // The day switch is finished once the adaptor holds no request; pumpUntil gives up after 10 s.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !guide->adaptor()->request(); }, 10));
    EXPECT_EQ(guide->tableView()->numberOfRowsInSection(0), 0);
    // Compared as day numbers (seconds / 86400), so the guide's timestamp must fall in the day two
    // days from now.
    EXPECT_EQ(guide->timestamp() / 86400, (static_cast<int64_t>(platform::Clock::now()) + 2 * 86400) / 86400);
    // The empty day says so instead of a blank page.
    ASSERT_TRUE(guide->emptyNote());
    EXPECT_EQ(guide->emptyNote()->text(), "No programmes this day");
    EXPECT_EQ(guide->emptyNote()->superview(), guide->view());
    EXPECT_FALSE(guide->emptyNote()->isHidden());
    ASSERT_TRUE(Snapshot::writePNG(*window_, snapshotPath("guide-empty-day")));
    tabs.btns()[2]->sendActionsForControlEvents(UIControlEventTouchUpInside);  // back to today
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !guide->adaptor()->request(); }, 10));
    EXPECT_GT(guide->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(guide->emptyNote()) << "gone with the rows";

    // The bar's live action plays the live address whichever day is shown.
    guide->playLive();
    EXPECT_EQ(playedAddress(guide), server_.url("/live/ch1/index.m3u8"));
    presentedPlayer(guide)->quit();
}

TEST_F(LiveScreensTest, WithoutATimeShiftRuleOnlyLiveIsOffered) {
    // A pattern that doesn't parse, so nothing can be derived from the live address: no time-shift
    // address and no probe.
    ASSERT_TRUE(DBCache::setValue(Value("/live/(["), "m3u8_regexp"));
    // The probe cannot be formed either: the live time is now - 600, 14:00 here.
    tvapp::test::VirtualClock clock(static_cast<double>(today_ + 14 * kH + 600));
    // The head value is irrelevant here because no probe is made.
    auto guide = openGuide(0);
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->channel()->liveTime(), today_ + 14 * kH);
    auto table = guide->tableView();
    auto past = guide->cellForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(0, 0));
    EXPECT_FALSE(past->accessoryView()) << "a past programme without a time-shift address has no button";
    guide->didSelectRowAtIndexPath(*table, NSIndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(playedAddress(guide), "nothing");
    // Row 3 runs 13:00–16:00 and spans 14:00, so it is on air and keeps the live button.
    auto onAir = guide->cellForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(3, 0));
    ASSERT_TRUE(onAir->accessoryView());
    EXPECT_EQ(onAir->accessoryView()->tag(), -1);
    guide->didSelectRowAtIndexPath(*table, NSIndexPath::indexPathForRow(3, 0));
    EXPECT_EQ(playedAddress(guide), server_.url("/live/ch1/index.m3u8"));
    presentedPlayer(guide)->quit();
}

// ---- the channel list ----

TEST_F(LiveScreensTest, ChannelListRowsPlayButtonsAndOpeningTheGuide) {
    auto list = LiveRootViewController::create();
    auto conf = config();
    list->setConfig(conf);
    show(list);
    // The list starts empty and fills only when the /channels reply arrives, three rows within 10
    // s.
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0) << "no rows before the reply";
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return list->tableView()->numberOfRowsInSection(0) == 3; }, 10));
    auto table = list->tableView();
    auto cellAt = [&](int row) {
        return std::dynamic_pointer_cast<common::ext::TableCell>(
            list->cellForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(row, 0)));
    };
    auto first = cellAt(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->titleLabel()->text(), "综合频道");
    EXPECT_EQ(first->introLabel()->text(), "新闻联播");
    // The third channel has no liveUrl, so its play button is hidden rather than removed.
    EXPECT_TRUE(cellAt(2)->accessoryView()->isHidden()) << "no live address, no play button";
    EXPECT_FALSE(first->accessoryView()->isHidden());
    ASSERT_TRUE(Snapshot::writePNG(*window_, snapshotPath("channel-list")));

    // After the rows change places, a cell handed out again plays the channel of the row it
    // now shows.
    auto shown = list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(shown);
    app::live::TVChannelList swapped = *list->channelList();
    std::swap(swapped[0], swapped[1]);
    list->setChannelList(swapped);
    list->tableView()->reloadData();
    auto reused = list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(reused);
    auto button = std::dynamic_pointer_cast<UIButton>(reused->accessoryView());
    ASSERT_TRUE(button);
    // The tag holds the row, not a channel, so the channel is looked up from the list at tap time;
    // after the swap row 0 is the second channel, ch2.
    EXPECT_EQ(button->tag(), 0);
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(playedAddress(list), server_.url("/live/ch2/index.m3u8"));
    EXPECT_EQ(std::dynamic_pointer_cast<common::ext::TableCell>(reused)->titleLabel()->text(), "影视频道");
    presentedPlayer(list)->quit();
    platform::RunLoop::current().drain();

    auto stale = UIButton::buttonWithType(UIButtonTypeCustom);
    // Tags beyond the three rows, and −1, match no channel, and playLive presents nothing for
    // them.
    for (int tag : {3, 7, -1}) {
        stale->setTag(tag);
        list->playLive(stale.get());
        EXPECT_FALSE(presentedPlayer(list)) << "tag " << tag;
    }

    list->didSelectRowAtIndexPath(*table, NSIndexPath::indexPathForRow(1, 0));
    platform::RunLoop::current().drain();
    auto guide = std::dynamic_pointer_cast<TVEpgViewController>(nav_->topViewController());
    ASSERT_TRUE(guide);
    // The guide receives the very channel object from the list and the same config object, not
    // copies.
    EXPECT_EQ(guide->channel(), (*list->channelList())[1]);
    EXPECT_EQ(guide->config(), conf);
}

TEST_F(LiveScreensTest, AFailedRefreshKeepsTheRowsAndSaysSo) {
    auto list = show(LiveRootViewController::create());
    list->setConfig(config());
    // The first update loads the three rows before refusal is switched on.
    list->tableView()->startUpdate();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return list->tableView()->numberOfRowsInSection(0) == 3; }, 10));
    refuse_ = true;
    // The count is taken before the second update so the wait below sees a request from this
    // update, not the first.
    const size_t before = server_.requestCount();
    list->tableView()->startUpdate();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return server_.requestCount() > before && list->indicatorView(); }, 10))
        << "no failure message within 10 s";
    // The rows from the first load stay, and the failure shows only as the message on screen.
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(Automation::dumpScreen().find("Network connection failed!") != std::string::npos, true);
}

}  // namespace
