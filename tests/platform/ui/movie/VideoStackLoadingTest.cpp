// The video stack (FFmpeg, libmpv) is no library the dynamic loader maps at start: a program
// built as the application is (this one) maps FFmpeg at its first movie read and libmpv from its
// first player on (on a thread of its own, while the main loop turns), and without them reads no
// movie, with a clear error, and plays as a build without libmpv does. libheif, with the HEVC
// decoders it brings, is mapped at the first HEIF photo read the same way. Each case runs in a
// fresh process of this program, which has read no movie yet.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/foundation/Handle.h"
#include "platform/foundation/LoadedLibrary.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MpvSession.h"
#include "platform/ui/MPMoviePlayerController.h"
#include "platform/ui/MovieAsset.h"
#include "platform/ui/MoviePlayerView.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/movie/MpvMovieBackend.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace platform::ui;

constexpr const char* kFFmpeg[] = {"libavutil.so", "libavcodec.so", "libavformat.so", "libswscale.so"};

// Whether a library whose file name starts with `name` ("libavformat.so") is mapped in this
// process.
bool mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, name.size(), name) == 0) return true;
    }
    return false;
}

// Ends the child process as failed, saying what was not so: the parent shows its standard error.
void require(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "not so: %s\n", what.c_str());
    std::_Exit(1);
}

void requireFFmpegMapped(bool expected, const std::string& when) {
    for (const char* library : kFFmpeg)
        require(mapped(library) == expected, std::string(library) + (expected ? " mapped " : " not mapped ") + when);
}

std::string movie() { return tvapp::test::sourceDir() + "/tests/fixtures/movies/pattern.mp4"; }
std::string heicPhoto() { return tvapp::test::sourceDir() + "/tests/fixtures/photos/photo.heic"; }

class VideoStackLoading : public testing::Test {
protected:
    // Each case in a process of its own, started afresh (not forked from this one, which may
    // have read movies already).
    VideoStackLoading() : style_(GTEST_FLAG_GET(death_test_style)) { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    ~VideoStackLoading() override { GTEST_FLAG_SET(death_test_style, style_); }

private:
    std::string style_;
};

TEST_F(VideoStackLoading, LoadsAtTheFirstMovieReadAndTheFirstPlayerNotAtStart) {
    EXPECT_EXIT(
        {
            requireFFmpegMapped(false, "at start");
            require(!mapped("libmpv.so"), "libmpv not mapped at start");
            require(!mapped("libheif.so"), "libheif not mapped at start");
            auto asset = MovieAsset::assetWithPath(movie());
            require(asset && asset->isMovie(), "the movie read");
            requireFFmpegMapped(true, "once a movie is read");
            require(!mapped("libmpv.so"), "libmpv not mapped before a player");
            MpvMovieBackend::install();
            auto player = MPMoviePlayerController::create("file://" + movie());
            require(dynamic_cast<MpvMovieBackend*>(player->backendForTesting()), "the player plays through libmpv");
            require(tvapp::test::pumpUntil([] { return mapped("libmpv.so"); }), "libmpv mapped once a player is made");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(VideoStackLoading, WithoutItNoMovieIsReadAndPlayersLogWhatTheyWouldPlay) {
    EXPECT_EXIT(
        {
            platform::LoadedLibrary::refuseLoadsForTesting(true);
            platform::LogCapture log;
            auto asset = MovieAsset::assetWithPath(movie());
            require(asset && !asset->isMovie(), "a movie file, readable, is no movie");
            platform::ErrorRef error;
            require(!asset->copyFrameAtTime({0, 60}, &error), "no frame");
            require(error && error->code() == ENOSYS &&
                        error->localizedDescription().find("Movies cannot be read: libavutil.so") != std::string::npos,
                    "the error names what is missing: " + (error ? error->localizedDescription() : std::string()));
            require(log.contains("movie reader: FFmpeg's libraries cannot be loaded"), "the reason logged");

            MpvMovieBackend::install();
            auto player = MPMoviePlayerController::create("file://" + movie());
            player->play();  // asked before the load fails
            require(tvapp::test::pumpUntil([&] { return player->playbackState() == MPMoviePlaybackStatePlaying; }),
                    "the player plays as the default does");
            require(!dynamic_cast<MpvMovieBackend*>(player->backendForTesting()),
                    "the player goes on with the default");
            require(log.contains("movie player: would play file://"), "the player logs what it would play");
            require(!dynamic_cast<MpvMovieBackend*>(MPMoviePlayerController::create(movie())->backendForTesting()),
                    "a later player keeps the default from the start");
            requireFFmpegMapped(false, "without the video stack");
            require(!mapped("libmpv.so"), "libmpv not mapped without the video stack");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// libmpv's load holds no turn of the main loop: a tap's play waits for the library while the
// loop goes on, then plays; a player stopped or let go meanwhile opens nothing once it is there.
TEST_F(VideoStackLoading, TheMainLoopTurnsWhileLibmpvLoadsAndPlaysOnceItIsThere) {
    EXPECT_EXIT(
        {
            platform::media::MpvSession::holdLibraryLoadForTesting(true);
            MpvMovieBackend::install();
            auto player = MPMoviePlayerController::create("file://" + movie());
            player->view()->setFrame(CGRectMake(0, 0, 160, 90));
            player->prepareToPlay();
            player->play();
            bool turned = false;
            platform::RunLoop::main().post([&] { turned = true; });
            require(tvapp::test::pumpUntil([&] { return turned; }), "the main loop turns while libmpv loads");
            require(!mapped("libmpv.so"), "libmpv not mapped while its load is held");
            require(player->playbackState() == MPMoviePlaybackStateStopped, "nothing plays before libmpv is there");

            platform::media::MpvSession::holdLibraryLoadForTesting(false);
            require(tvapp::test::pumpUntil([&] {
                        return player->movieView()->currentFrame() &&
                               player->playbackState() == MPMoviePlaybackStatePlaying;
                    }),
                    "the player plays, with a picture, once libmpv is there");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(VideoStackLoading, APlayerStoppedOrLetGoWhileLibmpvLoadsOpensNothing) {
    EXPECT_EXIT(
        {
            platform::media::MpvSession::holdLibraryLoadForTesting(true);
            platform::LogCapture log;
            MpvMovieBackend::install();
            auto stopped = MPMoviePlayerController::create("file://" + movie());
            int finishes = 0;
            auto token = platform::NotificationCenter::defaultCenter().addObserver(
                MPMoviePlayerPlaybackDidFinishNotification, stopped,
                [&](const platform::Notification&) { ++finishes; });
            stopped->play();
            stopped->stop();
            auto dropped = MPMoviePlayerController::create("file://" + movie());
            dropped->play();
            dropped.reset();
            bool loaded = false;  // heard after the players, which asked first
            platform::media::MpvSession::loadLibraryAsync([&](bool ok) { loaded = ok; });

            platform::media::MpvSession::holdLibraryLoadForTesting(false);
            require(tvapp::test::pumpUntil([&] { return loaded; }), "libmpv loaded");
            tvapp::test::pumpPending();
            require(finishes == 1, "the stopped player finished once");
            require(stopped->playbackState() == MPMoviePlaybackStateStopped, "the stopped player stays stopped");
            require(!log.contains("movie player: opening"), "no player opened its movie");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(VideoStackLoading, LibheifLoadsAtTheFirstHeifPhotoReadAndWithoutItNoneIsRead) {
    struct Case {
        const char* name;
        bool refused;
    };
    for (const Case c : {Case{"libheif there", false}, Case{"libheif missing", true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                platform::LoadedLibrary::refuseLoadsForTesting(c.refused);
                platform::LogCapture log;
                require(!mapped("libheif.so"), "libheif not mapped before a photo is read");
                const auto photo = UIImage::uprightImageWithContentsOfFile(heicPhoto(), UIImage::kMaximumLibraryPixels);
                require(bool(photo) == !c.refused, c.refused ? "no photo" : "the photo read");
                require(!photo || (photo->size().width == 64 && photo->size().height == 48), "the photo's size");
                require(mapped("libheif.so") == !c.refused, "libheif mapped once read");
                require(log.contains("picture reader: libheif cannot be loaded") == c.refused, "the reason logged");
                std::_Exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
}

}  // namespace
