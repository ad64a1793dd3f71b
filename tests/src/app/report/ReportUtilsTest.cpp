// Picked media into the caches folder: a real movie with its first frame and duration, photos,
// names by time that never meet, and files that are not movies or are too large.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/MovieAsset.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "src/app/report/ReportUtils.h"
#include "tests/src/app/core/StoreFixture.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/VirtualClock.h"

namespace app::report::test {
namespace {

namespace fs = std::filesystem;
using platform::Value;

// Encodes a value as four big-endian bytes, the byte order MP4 box sizes and fields use.
std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// Builds an MP4 box: a 4-byte size that counts the 8 header bytes plus the body, then the
// four-character type, so box("mvhd", "") is 8 bytes long.
std::string box(const std::string& type, const std::string& body) {
    return be32(uint32_t(8 + body.size())) + type + body;
}

// An MP4 whose movie header says `duration` over `timescale`, with a 320 x 240 video track.
std::string handmadeMp4(uint32_t timescale, uint32_t duration) {
    // In the mvhd body, version and flags take 4 bytes and two times take 8 more, so timescale
    // sits at offset 12 and duration at 16; duration over timescale gives seconds, so
    // handmadeMp4(1, 3) lasts 3 s.
    std::string mvhd =
        std::string(4, '\0') + be32(0) + be32(0) + be32(timescale) + be32(duration) + std::string(80, '\0');
    // tkhd stores width and height as 16.16 fixed point, hence the shift by 16.
    std::string tkhd = std::string(4, '\0') + std::string(72, '\0') + be32(320u << 16) + be32(240u << 16);
    // mdat holds 1000 filler bytes, not encoded frames.
    return box("ftyp", "isom" + be32(0) + "isom") + box("moov", box("mvhd", mvhd) + box("trak", box("tkhd", tkhd))) +
           box("mdat", std::string(1000, 'x'));
}

class ReportUtilsTest : public core::test::StoreFixture {
protected:
    // Writes the bytes into a fresh temp directory outside the caches folder, where a picker would
    // hand over a file, and returns the path.
    std::string writeOutside(const std::string& name, const std::string& bytes) {
        const std::string dir = tvapp::test::makeTempDir("picked");
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Draws a 40 by 30 all-black image, used as the picked photo.
    static std::shared_ptr<platform::ui::UIImage> picture() {
        platform::ui::UIGraphicsBeginImageContext({40, 30});
        platform::ui::UIGraphicsGetCurrentContext()->setFillColorWithColor(platform::ui::UIColor::blackColor());
        platform::ui::UIGraphicsGetCurrentContext()->fillRect({{0, 0}, {40, 30}});
        auto image = platform::ui::UIGraphicsGetImageFromCurrentImageContext();
        platform::ui::UIGraphicsEndImageContext();
        return image;
    }
    // Reads a movie from tests/fixtures/movies under the source directory; a failed read fails the
    // test.
    static std::string fixtureMovie(const std::string& name) {
        std::string bytes;
        EXPECT_TRUE(platform::FileUtil::readFile(tvapp::test::sourceDir() + "/tests/fixtures/movies/" + name, bytes));
        return bytes;
    }
    // A JPEG starts with the bytes FF D8; the file must also be longer than two bytes.
    static bool isJpeg(const std::string& path) {
        std::string bytes;
        return platform::FileUtil::readFile(path, bytes) && bytes.size() > 2 && uint8_t(bytes[0]) == 0xFF &&
               uint8_t(bytes[1]) == 0xD8;
    }
};

// Saving a picked movie moves it into the media folder, keeps .mp4, and writes a thumbnail decoded
// from the movie's first frame.
TEST_F(ReportUtilsTest, MovieMovesWithItsRealFirstFrameAsThumbnail) {
    // An H.264 movie of 2.5 s whose first frame is red, green over blue, white.
    const std::string picked = writeOutside("clip.mp4", fixtureMovie("pattern.mp4"));
    auto saved =
        ReportUtils::saveVideoFromMediaInfo(Value(platform::Dictionary::of({{kPickerMediaURL, "file://" + picked}})));
    ASSERT_TRUE(saved);
    // The picked file was moved, not copied, so it no longer exists at its old path.
    EXPECT_FALSE(fs::exists(picked));
    EXPECT_EQ(fs::path(*saved).parent_path().filename(), kReportMediaFolder);
    EXPECT_EQ(fs::path(*saved).extension(), ".mp4");

    auto thumb = ReportUtils::thumbnailPathOfVideo(*saved);
    ASSERT_TRUE(thumb);
    // The thumbnail takes the movie's stem with a .jpg extension, in the same folder.
    EXPECT_EQ(fs::path(*thumb).stem(), fs::path(*saved).stem());
    EXPECT_EQ(fs::path(*thumb).extension(), ".jpg");
    EXPECT_TRUE(isJpeg(*thumb));
    auto written = platform::ui::UIImage::imageWithContentsOfFile(*thumb);
    ASSERT_TRUE(written);
    const auto& pixels = *written->CGImage();
    ASSERT_EQ(pixels.width(), 64);
    ASSERT_EQ(pixels.height(), 48);
    // Samples the centre of each quadrant of the 64 by 48 frame, red at (16,12), green at (48,12),
    // blue at (16,36) and white at (48,36); each channel may be up to 48 away from 0 or 255 to
    // allow for compression.
    const struct {
        int x, y;
        bool r, g, b;
    } quadrants[] = {{16, 12, 1, 0, 0}, {48, 12, 0, 1, 0}, {16, 36, 0, 0, 1}, {48, 36, 1, 1, 1}};
    for (const auto& q : quadrants) {
        const auto seen = pixels.pixelAt(q.x, q.y);
        EXPECT_NEAR(seen.r, q.r * 255, 48) << q.x << "," << q.y;
        EXPECT_NEAR(seen.g, q.g * 255, 48) << q.x << "," << q.y;
        EXPECT_NEAR(seen.b, q.b * 255, 48) << q.x << "," << q.y;
    }
}

// durationOfVideo drops the fraction: 2.5 s gives 2, 3.75 s gives 3, and 1.2 s gives 1, even for
// the sound-only file.
TEST_F(ReportUtilsTest, DurationIsInWholeSecondsTruncated) {
    struct Case {
        const char* movie;
        float seconds;
    };
    const Case cases[] = {{"pattern.mp4", 2}, {"raw.mov", 3}, {"audio.m4a", 1}};  // 2.5, 3.75, 1.2 s
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ReportUtils::durationOfVideo(writeOutside(c.movie, fixtureMovie(c.movie))), c.seconds)
            << c.movie;
}

TEST_F(ReportUtilsTest, FilesThatAreNoMoviesGiveNoDurationAndNoThumbnail) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The cases hold no boxes, nothing at all, a box claiming size 4 (smaller than its own 8-byte
    // header), a box claiming 4000 bytes past the end of the file, an mvhd whose timescale at
    // offset 12 is 0 under a duration of 99, and an mvhd too short to reach the timescale.
    const Case cases[] = {
        {"text", "just some text, no boxes"},
        {"empty", ""},
        {"box_smaller_than_its_header", be32(4) + "moov"},
        {"box_past_the_end", be32(4000) + "moov" + box("mvhd", "")},
        {"zero_timescale", box("moov", box("mvhd", std::string(12, '\0') + be32(0) + be32(99)))},
        {"truncated_header", box("moov", box("mvhd", std::string(6, '\0')))},
    };
    for (const auto& c : cases) {
        const std::string path = writeOutside(std::string(c.name) + ".mp4", c.bytes);
        // The log captured during each case must show "thumbnailImageGenerationError".
        platform::LogCapture log;
        EXPECT_EQ(ReportUtils::durationOfVideo(path), 0) << c.name;
        EXPECT_FALSE(ReportUtils::thumbnailPathOfVideo(path)) << c.name;
        EXPECT_TRUE(log.contains("thumbnailImageGenerationError")) << c.name;
        // A failed thumbnail leaves no .jpg beside the file.
        EXPECT_FALSE(fs::exists(fs::path(path).replace_extension(".jpg"))) << c.name;
    }
    // A file that does not exist also gives a duration of 0.
    EXPECT_EQ(ReportUtils::durationOfVideo("/no/such/file.mp4"), 0);

    // Sound, with a cover picture, has a length but no frame.
    const std::string sound = writeOutside("sound.m4a", fixtureMovie("audio.m4a"));
    platform::LogCapture log;
    // The sound file has a length of 1.2 s but no video frame, so thumbnailOfVideo gives nothing
    // and logs the error.
    EXPECT_FALSE(ReportUtils::thumbnailOfVideo(sound));
    EXPECT_TRUE(log.contains("thumbnailImageGenerationError"));
    EXPECT_FALSE(ReportUtils::thumbnailPathOfVideo(sound));
}

// Photo file names start with the time as year, month, day, hour, minute and second digits and a
// dash, and two saves in the same second still get different names.
TEST_F(ReportUtilsTest, NamesFollowThe24HourClockAndNeverMeet) {
    struct Case {
        double time;
        const char* prefix;
    };
    // The two times are 43200 s, twelve hours, apart; the hour field reads 01 and then 13, which a
    // 12-hour clock would print as 01 both times.
    const Case cases[] = {{1767229503, "20260101010503-"}, {1767272703, "20260101130503-"}};
    std::set<std::string> paths;
    for (const auto& c : cases) {
        // VirtualClock holds the time fixed for both saves in this iteration.
        tvapp::test::VirtualClock clock(c.time);
        for (int i = 0; i < 2; ++i) {  // twice in the same second
            auto path = ReportUtils::savePhotoFromMediaInfo(Value(platform::Dictionary::of(
                {{kPickerOriginalImage, Value(picture())}, {kPickerReferenceURL, "assets-library://1"}})));
            ASSERT_TRUE(path);
            EXPECT_EQ(fs::path(*path).filename().string().rfind(c.prefix, 0), 0u) << *path;
            EXPECT_EQ(fs::path(*path).extension(), ".jpg");
            EXPECT_TRUE(isJpeg(*path));
            paths.insert(*path);
        }
    }
    // Four saves give four distinct paths and four files in the folder, so no save overwrote
    // another.
    EXPECT_EQ(paths.size(), 4u);
    EXPECT_EQ(platform::FileUtil::listDirectory(fs::path(*paths.begin()).parent_path()).size(), 4u);
}

// Only the photo without kPickerReferenceURL, one just taken rather than chosen from the library,
// is also saved to the album, and a dictionary with no image saves nothing.
TEST_F(ReportUtilsTest, PhotosJustTakenAlsoGoToTheAlbum) {
    platform::ui::PhotoAlbum::clearForTesting();
    auto chosen = ReportUtils::savePhotoFromMediaInfo(Value(platform::Dictionary::of(
        {{kPickerOriginalImage, Value(picture())}, {kPickerReferenceURL, "assets-library://1"}})));
    auto taken = ReportUtils::savePhotoFromMediaInfo(
        Value(platform::Dictionary::of({{kPickerOriginalImage, Value(picture())}})));
    ASSERT_TRUE(chosen && taken);
    // The album save waits on the run loop, so pending work is pumped before the album is counted.
    tvapp::test::pumpPending();
    EXPECT_EQ(platform::ui::PhotoAlbum::savedImages().size(), 1u);
    EXPECT_FALSE(ReportUtils::savePhotoFromMediaInfo(Value(platform::Dictionary::make())));
}

// An image marked as rotated is written with its pixels turned, so the saved file is upright with
// no orientation left to apply.
TEST_F(ReportUtilsTest, ARotatedPhotoIsSavedUpright) {
    // 40 x 30 pixels, the ten left columns red, taken with the camera turned: shown 30 x 40 with
    // the red along the top.
    using namespace platform::ui;
    UIGraphicsBeginImageContext({40, 30});
    UIGraphicsGetCurrentContext()->setFillColorWithColor(UIColor::blueColor());
    UIGraphicsGetCurrentContext()->fillRect({{0, 0}, {40, 30}});
    UIGraphicsGetCurrentContext()->setFillColorWithColor(UIColor::redColor());
    UIGraphicsGetCurrentContext()->fillRect({{0, 0}, {10, 30}});
    auto raw = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // Wraps the same pixels with orientation Right at scale 1, so the image displays 30 wide and
    // 40 tall.
    auto turned = UIImage::imageWithCGImage(raw->CGImage(), 1, UIImageOrientationRight);
    auto path = ReportUtils::savePhotoFromMediaInfo(Value(platform::Dictionary::of(
        {{kPickerOriginalImage, Value(turned)}, {kPickerReferenceURL, "assets-library://2"}})));
    ASSERT_TRUE(path);
    auto saved = UIImage::imageWithContentsOfFile(*path);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->CGImage()->width(), 30);
    ASSERT_EQ(saved->CGImage()->height(), 40);
    // Samples the middle column near the top and near the bottom of the saved image.
    const auto top = saved->CGImage()->pixelAt(15, 2), bottom = saved->CGImage()->pixelAt(15, 36);
    EXPECT_GT(top.r, top.b) << "red along the top";
    EXPECT_GT(bottom.b, bottom.r) << "blue below";
}

// A movie keeps its extension, case included, only when it is short, has no space and is not .jpg;
// otherwise the saved name has no extension. A huge movie, a missing file and a non-file URL are
// refused.
TEST_F(ReportUtilsTest, OddExtensionsAreDroppedAndHugeOrMissingMoviesRefused) {
    struct Case {
        const char* name;
        const char* ext;
    };
    // "jpg" is the thumbnail's: a movie named so would have its thumbnail written over it.
    const Case cases[] = {{"a.MOV", ".MOV"}, {"b.m4v", ".m4v"}, {"c.toolongext", ""},
                          {"d.m p4", ""},    {"e", ""},         {"f.jpg", ""}};
    for (const auto& c : cases) {
        // Each case is a 3 s handmade movie with no real frames.
        const std::string picked = writeOutside(c.name, handmadeMp4(1, 3));
        auto saved = ReportUtils::saveVideoFromMediaInfo(Value(platform::Dictionary::of({{kPickerMediaURL, picked}})));
        ASSERT_TRUE(saved) << c.name;
        EXPECT_EQ(fs::path(*saved).extension().string(), c.ext) << c.name;
    }
    // 2 GiB, sparse: refused, and the picked copy, which no report will hold, removed.
    const std::string huge = writeOutside("huge.mp4", "");
    // truncate grows the empty file to 0x80000000 bytes, 2 GiB, without writing any data.
    ASSERT_EQ(::truncate(huge.c_str(), 0x80000000LL), 0);
    EXPECT_FALSE(ReportUtils::saveVideoFromMediaInfo(Value(platform::Dictionary::of({{kPickerMediaURL, huge}}))));
    EXPECT_FALSE(fs::exists(huge));
    // A file URL to a missing file and an http URL both give nothing.
    EXPECT_FALSE(ReportUtils::saveVideoFromMediaInfo(
        Value(platform::Dictionary::of({{kPickerMediaURL, "file:///no/such/movie.mp4"}}))));
    EXPECT_FALSE(
        ReportUtils::saveVideoFromMediaInfo(Value(platform::Dictionary::of({{kPickerMediaURL, "http://h/m.mp4"}}))));
}

// A movie named like a thumbnail keeps its own bytes, beside a thumbnail of its own.
TEST_F(ReportUtilsTest, AMovieNamedLikeItsThumbnailIsNotWrittenOver) {
    const std::string movie = fixtureMovie("pattern.mp4");
    // Because of its .jpg name the movie is saved without an extension, so its .jpg thumbnail gets
    // a path of its own.
    const std::string picked = writeOutside("holiday.jpg", movie);
    auto saved =
        ReportUtils::saveVideoFromMediaInfo(Value(platform::Dictionary::of({{kPickerMediaURL, "file://" + picked}})));
    ASSERT_TRUE(saved);
    auto thumb = ReportUtils::thumbnailPathOfVideo(*saved);
    ASSERT_TRUE(thumb);
    EXPECT_NE(*thumb, *saved);
    std::string kept;
    ASSERT_TRUE(platform::FileUtil::readFile(*saved, kept));
    // The saved movie must match the fixture byte for byte.
    EXPECT_TRUE(kept == movie) << "the movie was written over";
    EXPECT_TRUE(isJpeg(*thumb));
}

// The picked copy goes whether the move worked or not: moved in (as a copy when the media
// folder lies on another file system), or left unmoved (a file where the folder must be).
TEST_F(ReportUtilsTest, ThePickedCopyNeverStaysBehind) {
    struct Case {
        const char* name;
        bool crossDevice, folderBlocked, saved;
    };
    // crossDevice makes FileUtil treat moves as across file systems, so the movie arrives as a
    // copy; folderBlocked puts a plain file where the media folder must be, so saving fails.
    const Case cases[] = {{"moved", false, false, true},
                          {"copied across file systems", true, false, true},
                          {"folder blocked", false, true, false}};
    const std::string movie = fixtureMovie("pattern.mp4");
    // The folder is kReportMediaFolder under the caches directory, where saved movies land.
    const fs::path folder = fs::path(platform::Paths::cachesDirectory()) / kReportMediaFolder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no media folder, so neither a blocking file nor an earlier copy
        // carries over.
        fs::remove_all(folder);
        if (c.folderBlocked) std::ofstream(folder.string()) << "not a folder";
        // A callable turns cross-device moves on, and the nullptr call right after the save turns
        // them off before any assertion can end the iteration early.
        if (c.crossDevice) platform::FileUtil::setCrossDeviceMovesForTesting([] {});
        const std::string picked = writeOutside("clip.mp4", movie);
        auto saved = ReportUtils::saveVideoFromMediaInfo(Value(platform::Dictionary::of({{kPickerMediaURL, picked}})));
        platform::FileUtil::setCrossDeviceMovesForTesting(nullptr);
        // In every case, saved or not, the picked file is gone.
        EXPECT_FALSE(fs::exists(picked));
        ASSERT_EQ(saved.has_value(), c.saved);
        if (!saved) continue;
        std::string bytes;
        ASSERT_TRUE(platform::FileUtil::readFile(*saved, bytes));
        EXPECT_TRUE(bytes == movie);
    }
    // Removes the folder so a blocking file does not remain for later tests.
    fs::remove_all(folder);
}

}  // namespace
}  // namespace app::report::test
