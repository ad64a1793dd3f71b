// The screens' play buttons with the player over libmpv against the fixture backend: a live
// channel of the channel list, a past programme of the guide (its time-shifted window) and a
// video's detail each present a player whose pictures move on.
#if TVAPP_MPV
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/ui/Automation.h"
#include "platform/ui/MPMoviePlayerController.h"
#include "platform/ui/MoviePlayerView.h"
#include "platform/ui/NSIndexPath.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/movie/MpvMovieBackend.h"
#include "src/app/core/Utils.h"
#include "src/app/live/LiveRootViewController.h"
#include "src/app/live/TVEpgViewController.h"
#include "src/app/media/Media.h"
#include "src/app/media/player/VideoPlayerController.h"
#include "src/app/vod/VodDetailViewController.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/XUIImageView.h"
#include "tests/src/app/vod/VodFixture.h"
#include "tests/support/PinnedZone.h"

namespace {

using app::media::VideoPlayerController;
using namespace platform::ui;

class PlayingScreensTest : public app::vod::test::VodFixture {
protected:
    void SetUp() override {
        VodFixture::SetUp();
        script_.reset();  // the real player in place of the scripted one
        // A busy machine may decode nothing for seconds: the player gives up only much later.
        MpvMovieBackend::install({60.0});
        zone_ = std::make_unique<tvapp::test::PinnedZone>("Asia/Shanghai", "zh_CN");
        app::live::registerLiveNibs();
    }
    void TearDown() override {
        MPMoviePlayerController::setBackendFactory({});
        zone_.reset();
        VodFixture::TearDown();
    }

    std::shared_ptr<app::live::LiveRootViewController> channelList() {
        auto list = app::live::LiveRootViewController::create();
        list->setConfig(conf(R"({"id":"live","title":"直播","api":{"url":"${BASE}/mod/live/"}})"));
        show(list);
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return list->tableView()->numberOfRowsInSection(0) == 3; }));
        return list;
    }

    std::unique_ptr<tvapp::test::PinnedZone> zone_;
};

std::shared_ptr<VideoPlayerController> presentedOn(const std::shared_ptr<UIViewController>& screen) {
    return screen ? std::dynamic_pointer_cast<VideoPlayerController>(screen->presentedViewController()) : nullptr;
}

// The player plays and a picture a moment later differs from its first (shown pictures never
// change afterwards).
bool picturesMoveOn(const VideoPlayerController& screen) {
    // A first picture may take long on a machine whose every core is busy.
    constexpr double kFirstPictureSeconds = 90;
    auto view = [&] { return screen.player() ? screen.player()->movieView() : nullptr; };
    if (!tvapp::test::pumpUntil(
            [&] { return screen.playerState() == VideoPlayerController::kPlaying && view() && view()->currentFrame(); },
            kFirstPictureSeconds))
        return false;
    CGImageRef first = view()->currentFrame();
    return tvapp::test::pumpUntil([&] {
        const CGImageRef now = view()->currentFrame();
        // The view may still take its laid-out size: a picture of another size starts over.
        if (now->width() != first->width() || now->height() != first->height()) first = now;
        return now != first && std::memcmp(now->data(), first->data(),
                                           first->bytesPerRow() * static_cast<size_t>(first->height())) != 0;
    });
}

TEST_F(PlayingScreensTest, PlayOnAChannelAPastProgrammeAndAVideoShowsMovingPictures) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<VideoPlayerController>()> tapPlay;
        const char* addressHolds;
    };
    const Case cases[] = {
        {"live channel",
         [this] {
             auto list = channelList();
             auto cell = list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
             EXPECT_TRUE(cell && Automation::tapView(cell->accessoryView()));
             return presentedOn(list);
         },
         "/live/zonghe/index.m3u8"},
        {"programme of the guide",
         [this] {
             const int64_t today =
                 app::core::Utils::getStartTimestampOfDay(static_cast<int64_t>(platform::Clock::now()));
             (void)backend_.control("/_fixture/live/head?s=" + std::to_string(today + int64_t{14} * 3600));
             auto list = channelList();
             EXPECT_TRUE(Automation::tapRow(list->tableView(), 0));
             auto guide = std::dynamic_pointer_cast<app::live::TVEpgViewController>(
                 list->navigationController()->topViewController());
             EXPECT_TRUE(guide &&
                         tvapp::test::pumpUntil([&] { return guide->tableView()->numberOfRowsInSection(0) == 10; }));
             if (!guide) return std::shared_ptr<VideoPlayerController>();
             EXPECT_TRUE(Automation::tapRow(guide->tableView(), 0));  // the night film, over by 14:00
             return presentedOn(guide);
         },
         "/mod/live/ts/zonghe/"},
        {"video detail",
         [this] {
             const std::string item = R"({"sid":"vrank-1","title":"视频","mp4":")" + backend_.origin() +
                                      R"(/video/vrank-1.mp4","m3u8":"","metadata":{"duration":4}})";
             EXPECT_EQ(app::media::Media::addMedias(platform::Array::of({json(item)}), "g"), 1);
             auto detail = app::vod::VodDetailViewController::create();
             detail->setMedia(app::media::Media::getMediaList("g").back());
             show(detail);
             EXPECT_TRUE(Automation::tapView(detail->imgView));
             tvapp::test::pumpPending();
             return presentedOn(detail->navigationController());
         },
         "/video/vrank-1.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = c.tapPlay();
        ASSERT_TRUE(player);
        ASSERT_TRUE(player->videoURL());
        EXPECT_NE(player->videoURL()->absoluteString().find(c.addressHolds), std::string::npos)
            << player->videoURL()->absoluteString();
        EXPECT_TRUE(picturesMoveOn(*player));
        EXPECT_FALSE(player->loadingView()) << "the loading cover is gone";
        player->quit();
        tvapp::test::pumpPending();
        window_.reset();
    }
}

}  // namespace
#endif
