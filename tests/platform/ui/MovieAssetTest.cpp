// Movie files read by their boxes: both movie header versions, 64-bit box sizes, the picture
// size from the track header, frames within and past the movie, and files that are no movies.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/ui/CGImage.h"
#include "platform/ui/MovieAsset.h"
#include "platform/ui/UIImage.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::ui::CMTime;
using platform::ui::MovieAsset;

std::string be(uint64_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += char(v >> (8 * i));
    return out;
}
std::string box(const std::string& type, const std::string& body) { return be(8 + body.size(), 4) + type + body; }
// A box written with the 64-bit size form.
std::string largeBox(const std::string& type, const std::string& body) {
    return be(1, 4) + type + be(16 + body.size(), 8) + body;
}
std::string mvhd0(uint32_t timescale, uint32_t duration) {
    return box("mvhd",
               std::string(4, '\0') + be(0, 4) + be(0, 4) + be(timescale, 4) + be(duration, 4) + std::string(80, '\0'));
}
std::string mvhd1(uint32_t timescale, uint64_t duration) {
    return box("mvhd", std::string(1, '\1') + std::string(3, '\0') + be(0, 8) + be(0, 8) + be(timescale, 4) +
                           be(duration, 8) + std::string(80, '\0'));
}
std::string tkhd(uint32_t w, uint32_t h) {
    return box("tkhd", std::string(76, '\0') + be(w << 16, 4) + be(h << 16, 4));
}

std::string write(const std::string& bytes) {
    static int n = 0;
    const std::string path = tvapp::test::makeTempDir("movie") + "/m" + std::to_string(n++) + ".mp4";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(MovieAsset, ReadsDurationAndPictureSizeFromTheBoxes) {
    struct Case {
        const char* name;
        std::string bytes;
        int64_t value;
        int32_t timescale;
        double width, height;
    };
    const Case cases[] = {
        {"version 0", box("moov", mvhd0(600, 7530) + box("trak", tkhd(640, 360))), 7530, 600, 640, 360},
        {"version 1", box("moov", mvhd1(90000, 5000000000ULL)), 5000000000LL, 90000, 160, 120},
        {"64-bit sizes", largeBox("ftyp", "isom") + largeBox("moov", mvhd0(30, 90)), 90, 30, 160, 120},
        {"audio track first", box("moov", mvhd0(1, 2) + box("trak", tkhd(0, 0)) + box("trak", tkhd(320, 240))), 2, 1,
         320, 240},
    };
    for (const auto& c : cases) {
        auto asset = MovieAsset::assetWithPath(write(c.bytes));
        ASSERT_TRUE(asset) << c.name;
        EXPECT_TRUE(asset->isMovie()) << c.name;
        EXPECT_EQ(asset->duration().value, c.value) << c.name;
        EXPECT_EQ(asset->duration().timescale, c.timescale) << c.name;
        EXPECT_EQ(asset->width(), c.width) << c.name;
        EXPECT_EQ(asset->height(), c.height) << c.name;
    }
}

TEST(MovieAsset, FramesOnlyWithinAMovie) {
    auto asset = MovieAsset::assetWithPath(write(box("moov", mvhd0(10, 50) + box("trak", tkhd(64, 48)))));
    ASSERT_TRUE(asset);
    platform::ErrorRef error;
    auto frame = asset->copyFrameAtTime({0, 60}, &error);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size().width, 64);
    EXPECT_FALSE(error);
    EXPECT_FALSE(asset->copyFrameAtTime({6, 1}, &error));  // 6 s of a 5 s movie
    ASSERT_TRUE(error);

    auto notMovie = MovieAsset::assetWithPath(write(box("free", "nothing here")));
    ASSERT_TRUE(notMovie);
    EXPECT_FALSE(notMovie->isMovie());
    EXPECT_EQ(notMovie->duration().timescale, 0);
    error.reset();
    EXPECT_FALSE(notMovie->copyFrameAtTime({0, 60}, &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(MovieAsset::assetWithPath("/no/such/movie.mp4"));
}

TEST(MovieAsset, DeeplyNestedOrEndlessBoxesEndTheWalk) {
    std::string nested = mvhd0(1, 1);
    for (int i = 0; i < 64; ++i) nested = box(i % 2 ? "moov" : "trak", nested);
    auto deep = MovieAsset::assetWithPath(write(nested));
    ASSERT_TRUE(deep);
    EXPECT_FALSE(deep->isMovie());
    // Many empty boxes: the walk stops at its limit.
    std::string many;
    for (int i = 0; i < 10000; ++i) many += box("free", "");
    auto wide = MovieAsset::assetWithPath(write(many + box("moov", mvhd0(1, 1))));
    ASSERT_TRUE(wide);
    EXPECT_FALSE(wide->isMovie());
}

}  // namespace

namespace {

TEST(MovieAsset, AMovieOfPicturesShowsItsFirstPicture) {
    // The fixture clip holds one PNG picture: its frames are that picture (a dark caption band
    // at the foot, a sky at the top); a track of other samples gets the grey placeholder.
    const std::string clip = tvapp::test::sourceDir() + "/tools/fixture-backend/fixtures/clip.mp4";
    auto movie = MovieAsset::assetWithPath(clip);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->duration().value / movie->duration().timescale, 12);
    auto frame = movie->copyFrameAtTime({600, 600}, nullptr);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size().width, 320);
    EXPECT_EQ(frame->size().height, 240);
    const auto band = frame->CGImage()->pixelAt(300, 230), sky = frame->CGImage()->pixelAt(5, 5);
    EXPECT_LT(band.r + band.g + band.b, 150);
    EXPECT_NE(sky.b, band.b);

    std::ifstream in(clip, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t format = bytes.find("png ");
    ASSERT_NE(format, std::string::npos);
    bytes.replace(format, 4, "avc1");
    auto other = MovieAsset::assetWithPath(write(bytes));
    auto placeholder = other->copyFrameAtTime({0, 600}, nullptr);
    ASSERT_TRUE(placeholder);
    const auto grey = placeholder->CGImage()->pixelAt(160, 120);
    EXPECT_EQ(grey.r, grey.b);
    EXPECT_EQ(grey.r, grey.g);
}

}  // namespace
