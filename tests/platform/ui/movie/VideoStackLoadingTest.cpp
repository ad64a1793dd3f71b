// The video stack (FFmpeg, libmpv) is no library the dynamic loader maps at start: a program
// built as the application is (this one) maps FFmpeg at its first movie read and libmpv at its
// first player, and without them reads no movie, with a clear error, and plays as a build without
// libmpv does. libheif, with the HEVC decoders it brings, is mapped at the first HEIF photo read
// the same way. Each case runs in a fresh process of this program, which has read no movie yet.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/foundation/Handle.h"
#include "platform/foundation/LoadedLibrary.h"
#include "platform/foundation/Log.h"
#include "platform/ui/MPMoviePlayerController.h"
#include "platform/ui/MovieAsset.h"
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
            require(mapped("libmpv.so"), "libmpv mapped once a player is made");
            require(dynamic_cast<MpvMovieBackend*>(player->backendForTesting()), "the player plays through libmpv");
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
            require(!dynamic_cast<MpvMovieBackend*>(player->backendForTesting()), "the player keeps the default");
            player->play();
            require(tvapp::test::pumpUntil([&] { return player->playbackState() == MPMoviePlaybackStatePlaying; }),
                    "the player plays as the default does");
            require(log.contains("movie player: would play file://"), "the player logs what it would play");
            requireFFmpegMapped(false, "without the video stack");
            require(!mapped("libmpv.so"), "libmpv not mapped without the video stack");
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
