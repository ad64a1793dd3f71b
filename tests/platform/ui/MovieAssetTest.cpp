// Movies read with FFmpeg: real frames of H.264, raw and PNG tracks at a time, turned upright by
// the display matrix; durations from the container; files without decodable video refused,
// pictures past the budget too, and what a file of many tracks or hostile sample tables may
// cost. The movies are tests/fixtures/movies (see generate.sh there).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "platform/foundation/Handle.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/MovieAsset.h"
#include "platform/ui/UIImage.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::ui::CMTime;
using platform::ui::MovieAsset;
using platform::ui::RGBA8;

std::string movie(const std::string& name) { return tvapp::test::sourceDir() + "/tests/fixtures/movies/" + name; }
std::string fixtureClip() { return tvapp::test::fixtureDir() + "/clip.mp4"; }

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = tvapp::test::makeTempDir("movie") + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

uint32_t readBe32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = at; i < at + 4; ++i) v = v << 8 | uint8_t(bytes[i]);
    return v;
}

struct Colour {
    const char* name;
    int r, g, b;
};
constexpr Colour kRed{"red", 255, 0, 0}, kGreen{"green", 0, 255, 0}, kBlue{"blue", 0, 0, 255},
    kWhite{"white", 255, 255, 255}, kMagenta{"magenta", 255, 0, 255}, kCyan{"cyan", 0, 255, 255},
    kYellow{"yellow", 255, 255, 0}, kBlack{"black", 0, 0, 0};

// The picture's four quadrants, at their centres, are these colours (within `levels`: what lossy
// video and its colour conversion change).
struct Quadrants {
    Colour topLeft, topRight, bottomLeft, bottomRight;
};

void expectQuadrants(const platform::ui::CGImage& image, const Quadrants& expected, int levels = 40) {
    const int w = image.width(), h = image.height();
    const struct {
        const char* where;
        int x, y;
        Colour colour;
    } points[] = {{"top left", w / 4, h / 4, expected.topLeft},
                  {"top right", 3 * w / 4, h / 4, expected.topRight},
                  {"bottom left", w / 4, 3 * h / 4, expected.bottomLeft},
                  {"bottom right", 3 * w / 4, 3 * h / 4, expected.bottomRight}};
    for (const auto& p : points) {
        const RGBA8 seen = image.pixelAt(p.x, p.y);
        EXPECT_NEAR(seen.r, p.colour.r, levels) << p.where << " should be " << p.colour.name;
        EXPECT_NEAR(seen.g, p.colour.g, levels) << p.where << " should be " << p.colour.name;
        EXPECT_NEAR(seen.b, p.colour.b, levels) << p.where << " should be " << p.colour.name;
        EXPECT_EQ(seen.a, 255) << p.where;
    }
}

TEST(MovieAsset, FramesAreTheDecodedPicturesAtTheirTimeUpright) {
    struct Case {
        const char* name;
        std::string path;
        CMTime time;
        int width, height;
        Quadrants quadrants;
    };
    const Case cases[] = {
        {"H.264, its first frame", movie("pattern.mp4"), {0, 60}, 64, 48, {kRed, kGreen, kBlue, kWhite}},
        {"H.264 at 1.5 s, decoded on from its only key frame",
         movie("pattern.mp4"),
         {90, 60},
         64,
         48,
         {kMagenta, kCyan, kYellow, kBlack}},
        {"H.264 at its very end", movie("pattern.mp4"), {5, 2}, 64, 48, {kMagenta, kCyan, kYellow, kBlack}},
        {"H.264 turned a quarter anticlockwise", movie("turned.mp4"), {0, 600}, 48, 64, {kGreen, kWhite, kRed, kBlue}},
        {"H.264 in a transport stream, probed", movie("pattern.ts"), {0, 60}, 64, 48, {kRed, kGreen, kBlue, kWhite}},
        {"H.264 in fragments, as recorded",
         movie("recorded.mp4"),
         {90, 60},
         64,
         48,
         {kMagenta, kCyan, kYellow, kBlack}},
        {"raw RGB in QuickTime: encoded pixels, not widened",
         movie("raw.mov"),
         {0, 60},
         16,
         12,
         {kRed, kGreen, kBlue, kWhite}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = MovieAsset::assetWithPath(c.path);
        ASSERT_TRUE(asset);
        EXPECT_TRUE(asset->isMovie());
        EXPECT_EQ(asset->width(), c.width);
        EXPECT_EQ(asset->height(), c.height);
        platform::ErrorRef error;
        auto frame = asset->copyFrameAtTime(c.time, &error);
        ASSERT_TRUE(frame) << (error ? error->localizedDescription() : "");
        ASSERT_EQ(frame->CGImage()->width(), c.width);
        ASSERT_EQ(frame->CGImage()->height(), c.height);
        expectQuadrants(*frame->CGImage(), c.quadrants);
    }
}

// The movie with its video track's display matrix set to the 2 x 2 part given (a b / c d).
std::string withMatrix(std::string bytes, int a, int b, int c, int d) {
    const size_t header = bytes.find("tkhd");
    EXPECT_NE(header, std::string::npos);
    EXPECT_EQ(bytes[header + 4], 0) << "a version 0 track header";
    const size_t matrix = header + 4 + 40;  // after version, times, ids, layer, volume
    const auto fixed = [](int v) { return be32(static_cast<uint32_t>(v * 65536)); };
    bytes.replace(matrix, 8, fixed(a) + fixed(b));
    bytes.replace(matrix + 12, 8, fixed(c) + fixed(d));
    return bytes;
}

// The colours come back as they were before encoding, by the matrix and the range the movie is
// tagged with. The movies are lossless and their colours mid-way, where a wrong matrix or range
// moves a channel 10 to 16 levels.
TEST(MovieAsset, ColoursFollowTheMatrixAndRangeTheMovieIsTaggedWith) {
    constexpr Colour kOrange{"orange", 0xe0, 0x80, 0x20}, kTeal{"teal", 0x20, 0xa0, 0xc0},
        kOlive{"olive", 0x40, 0x60, 0x20}, kLavender{"lavender", 0xd0, 0xd0, 0xf0};
    for (const char* name : {"bt709.mp4", "full.mp4"}) {
        SCOPED_TRACE(name);
        auto asset = MovieAsset::assetWithPath(movie(name));
        ASSERT_TRUE(asset);
        platform::ErrorRef error;
        auto frame = asset->copyFrameAtTime({0, 60}, &error);
        ASSERT_TRUE(frame) << (error ? error->localizedDescription() : "");
        expectQuadrants(*frame->CGImage(), {kOrange, kTeal, kOlive, kLavender}, 4);
    }
}

// Asked for a smaller picture (a thumbnail's), the frame comes reduced, upright, its shorter
// side the size asked; never enlarged.
TEST(MovieAsset, AFrameComesReducedToTheSizeAsked) {
    struct Case {
        const char* name;
        std::string path;
        int minimumSide;
        int width, height;
        Quadrants quadrants;
    };
    const Case cases[] = {
        {"H.264 halved", movie("pattern.mp4"), 24, 32, 24, {kRed, kGreen, kBlue, kWhite}},
        {"H.264 turned, halved", movie("turned.mp4"), 24, 24, 32, {kGreen, kWhite, kRed, kBlue}},
        {"a side already shorter", movie("pattern.mp4"), 60, 64, 48, {kRed, kGreen, kBlue, kWhite}},
        {"raw RGB, not enlarged", movie("raw.mov"), 100, 16, 12, {kRed, kGreen, kBlue, kWhite}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = MovieAsset::assetWithPath(c.path);
        ASSERT_TRUE(asset);
        platform::ErrorRef error;
        auto frame = asset->copyFrameAtTime({0, 60}, c.minimumSide, &error);
        ASSERT_TRUE(frame) << (error ? error->localizedDescription() : "");
        ASSERT_EQ(frame->CGImage()->width(), c.width);
        ASSERT_EQ(frame->CGImage()->height(), c.height);
        expectQuadrants(*frame->CGImage(), c.quadrants);
    }
}

// The picture's corner pixels are the quadrants' colours (within the few levels the colour
// conversion of a lossless picture moves them).
void expectCorners(const platform::ui::CGImage& image, const Quadrants& expected) {
    const int w = image.width(), h = image.height();
    const struct {
        const char* where;
        int x, y;
        Colour colour;
    } corners[] = {{"top left", 0, 0, expected.topLeft},
                   {"top right", w - 1, 0, expected.topRight},
                   {"bottom left", 0, h - 1, expected.bottomLeft},
                   {"bottom right", w - 1, h - 1, expected.bottomRight}};
    for (const auto& c : corners) {
        const RGBA8 seen = image.pixelAt(c.x, c.y);
        EXPECT_NEAR(seen.r, c.colour.r, 4) << c.where << " should be " << c.colour.name;
        EXPECT_NEAR(seen.g, c.colour.g, 4) << c.where << " should be " << c.colour.name;
        EXPECT_NEAR(seen.b, c.colour.b, 4) << c.where << " should be " << c.colour.name;
        EXPECT_EQ(seen.a, 255) << c.where;
    }
}

TEST(MovieAsset, TheDisplayMatrixTurnsAndFlipsThePicture) {
    // raw.mov is 16 x 12: red, green over blue, white; odd.mov (PNG) 7 x 5, its quadrants uneven.
    struct Case {
        const char* name;
        int a, b, c, d;
        int width, height;
        Quadrants quadrants;
    };
    const Case cases[] = {
        {"as encoded", 1, 0, 0, 1, 16, 12, {kRed, kGreen, kBlue, kWhite}},
        {"quarter clockwise (a phone held upright)", 0, 1, -1, 0, 12, 16, {kBlue, kRed, kWhite, kGreen}},
        {"half turn", -1, 0, 0, -1, 16, 12, {kWhite, kBlue, kGreen, kRed}},
        {"quarter anticlockwise", 0, -1, 1, 0, 12, 16, {kGreen, kWhite, kRed, kBlue}},
        {"mirrored across", -1, 0, 0, 1, 16, 12, {kGreen, kRed, kWhite, kBlue}},
        {"upside down", 1, 0, 0, -1, 16, 12, {kBlue, kWhite, kRed, kGreen}},
        {"transposed", 0, 1, 1, 0, 12, 16, {kRed, kBlue, kGreen, kWhite}},
        {"transposed the other way", 0, -1, -1, 0, 12, 16, {kWhite, kGreen, kBlue, kRed}},
    };
    const std::string raw = readAll(movie("raw.mov")), odd = readAll(movie("odd.mov"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = MovieAsset::assetWithPath(write("turned.mov", withMatrix(raw, c.a, c.b, c.c, c.d)));
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->width(), c.width);
        EXPECT_EQ(asset->height(), c.height);
        auto frame = asset->copyFrameAtTime({0, 60}, nullptr);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->CGImage()->width(), c.width);
        ASSERT_EQ(frame->CGImage()->height(), c.height);
        expectQuadrants(*frame->CGImage(), c.quadrants);
        expectCorners(*frame->CGImage(), c.quadrants);

        const bool across = c.width < c.height;
        auto oddAsset = MovieAsset::assetWithPath(write("odd.mov", withMatrix(odd, c.a, c.b, c.c, c.d)));
        ASSERT_TRUE(oddAsset);
        auto oddFrame = oddAsset->copyFrameAtTime({0, 60}, nullptr);
        ASSERT_TRUE(oddFrame);
        ASSERT_EQ(oddFrame->CGImage()->width(), across ? 5 : 7);
        ASSERT_EQ(oddFrame->CGImage()->height(), across ? 7 : 5);
        expectCorners(*oddFrame->CGImage(), c.quadrants);
    }
}

TEST(MovieAsset, DurationIsTheContainers) {
    struct Case {
        const char* name;
        std::string path;
        double seconds;
    };
    const Case cases[] = {
        {"H.264 MP4", movie("pattern.mp4"), 2.5},
        {"H.264 in a transport stream", movie("pattern.ts"), 2.5},
        {"raw QuickTime", movie("raw.mov"), 3.75},
        {"sound alone", movie("audio.m4a"), 1.2},
        {"one PNG picture for 12 s", fixtureClip(), 12},
        // Its header names the picture's size but no duration: the file is probed for it.
        {"H.264 in fragments, as recorded", movie("recorded.mp4"), 2.5},
    };
    for (const auto& c : cases) {
        auto asset = MovieAsset::assetWithPath(c.path);
        ASSERT_TRUE(asset) << c.name;
        ASSERT_GT(asset->duration().timescale, 0) << c.name;
        EXPECT_NEAR(double(asset->duration().value) / asset->duration().timescale, c.seconds, 0.01) << c.name;
    }
}

TEST(MovieAsset, AMovieOfPicturesShowsItsPicture) {
    // The fixture clip holds one PNG picture for its 12 s: a dark caption band at the foot, a
    // sky at the top.
    auto movie = MovieAsset::assetWithPath(fixtureClip());
    ASSERT_TRUE(movie);
    auto frame = movie->copyFrameAtTime({600, 600}, nullptr);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size().width, 320);
    EXPECT_EQ(frame->size().height, 240);
    const auto band = frame->CGImage()->pixelAt(300, 230), sky = frame->CGImage()->pixelAt(5, 5);
    EXPECT_LT(band.r + band.g + band.b, 150);
    EXPECT_NE(sky.b, band.b);
}

// A black greyscale PNG of w x h pixels, compressed row by row.
std::string blackPng(uint32_t w, uint32_t h) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    std::vector<unsigned char> row(w + 1, 0);  // no filter, black
    std::string idat;
    unsigned char out[1 << 16];
    for (uint32_t y = 0; y <= h; ++y) {
        const bool last = y == h;
        z.next_in = last ? nullptr : row.data();
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.append(reinterpret_cast<const char*>(out), sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    const auto chunk = [](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
    };
    const std::string header = be32(w) + be32(h) + std::string{8, 0, 0, 0, 0};  // 8-bit grey
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", "");
}

// A list of files in a folder of its own, with a copy of the test movie `movie` beside it.
std::string listBeside(const std::string& name, const std::string& list) {
    const std::string folder = tvapp::test::makeTempDir("list");
    std::ofstream(folder + "/" + name, std::ios::binary) << readAll(movie(name));
    std::ofstream(folder + "/list.mp4", std::ios::binary) << list;
    return folder + "/list.mp4";
}

TEST(MovieAsset, FilesWithoutDecodableVideoHaveNoFrame) {
    const std::string pattern = readAll(movie("pattern.mp4")), clip = readAll(fixtureClip());
    // Every picture's bytes zeroed: the media data box after its size and name.
    const size_t pictures = pattern.find("mdat");
    ASSERT_NE(pictures, std::string::npos);
    size_t pictureBytes = 0;
    for (size_t i = pictures - 4; i < pictures; ++i) pictureBytes = pictureBytes << 8 | uint8_t(pattern[i]);
    ASSERT_LT(pictures + pictureBytes, pattern.size());
    std::string blanked = pattern;
    blanked.replace(pictures + 4, pictureBytes - 8, std::string(pictureBytes - 8, '\0'));
    std::string renamed = clip;  // the PNG track said to be H.264
    renamed.replace(clip.find("png "), 4, "avc1");
    struct Case {
        const char* name;
        std::string path;
        bool isMovie;
    };
    const Case cases[] = {
        {"sound with a cover picture", movie("audio.m4a"), true},
        {"text", write("notes.mp4", "just some text, nothing to play"), false},
        {"empty", write("empty.mp4", ""), false},
        {"cut before its index", write("cut.mp4", pattern.substr(0, pattern.size() / 2)), false},
        {"its pictures blanked", write("blank.mp4", blanked), true},
        {"pictures that are no H.264", write("other.mp4", renamed), true},
        {"a folder", tvapp::test::makeTempDir("folder"), false},
        // No container a camera writes: FFmpeg would read the movies they name.
        {"a list of files naming a movie beside it",
         listBeside("pattern.mp4", "ffconcat version 1.0\nfile 'pattern.mp4'\n"), false},
        {"a playlist naming a movie",
         write("list.m3u8",
               "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:2.5,\n" + movie("pattern.mp4") + "\n#EXT-X-ENDLIST\n"),
         false},
        {"a still picture", write("still.png", blackPng(600, 400)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = MovieAsset::assetWithPath(c.path);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->isMovie(), c.isMovie);
        platform::ErrorRef error;
        EXPECT_FALSE(asset->copyFrameAtTime({0, 60}, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), EINVAL);
    }
    EXPECT_FALSE(MovieAsset::assetWithPath("/no/such/movie.mp4"));

    auto asset = MovieAsset::assetWithPath(movie("pattern.mp4"));
    ASSERT_TRUE(asset);
    platform::ErrorRef error;
    EXPECT_FALSE(asset->copyFrameAtTime({3, 1}, &error)) << "3 s of a 2.5 s movie";
    EXPECT_TRUE(error);
}

// The fixture clip (one PNG picture in an MP4) with `png` for its picture: its one sample, first
// in the media data, and the sample size table changed to match.
std::string clipOfPicture(const std::string& png) {
    std::string clip = readAll(fixtureClip());
    const size_t media = clip.find("mdat") - 4;
    const size_t sizes = clip.find("stsz") + 4 + 4;  // after version and flags
    EXPECT_EQ(readBe32(clip, sizes + 4), 1u) << "one sample";
    const uint32_t old = readBe32(clip, media) - 8;
    EXPECT_EQ(media + 8 + old, clip.size()) << "the media data last";
    const size_t entry = readBe32(clip, sizes) != 0 ? sizes : sizes + 8;
    clip.replace(entry, 4, be32(static_cast<uint32_t>(png.size())));
    clip.replace(media, 4, be32(static_cast<uint32_t>(png.size() + 8)));
    return clip.replace(media + 8, old, png);
}

TEST(MovieAsset, PicturesPastThePixelBudgetAreRefused) {
    // 48 M pixels of a still picture in a movie: a few dozen KB that would decode to 200 MB.
    auto huge = MovieAsset::assetWithPath(write("huge.mp4", clipOfPicture(blackPng(8000, 6000))));
    ASSERT_TRUE(huge);
    platform::ErrorRef error;
    EXPECT_FALSE(huge->copyFrameAtTime({0, 60}, &error));
    EXPECT_TRUE(error);
    // Within the budget the same picture decodes.
    auto fits = MovieAsset::assetWithPath(write("fits.mp4", clipOfPicture(blackPng(600, 400))));
    ASSERT_TRUE(fits);
    auto frame = fits->copyFrameAtTime({0, 60}, nullptr);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->CGImage()->pixelAt(300, 200), (RGBA8{0, 0, 0, 255}));
}

// The movie with its one track held `tracks` times: each copy a track box of its own (its own
// id) over the same samples, so the file stays small however many tracks it names.
std::string withTracks(const std::string& bytes, int tracks) {
    const size_t moov = bytes.find("moov") - 4;
    const size_t trak = bytes.find("trak", moov) - 4;
    EXPECT_LT(moov, trak);
    const std::string track = bytes.substr(trak, readBe32(bytes, trak));
    const size_t id = track.find("tkhd") + 4 + 4 + 8;  // after version, flags and two times
    std::string copies;
    for (int n = 2; n <= tracks; ++n) copies += std::string(track).replace(id, 4, be32(static_cast<uint32_t>(n)));
    std::string out = bytes;
    out.insert(trak + track.size(), copies);
    return out.replace(moov, 4, be32(readBe32(bytes, moov) + static_cast<uint32_t>(copies.size())));
}

// Resident memory from /proc/self/status ("VmHWM": the peak since the last reset, "VmRSS": now).
uint64_t residentBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field) + 1)) * 1024;
    return 0;
}

// Whatever a file names, what it costs is bounded before anything is decoded: no more tracks
// than a camera writes, and of those only the first video's probed and decoded. (Each extra
// track of the 720p movie, probed, costs its own decoder and frames.)
TEST(MovieAsset, AFileOfManyTracksCostsNoMoreThanItsFirstVideo) {
    struct Case {
        const char* name;
        std::string path;
        bool isMovie;
        int width, height;
    };
    const Case cases[] = {
        {"40 tracks of 720p video", write("wide.mp4", withTracks(readAll(movie("wide.mp4")), 40)), true, 1280, 720},
        {"300 tracks, more than a camera writes", write("many.mp4", withTracks(readAll(movie("pattern.mp4")), 300)),
         false, 0, 0},
    };
    constexpr uint64_t kBound = uint64_t(48) << 20;  // one 720p decode, under the sanitizers, is well inside
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak from what is resident now
        const uint64_t before = residentBytes("VmRSS:");
        auto asset = MovieAsset::assetWithPath(c.path);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->isMovie(), c.isMovie);
        EXPECT_EQ(asset->width(), c.width);
        EXPECT_EQ(asset->height(), c.height);
        platform::ErrorRef error;
        auto frame = asset->copyFrameAtTime({0, 60}, &error);
        EXPECT_EQ(bool(frame), c.isMovie) << (error ? error->localizedDescription() : "");
        const uint64_t peak = residentBytes("VmHWM:");
        EXPECT_LT(peak - std::min(peak, before), kBound) << "peak " << (peak >> 20) << " MB, before " << (before >> 20);
    }
}

// However far into the movie the frame, the demuxer hands out no packet of a track other than
// the first video's.
TEST(MovieAsset, OnlyTheFirstVideoIsRead) {
    auto asset = MovieAsset::assetWithPath(write("tracks.mp4", withTracks(readAll(movie("pattern.mp4")), 8)));
    ASSERT_TRUE(asset);
    const uint64_t before = MovieAsset::otherStreamPacketsForTesting();
    platform::ErrorRef error;
    auto frame = asset->copyFrameAtTime({12, 5}, &error);
    ASSERT_TRUE(frame) << (error ? error->localizedDescription() : "");
    expectQuadrants(*frame->CGImage(), {kMagenta, kCyan, kYellow, kBlack});
    EXPECT_EQ(MovieAsset::otherStreamPacketsForTesting(), before);
}

// A transport stream's header names no picture size, so the file is probed, which decodes a
// little of it: under the same pixel budget as a frame, so a picture past it (8192 x 5120, 42 M
// pixels) costs the decoder's tables for that size (some 40 MB) but no picture (over 200 MB
// decoded, under the sanitizers).
TEST(MovieAsset, AProbedPicturePastTheBudgetIsNeverDecoded) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const uint64_t before = residentBytes("VmRSS:");
    auto asset = MovieAsset::assetWithPath(movie("huge.ts"));
    ASSERT_TRUE(asset);
    EXPECT_TRUE(asset->isMovie());
    platform::ErrorRef error;
    EXPECT_FALSE(asset->copyFrameAtTime({0, 60}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EINVAL);
    const uint64_t peak = residentBytes("VmHWM:");
    constexpr uint64_t kBound = uint64_t(96) << 20;
    EXPECT_LT(peak - std::min(peak, before), kBound) << "peak " << (peak >> 20) << " MB, before " << (before >> 20);
}

// A frame is converted once, straight into the picture handed out at the size asked: its memory
// is the decoded frame's and that picture's, with no full-size picture besides.
TEST(MovieAsset, AFrameCostsItsDecodeAndThePictureAskedFor) {
    constexpr int kWidth = 8192, kHeight = 4320;  // 35 M pixels: within the budget
    const std::string path = write("big.mp4", clipOfPicture(blackPng(kWidth, kHeight)));
    auto asset = MovieAsset::assetWithPath(path);
    ASSERT_TRUE(asset);
    constexpr uint64_t kDecoded = uint64_t(kWidth) * kHeight, kPicture = 4 * kDecoded, kMargin = uint64_t(48) << 20;
    struct Case {
        const char* name;
        int minimumSide;
        int width, height;
        uint64_t bound;
    };
    const Case cases[] = {
        {"whole", 0, kWidth, kHeight, kDecoded + kPicture + kMargin},
        {"for a thumbnail", 150, 284, 150, kDecoded + kMargin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream("/proc/self/clear_refs") << "5";
        const uint64_t before = residentBytes("VmRSS:");
        auto frame = asset->copyFrameAtTime({0, 60}, c.minimumSide, nullptr);
        const uint64_t peak = residentBytes("VmHWM:");
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->CGImage()->width(), c.width);
        EXPECT_EQ(frame->CGImage()->height(), c.height);
        EXPECT_EQ(frame->CGImage()->pixelAt(c.width - 1, c.height - 1), (RGBA8{0, 0, 0, 255}));
        EXPECT_LT(peak - std::min(peak, before), c.bound)
            << "peak " << (peak >> 20) << " MB, before " << (before >> 20);
    }
}

// A box of `type` holding `contents`.
std::string box(const std::string& type, const std::string& contents) {
    return be32(static_cast<uint32_t>(8 + contents.size())) + type + contents;
}

// The boxes `parents` (each the first of its type) grown by `by` bytes.
std::string resized(std::string bytes, std::initializer_list<const char*> parents, int64_t by) {
    for (const char* parent : parents) {
        const size_t at = bytes.find(parent) - 4;
        bytes.replace(at, 4, be32(static_cast<uint32_t>(readBe32(bytes, at) + by)));
    }
    return bytes;
}

// The first box of `type` replaced by `with`, and the boxes holding it resized to match.
std::string replaced(std::string bytes, const char* type, const std::string& with,
                     std::initializer_list<const char*> parents) {
    const size_t at = bytes.find(type) - 4;
    const uint32_t old = readBe32(bytes, at);
    bytes.replace(at, old, with);
    return resized(std::move(bytes), parents, static_cast<int64_t>(with.size()) - old);
}

// pattern.mp4 (its index after its samples) whose track's tables describe `samples` samples of
// one byte, each `ticks` long: one size for every sample in the size table, which so takes no
// room, and one run of them in the time and chunk tables. The size table where FFmpeg reads it:
// in the sample table, or at the track's end in its user data, where the demuxer meets it last.
std::string manySamples(uint32_t samples, uint32_t ticks = 1024, bool inUserData = false) {
    std::string bytes = readAll(movie("pattern.mp4"));
    const size_t times = bytes.find("stts") - 4, chunks = bytes.find("stsc") - 4;
    bytes.replace(times + 16, 8, be32(samples) + be32(ticks));  // the first entry: count, ticks
    bytes.replace(chunks + 20, 4, be32(samples));               // the first chunk's samples
    const std::string sizes = box("stsz", be32(0) + be32(1) + be32(samples));
    if (!inUserData) return replaced(bytes, "stsz", sizes, {"moov", "trak", "mdia", "minf", "stbl"});
    const size_t track = bytes.find("trak") - 4;
    bytes.insert(track + readBe32(bytes, track), box("udta", sizes));
    return resized(bytes, {"moov", "trak"}, static_cast<int64_t>(sizes.size()) + 8);
}

// recorded.mp4 (fragments) whose one fragment runs `samples` samples of the track's default size.
std::string manyFragmentSamples(uint32_t samples) {
    const std::string bytes = readAll(movie("recorded.mp4"));
    const size_t fragment = bytes.find("moof") - 4, run = bytes.find("trun") - 4;
    const uint32_t shorter = readBe32(bytes, run) - 20;
    // Flags: a data offset alone, from the fragment's start to its samples after the media box's header.
    const std::string runBox = box("trun", be32(1) + be32(samples) + be32(readBe32(bytes, fragment) - shorter + 8));
    return replaced(bytes, "trun", runBox, {"moof", "traf"});
}

// `bytes` made from pattern.mp4 whose track's one edit shows `milliseconds` of its media from
// `mediaTime` (in the media's ticks, 10240 a second).
std::string withEdit(std::string bytes, uint32_t milliseconds, uint32_t mediaTime) {
    const size_t edit = bytes.find("elst") + 4 + 8;  // after the version, flags and count
    return bytes.replace(edit, 8, be32(milliseconds) + be32(mediaTime));
}

// `bytes` made from pattern.mp4 whose track's edit list shows its media `edits` times over.
std::string withEdits(const std::string& bytes, uint32_t edits) {
    const size_t list = bytes.find("elst") - 4;
    const std::string edit = bytes.substr(list + 16, 12);  // the one edit: duration, media time, rate
    std::string entries;
    for (uint32_t n = 0; n < edits; ++n) entries += edit;
    return replaced(bytes, "elst", box("elst", be32(0) + be32(edits) + entries), {"moov", "trak", "edts"});
}

// `bytes` in a file of `size` bytes, free space after them.
std::string padded(const std::string& bytes, size_t size) {
    return bytes + box("free", std::string(size - bytes.size() - 8, '\0'));
}

// pattern.mp4's track held 16 times, each copy claiming `samples` one-byte samples (of a tenth
// of a second, its edit list showing them all), in a file of `bytes` bytes: each track fits in
// the file on its own.
std::string manyTracks(uint32_t samples, size_t bytes) {
    return padded(withTracks(withEdit(manySamples(samples), samples * 100, 0), 16), bytes);
}

// `bytes` with the tables of its track number `track` (from 0) rewritten in place to claim
// `samples` one-byte samples of `ticks` each, in one run and one chunk: what is left of each table
// stays in its box, unread.
std::string claiming(std::string bytes, int track, uint32_t samples, uint32_t ticks) {
    size_t at = bytes.find("trak");
    for (int n = 0; n < track; ++n) at = bytes.find("trak", at + 4);
    const auto rewrite = [&](const char* table, const std::string& fields) {
        bytes.replace(bytes.find(table, at) + 8, fields.size(), fields);  // after the type, version and flags
    };
    rewrite("stts", be32(1) + be32(samples) + be32(ticks));
    rewrite("stsc", be32(1) + be32(1) + be32(samples) + be32(1));
    rewrite("stsz", be32(1) + be32(samples));
    return bytes;
}

// sound.mp4 claiming two hours: 240 frames a second of 64 ticks (of 15360) and AAC sound in
// samples of 1024 ticks (of 48000), in 2 MB: about 2.1 M samples, as a long slow motion has.
std::string twoHoursWithSound() {
    constexpr uint32_t kSeconds = 2 * 3600;
    const std::string claims =
        claiming(claiming(readAll(movie("sound.mp4")), 0, 240 * kSeconds, 64), 1, 48000 * kSeconds / 1024, 1024);
    return claims + box("free", std::string((2 << 20) - claims.size() - 8, '\0'));
}

// The movie box of `bytes` (its last box) compressed into one, as old QuickTime could write.
std::string withCompressedMovie(const std::string& bytes) {
    const size_t at = bytes.find("moov") - 4;
    const std::string movie = bytes.substr(at);
    uLongf size = compressBound(static_cast<uLong>(movie.size()));
    std::string packed(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(movie.data()),
                       static_cast<uLong>(movie.size())),
              Z_OK);
    packed.resize(size);
    const std::string compressed =
        box("cmov", box("dcom", "zlib") + box("cmvd", be32(static_cast<uint32_t>(movie.size())) + packed));
    return bytes.substr(0, at) + box("moov", compressed);
}

// A file's sample tables may describe far more samples than it holds, for which FFmpeg's demuxer
// would build an index entry each (seconds and a gigabyte for 40 M), and many tracks may each
// describe as many as it holds, the index holding them all. The tables are read first and such a
// file is no movie, the demuxer never opening it; an ordinary movie of any kind still is, a long
// one with its sound too.
TEST(MovieAsset, SampleTablesClaimingMoreThanTheFileHoldsAreRefused) {
    constexpr uint32_t kMany = 10'000'000;
    // 1 M samples a 100000th of a second each, in a file that holds 1 M bytes of them.
    std::string quick = manySamples(1'000'000, 1);
    const size_t header = quick.find("mdhd") - 4;
    quick.replace(header + 20, 4, be32(100'000));  // its timescale
    quick += box("free", std::string(1 << 20, '\0'));
    const std::string tag = std::string("ID3\4\0\0\0\0\0\x10", 10) + std::string(16, '\0');
    // The movie box named free space: FFmpeg, finding no movie, reads it as one all the same.
    const auto freed = [](std::string bytes) { return bytes.replace(bytes.find("moov"), 4, "free"); };
    struct Case {
        const char* name;
        std::string path;
        bool isMovie;
    };
    const Case cases[] = {
        {"10 M one-byte samples in a 2 KB file", write("many.mp4", manySamples(kMany)), false},
        {"the size table in the track's user data", write("hidden.mp4", manySamples(kMany, 1024, true)), false},
        {"after an ID3 tag, which the demuxer reads past", write("tagged.mp4", tag + manySamples(kMany)), false},
        {"a fragment of 10 M samples", write("fragment.mp4", manyFragmentSamples(kMany)), false},
        {"in a compressed movie box", write("compressed.mp4", withCompressedMovie(manySamples(kMany))), false},
        {"in a movie box named free space", write("freed.mp4", freed(manySamples(kMany))), false},
        {"more samples a second than a camera writes", write("quick.mp4", quick), false},
        {"16 tracks of 256000 one-byte samples in 256 KB", write("tracks.mp4", manyTracks(256'000, 256 << 10)), false},
        {"a track of 4000 samples its edit list shows 1001 times",
         write("edits.mp4", padded(withEdits(manySamples(4000), 1001), 64 << 10)), false},
        {"H.264, its index after its samples", movie("pattern.mp4"), true},
        {"H.264 in fragments", movie("recorded.mp4"), true},
        {"H.264, its movie box named free space", write("freed.mp4", freed(readAll(movie("pattern.mp4")))), true},
        {"raw RGB, one size for every sample", movie("raw.mov"), true},
        {"PCM sound, 48000 samples a second", movie("pcm.mov"), true},
        {"AAC sound", movie("audio.m4a"), true},
        {"H.264 at 240 fps with AAC sound", movie("sound.mp4"), true},
        {"2 h of it, 2.1 M samples", write("long.mp4", twoHoursWithSound()), true},
        {"16 tracks of 250000 one-byte samples in 256 KB", write("tracks.mp4", manyTracks(250'000, 256 << 10)), true},
        {"a PNG picture", fixtureClip(), true},
        {"a transport stream", movie("pattern.ts"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t opens = MovieAsset::demuxerOpensForTesting();
        auto asset = MovieAsset::assetWithPath(c.path);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->isMovie(), c.isMovie);
        EXPECT_EQ(MovieAsset::demuxerOpensForTesting() > opens, c.isMovie) << "whether the demuxer opened it";
        if (c.isMovie) continue;
        platform::ErrorRef error;
        EXPECT_FALSE(asset->copyFrameAtTime({0, 60}, &error));
        const std::string text = error ? error->localizedDescription() : "no error";
        EXPECT_TRUE(error && error->code() == EINVAL && text.find("sample tables") != std::string::npos) << text;
    }
}

// FFmpeg keeps the samples an edit list leaves out, from the key frame before the ones it shows to
// the next key frame after them, in its index to be discarded, and its seek walks a run of them
// over and over (a track of 40 k one-byte samples shown 2.5 s took a quarter of a second, of 250 k
// 24 s). A file keeping more than a movie does is refused; the edit lists phones and trims write
// (a priming offset, a cut in a group of pictures) still show their frames, sought.
TEST(MovieAsset, AnEditListKeepingManySamplesOnlyToDiscardIsRefused) {
    struct Refusal {
        const char* name;
        std::string path;
        bool isMovie;
    };
    // pattern.mp4 has one key frame, its edit list shows 2.5 s: the samples after it are kept.
    const Refusal refusals[] = {
        {"40 k samples, 2.5 s shown", write("kept.mp4", padded(manySamples(40'000), 64 << 10)), false},
        {"25 k samples, 2.5 s shown", write("kept.mp4", padded(manySamples(25'025), 64 << 10)), false},
        {"15 k samples, 2.5 s shown, as a long group of pictures cut by a trim keeps",
         write("kept.mp4", padded(manySamples(15'025), 64 << 10)), true},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        auto asset = MovieAsset::assetWithPath(c.path);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->isMovie(), c.isMovie);
        if (c.isMovie) continue;
        platform::ErrorRef error;
        EXPECT_FALSE(asset->copyFrameAtTime({1, 1}, &error));
        const std::string text = error ? error->localizedDescription() : "no error";
        EXPECT_TRUE(error && error->code() == EINVAL && text.find("sample tables") != std::string::npos) << text;
    }
    struct Frame {
        const char* name;
        std::string path;
        CMTime time;
        Quadrants quadrants;
    };
    const std::string pattern = readAll(movie("pattern.mp4"));
    const Frame frames[] = {
        {"H.264 shown whole", movie("pattern.mp4"), {12, 10}, {kMagenta, kCyan, kYellow, kBlack}},
        {"AAC sound past its priming offset", movie("sound.mp4"), {1, 2}, {kRed, kGreen, kBlue, kWhite}},
        {"B-frames and AAC sound, each past a priming offset",
         movie("primed.mp4"),
         {12, 10},
         {kMagenta, kCyan, kYellow, kBlack}},
        {"B-frames, before the second key frame", movie("primed.mp4"), {9, 10}, {kRed, kGreen, kBlue, kWhite}},
        {"trimmed to 1.5 s from 0.5 s, its first frame",
         write("trim.mp4", withEdit(pattern, 1500, 5120)),
         {0, 1},
         {kRed, kGreen, kBlue, kWhite}},
        {"trimmed, at 0.7 s: 1.2 s of its media",
         write("trim.mp4", withEdit(pattern, 1500, 5120)),
         {7, 10},
         {kMagenta, kCyan, kYellow, kBlack}},
    };
    for (const auto& c : frames) {
        SCOPED_TRACE(c.name);
        auto asset = MovieAsset::assetWithPath(c.path);
        ASSERT_TRUE(asset);
        EXPECT_TRUE(asset->isMovie());
        platform::ErrorRef error;
        auto frame = asset->copyFrameAtTime(c.time, &error);
        ASSERT_TRUE(frame) << (error ? error->localizedDescription() : "");
        expectQuadrants(*frame->CGImage(), c.quadrants);
    }
}

// Whether `work` ends within a generous time. One held in the open of the FIFO at `fifo` is let
// go (the other end opened and closed, again and again) before this answers.
bool endsWhileAFifoWaits(const std::function<void()>& work, const std::string& fifo) {
    auto done = std::async(std::launch::async, work);
    const bool ended = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        platform::UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    return ended;
}

// The picture folder may change under the picker: a movie the asset opened is read from what
// was opened, and a FIFO where a movie was listed is no movie, at once.
TEST(MovieAsset, AFifoIsNoMovieAndNeverHoldsTheReader) {
    const std::string folder = tvapp::test::makeTempDir("fifo");
    const std::string fifo = folder + "/clip.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::shared_ptr<MovieAsset> asset;
    ASSERT_TRUE(endsWhileAFifoWaits([&] { asset = MovieAsset::assetWithPath(fifo); }, fifo));
    ASSERT_TRUE(asset);
    EXPECT_FALSE(asset->isMovie());

    // A movie replaced by a FIFO after it was opened.
    const std::string path = write("replaced.mp4", readAll(movie("pattern.mp4")));
    auto opened = MovieAsset::assetWithPath(path);
    ASSERT_TRUE(opened);
    ASSERT_EQ(std::rename(fifo.c_str(), path.c_str()), 0);
    std::shared_ptr<platform::ui::UIImage> frame;
    platform::ErrorRef error;
    ASSERT_TRUE(endsWhileAFifoWaits([&] { frame = opened->copyFrameAtTime({0, 60}, &error); }, path));
    ASSERT_TRUE(frame) << (error ? error->localizedDescription() : "");
    expectQuadrants(*frame->CGImage(), {kRed, kGreen, kBlue, kWhite});
}

}  // namespace
