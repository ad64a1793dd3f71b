// The movie player over libmpv against the fixture backend's streams (headless): the platform
// player's notifications for a file, a live channel and a time-shifted window, the pictures in
// its view, and every broken source ending in an error finish with no thread of libmpv left.
#include "platform/ui/movie/MpvMovieBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/MoviePlayerView.h"
#include "tests/platform/media/StreamFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/ScopedProxySettings.h"

namespace {

using namespace platform::ui;

// The seconds a screen waits before it calls a network slow (the player screen's note).
constexpr double kScreenPatience = 15;
// How long a source may send nothing in the tests that play: a busy machine may decode nothing
// for seconds, and only the broken sources' test is about giving up.
constexpr double kPlayingNetworkTimeout = 60;
using tvapp::test::kEventWaitSeconds;

// Every notification a player posted, as "load", "playback", "duration" or "finish <reason>".
class Heard {
public:
    explicit Heard(const std::shared_ptr<MPMoviePlayerController>& player) {
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            "", player, [this](const platform::Notification& n) { lines.push_back(shortName(n)); });
    }
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    bool finished() const {
        return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("finish", 0) == 0; });
    }
    std::vector<std::string> lines;

private:
    static std::string shortName(const platform::Notification& n) {
        if (n.name == MPMoviePlayerLoadStateDidChangeNotification) return "load";
        if (n.name == MPMoviePlayerPlaybackStateDidChangeNotification) return "playback";
        if (n.name == MPMovieDurationAvailableNotification) return "duration";
        if (n.name == MPMoviePlayerPlaybackDidFinishNotification)
            return "finish " + n.userInfo->get(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey).description();
        return n.name;
    }
    platform::NotificationCenter::Token token_;
};

// The picture's colour at a point given as fractions of its width and height.
RGBA8 colourAt(const CGImage& frame, double fx, double fy) {
    return frame.pixelAt(static_cast<int>(fx * frame.width()), static_cast<int>(fy * frame.height()));
}

bool near(const RGBA8& a, const RGBA8& b) {
    return std::abs(a.r - b.r) < 48 && std::abs(a.g - b.g) < 48 && std::abs(a.b - b.b) < 48;
}

// How far the programme's white time bar along the bottom edge reaches, 0 to 1.
double timeBar(const CGImage& frame) {
    const int y = frame.height() - frame.height() / 90 - 1;
    int x = 0;
    while (x < frame.width() && frame.pixelAt(x, y).r > 200 && frame.pixelAt(x, y).b > 200) ++x;
    return static_cast<double>(x) / frame.width();
}

bool samePixels(const CGImage& a, const CGImage& b) {
    return a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.data(), b.data(), a.bytesPerRow() * a.height()) == 0;
}

class MpvMovieBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { backend_ = tvapp::test::startStreamBackend().release(); }
    static void TearDownTestSuite() {
        delete backend_;
        backend_ = nullptr;
    }
    void SetUp() override {
        platform::Clock::setReal();
        MpvMovieBackend::install({kPlayingNetworkTimeout});
    }
    void TearDown() override { MPMoviePlayerController::setBackendFactory({}); }

    static std::string origin() { return "http://127.0.0.1:" + std::to_string(backend_->port()); }
    static std::string base() { return backend_->baseUrl(); }

    // A player of the address with a 320 x 180 view, told to play.
    static std::shared_ptr<MPMoviePlayerController> playing(const std::string& url) {
        auto player = MPMoviePlayerController::create(url);
        player->view()->setFrame(CGRectMake(0, 0, 320, 180));
        player->prepareToPlay();
        player->play();
        return player;
    }

    static tools::fixture::FixtureBackend* backend_;
};

tools::fixture::FixtureBackend* MpvMovieBackendTest::backend_ = nullptr;

TEST_F(MpvMovieBackendTest, AFilePlaysHoldsItsPictureWhenPausedSeeksAndEnds) {
    auto player = playing(origin() + "/video/clip.mp4");
    Heard heard(player);
    const auto& view = player->movieView();

    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return heard.has("duration"); }, kEventWaitSeconds));
    EXPECT_NEAR(player->duration(), 4.0, 0.1);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return view->currentFrame() != nullptr; }, kEventWaitSeconds));
    EXPECT_TRUE(player->loadState() & MPMovieLoadStatePlayable);
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStatePlaying);
    const CGImage& first = *view->currentFrame();
    EXPECT_EQ(first.width(), 640);
    // The colour bars, left to right, below the drawn texts.
    const RGBA8 bars[] = {{191, 191, 191, 255}, {191, 191, 0, 255}, {0, 191, 191, 255}, {0, 191, 0, 255},
                          {191, 0, 191, 255},   {191, 0, 0, 255},   {0, 0, 191, 255}};
    for (int i = 0; i < 7; ++i) {
        const RGBA8 seen = colourAt(first, (i + 0.5) / 7, 0.45);
        EXPECT_TRUE(near(seen, bars[i])) << "bar " << i << ": " << int(seen.r) << "," << int(seen.g) << ","
                                         << int(seen.b);
    }

    player->pause();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return player->playbackState() == MPMoviePlaybackStatePaused; },
                                       kEventWaitSeconds));
    tvapp::test::pumpUntil([] { return false; }, 0.3);  // a frame already due may still land
    const CGImageRef held = view->currentFrame();
    tvapp::test::pumpUntil([] { return false; }, 0.6);
    EXPECT_TRUE(samePixels(*held, *view->currentFrame())) << "the picture holds while paused";

    const uint64_t shown = view->framesShown();
    player->setCurrentPlaybackTime(player->duration() / 2);
    ASSERT_TRUE(tvapp::test::pumpUntil(
        [&] { return view->framesShown() > shown && player->playbackState() == MPMoviePlaybackStatePaused; },
        kEventWaitSeconds));
    tvapp::test::pumpUntil([] { return false; }, 0.2);
    EXPECT_NEAR(timeBar(*view->currentFrame()), 0.5, 0.06) << "the clock stands at the middle";
    EXPECT_NEAR(player->currentPlaybackTime(), 2.0, 0.1);

    player->play();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return heard.finished(); }, kEventWaitSeconds));
    EXPECT_EQ(heard.lines.back(), "finish 0") << "ended";
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStateStopped);
}

TEST_F(MpvMovieBackendTest, ALiveChannelAndATimeShiftedWindowPlay) {
    struct Case {
        const char* name;
        std::string url;
        double duration;  // 0 for live
    };
    const Case cases[] = {
        {"live", base() + "/live/zonghe/index.m3u8", 0},
        {"time-shift", base() + "/mod/live/ts/zonghe/1800000000-1800000012.m3u8", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = playing(c.url);
        Heard heard(player);
        ASSERT_TRUE(
            tvapp::test::pumpUntil([&] { return player->movieView()->currentFrame() != nullptr; }, kEventWaitSeconds));
        EXPECT_TRUE(player->loadState() & MPMovieLoadStatePlayable);
        const double from = player->currentPlaybackTime();
        EXPECT_TRUE(
            tvapp::test::pumpUntil([&] { return player->currentPlaybackTime() > from + 0.5; }, kEventWaitSeconds))
            << "the time moves on";
        EXPECT_NEAR(player->duration(), c.duration, 0.5);
        EXPECT_FALSE(heard.finished());
        player->stop();
    }
    EXPECT_TRUE(tvapp::test::pumpUntil([] { return tvapp::test::mpvThreadCount() == 0; }, kEventWaitSeconds));
}

TEST_F(MpvMovieBackendTest, EveryBrokenSourceEndsInAnErrorFinishAndLeavesNoThread) {
    struct Case {
        const char* name;
        std::string url;
    };
    // A stalling server fails the playback after this long without data.
    MpvMovieBackend::install({2.0});
    const Case cases[] = {
        {"refused port",
         "http://127.0.0.1:" + std::to_string(tvapp::test::HttpTestServer::closedPort()) + "/video/a.mp4"},
        {"404 playlist", base() + "/live/nosuch/index.m3u8"},
        {"missing segments, time-shift", base() + "/mod/live/ts/zonghe/1800000000-1800000012.m3u8?fault=missing"},
        {"garbage bytes", origin() + "/video/a.mp4?fault=garbage"},
        {"server that stalls", origin() + "/video/a.mp4?fault=stall"},
        {"not http", "rtsp://127.0.0.1/live/zonghe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto player = playing(c.url);
            Heard heard(player);
            ASSERT_TRUE(tvapp::test::pumpUntil([&] { return heard.finished(); }, kScreenPatience));
            EXPECT_EQ(heard.lines.back(), "finish 1") << "an error";
            EXPECT_FALSE(player->loadState() & MPMovieLoadStatePlayable) << "never presented as playing";
            EXPECT_FALSE(player->movieView()->currentFrame());
        }
        EXPECT_TRUE(tvapp::test::pumpUntil([] { return tvapp::test::mpvThreadCount() == 0; }, kEventWaitSeconds));
    }
}

// A live playlist whose segments never come is no failure of the source: the player keeps
// waiting for them (never playable, no finish), as the platform's does, until it is stopped.
TEST_F(MpvMovieBackendTest, ALiveStreamWhoseSegmentsNeverComeWaitsUntilStopped) {
    const auto asked = [] {
        const std::string log = backend_->requestLogJson();
        size_t count = 0;
        for (size_t at = log.find("/live/zonghe/"); at != std::string::npos; at = log.find("/live/zonghe/", at + 1))
            ++count;
        return count;
    };
    const size_t before = asked();
    auto player = playing(base() + "/live/zonghe/index.m3u8?fault=missing");
    Heard heard(player);
    // Still asking the backend after several failed segments: waiting, not given up.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return asked() >= before + 6; }, 4 * kScreenPatience));
    EXPECT_FALSE(heard.finished());
    EXPECT_FALSE(player->loadState() & MPMovieLoadStatePlayable);
    EXPECT_FALSE(player->movieView()->currentFrame());
    player->stop();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return heard.finished(); }, kScreenPatience));
    EXPECT_EQ(heard.lines.back(), "finish 0") << "stopped, as the viewer's Back stops it";
    player.reset();
    EXPECT_TRUE(tvapp::test::pumpUntil([] { return tvapp::test::mpvThreadCount() == 0; }, kScreenPatience));
}

TEST_F(MpvMovieBackendTest, TheSystemsProxyCarriesTheStreamAndNothingLogsItsQuery) {
    // Only through the proxy (the backend, which answers a proxy's requests as their origin) is
    // the address reachable: its own port refuses.
    const std::string proxy = "127.0.0.1:" + std::to_string(backend_->port());
    tvapp::test::ScopedProxySettings settings({[proxy](const std::string& name) -> std::optional<std::string> {
        if (name == "http_proxy") return proxy;
        return std::nullopt;
    }});
    platform::LogCapture log;
    {
        const std::string secret = "token=s3cr3t";
        auto player = playing("http://127.0.0.1:" + std::to_string(tvapp::test::HttpTestServer::closedPort()) +
                              "/video/proxied.mp4?" + secret);
        Heard heard(player);
        EXPECT_TRUE(
            tvapp::test::pumpUntil([&] { return player->movieView()->currentFrame() != nullptr; }, kEventWaitSeconds));
        EXPECT_FALSE(heard.finished());
        EXPECT_FALSE(log.contains("s3cr3t")) << log.joined();
        player->stop();
    }
    settings.set({[](const std::string& name) -> std::optional<std::string> {
        if (name == "all_proxy") return "socks5://127.0.0.1:1";
        return std::nullopt;
    }});
    {
        auto player = playing(origin() + "/video/proxied.mp4");
        Heard heard(player);
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return heard.finished(); }, kEventWaitSeconds));
        EXPECT_EQ(heard.lines.back(), "finish 1") << "a proxy the player cannot use is not gone around";
    }
}

}  // namespace
