#include "platform/ui/HeifReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CairoContext.h"
#include "platform/ui/ImageCodec.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "tests/platform/ui/HeifFileBuilder.h"
#include "tests/support/TestEnvironment.h"

using namespace platform::ui;
using tvapp::test::gridItem;
using tvapp::test::heicOf;
using tvapp::test::heifFileOf;
using tvapp::test::HeifItem;
using tvapp::test::HevcTile;
using tvapp::test::hevcTileOf;
using tvapp::test::thumbnailItem;
using tvapp::test::tileItem;

namespace {

CGImageRef filled(int w, int h, const UIColorRef& colour) {
    auto ctx = CairoContext::createForUIKit({double(w), double(h)}, 1);
    ctx->setFillColorWithColor(colour);
    ctx->fillRect(CGRectMake(0, 0, w, h));
    return ctx->makeImage();
}

bool near(const RGBA8& p, const RGBA8& want) {
    constexpr int kTolerance = 40;  // HEVC's loss on a flat colour
    return std::abs(p.r - want.r) <= kTolerance && std::abs(p.g - want.g) <= kTolerance &&
           std::abs(p.b - want.b) <= kTolerance && p.a == 255;
}

constexpr RGBA8 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

UIColorRef colourOf(const RGBA8& c) { return UIColor::colorWithRed(c.r / 255.0, c.g / 255.0, c.b / 255.0, 1); }

HevcTile tileOf(int side, const RGBA8& colour) { return hevcTileOf(*filled(side, side, colourOf(colour))); }

// The HEIF file decoded as the picker does: from memory and from a file, whole and reduced.
struct Decodes {
    CGImageRef whole, reduced, wholeFromFile, reducedFromFile;
};

Decodes decodeEachWay(const std::string& bytes, int minimumSide) {
    const std::string path = tvapp::test::makeTempDir("heif-reader") + "/photo.heic";
    std::ofstream(path, std::ios::binary) << bytes;
    auto fromFile = [&](const PictureDecodeOptions& options) {
        const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), std::fclose);
        EXPECT_NE(file, nullptr);
        return file ? decodePictureFile(file.get(), options).image : nullptr;
    };
    const PictureDecodeOptions whole{UIImage::kMaximumLibraryPixels, 0, false, {}, true};
    const PictureDecodeOptions reduced{UIImage::kMaximumLibraryPixels, minimumSide, false, {}, true};
    return {decodePicture(bytes, whole).image, decodePicture(bytes, reduced).image, fromFile(whole), fromFile(reduced)};
}

}  // namespace

// libheif decodes every tile a grid lists, however many fall outside its picture: a grid of more
// rows or columns of tiles than cover its picture (the last reaching past its edges) is refused
// before anything is decoded, whichever of the file's pictures it makes. Grids as encoders make
// them are read.
TEST(HeifReader, AGridOfMoreTilesThanItsPictureNeedsIsRefusedBeforeAnyIsDecoded) {
    const HevcTile tile = tileOf(64, kRed);
    auto listed = [](size_t times) { return std::vector<uint16_t>(times, 1); };
    const HeifItem hostileGrid = gridItem(255, 255, 128, 128, listed(255UL * 255));
    HeifItem declaringLess = gridItem(2, 2, 128, 128, listed(4));
    declaringLess.properties = {tvapp::test::ispeBox(64, 64)};
    HeifItem hostileThumbnail = gridItem(255, 255, 128, 128, listed(255UL * 255));
    hostileThumbnail.thumbnailOf = 2;
    const struct {
        const char* name;
        std::string bytes;
        int width, height;  // 0: refused
    } cases[] = {
        {"one 64 x 64 tile listed 255 x 255 times for 128 x 128", heifFileOf({tileItem(tile), hostileGrid}, 2), 0, 0},
        {"3 x 3 tiles for 128 x 128: a row and a column past it",
         heifFileOf({tileItem(tile), gridItem(3, 3, 128, 128, listed(9))}, 2), 0, 0},
        {"2 x 2 tiles making 128 x 128, declared 64 x 64", heifFileOf({tileItem(tile), declaringLess}, 2), 0, 0},
        {"a thumbnail of 255 x 255 tiles",
         heifFileOf({tileItem(tile), gridItem(4, 4, 256, 256, listed(16)), hostileThumbnail}, 2), 0, 0},
        {"2 x 2 tiles for 128 x 128", heifFileOf({tileItem(tile), gridItem(2, 2, 128, 128, listed(4))}, 2), 128, 128},
        {"3 x 3 tiles for 130 x 130, the last row and column partly in it",
         heifFileOf({tileItem(tile), gridItem(3, 3, 130, 130, listed(9))}, 2), 130, 130},
        {"libheif's own: one tile, past its 64 x 48 picture", heicOf(*filled(64, 48, colourOf(kRed))), 64, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int decodesBefore = heifDecodesStartedForTesting();
        const Decodes decoded = decodeEachWay(c.bytes, 32);
        if (c.width == 0) {
            EXPECT_FALSE(decoded.whole || decoded.reduced || decoded.wholeFromFile || decoded.reducedFromFile);
            EXPECT_EQ(heifDecodesStartedForTesting(), decodesBefore) << "refused only once decoding";
            continue;
        }
        for (const CGImageRef& image : {decoded.whole, decoded.wholeFromFile}) {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width(), c.width);
            EXPECT_EQ(image->height(), c.height);
            EXPECT_TRUE(near(image->pixelAt(c.width - 1, c.height - 1), kRed));
        }
        EXPECT_NE(decoded.reduced, nullptr);
        EXPECT_NE(decoded.reducedFromFile, nullptr);
    }
}

// A thumbnail larger than its picture is no thumbnail: a reduced decode reads the picture
// instead, as it does with no thumbnail. One the picture's size is read.
TEST(HeifReader, AThumbnailLargerThanItsPictureGivesWayToThePicture) {
    const HevcTile picture = tileOf(64, kRed);
    const struct {
        const char* name;
        int thumbnailSide;
        RGBA8 shown;  // reduced: the thumbnail's blue, or the picture's red
    } cases[] = {
        {"a thumbnail of 128 x 128", 128, kRed},
        {"a thumbnail of the picture's 64 x 64", 64, kBlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decodes decoded = decodeEachWay(
            heifFileOf({tileItem(picture, false), thumbnailItem(tileOf(c.thumbnailSide, kBlue), 1)}, 1), 32);
        for (const CGImageRef& image : {decoded.reduced, decoded.reducedFromFile}) {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width(), 32);  // either way averaged in blocks of 2
            EXPECT_TRUE(near(image->pixelAt(16, 16), c.shown));
        }
        for (const CGImageRef& image : {decoded.whole, decoded.wholeFromFile}) {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width(), 64);
            EXPECT_TRUE(near(image->pixelAt(32, 32), kRed));
        }
    }
}

// Of a file's thumbnails, a reduced decode reads the smallest whose sides both reach the minimum,
// wherever the file lists it; the picture where none does.
TEST(HeifReader, AReducedDecodeReadsTheSmallestThumbnailLargeEnough) {
    const HevcTile picture = tileOf(256, kRed), small = tileOf(64, kGreen), middle = tileOf(128, kBlue),
                   large = tileOf(192, kWhite);
    const struct {
        const char* name;
        std::vector<const HevcTile*> thumbnails;
        int minimumSide;
        RGBA8 shown;
        int side;
    } cases[] = {
        {"smallest first", {&small, &middle, &large}, 100, kBlue, 128},
        {"largest first", {&large, &middle, &small}, 100, kBlue, 128},
        {"the smallest large enough", {&large, &middle, &small}, 64, kGreen, 64},
        {"none large enough: the picture", {&small, &middle, &large}, 200, kRed, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HeifItem> items = {tileItem(picture, false)};
        for (const HevcTile* thumbnail : c.thumbnails) items.push_back(thumbnailItem(*thumbnail, 1));
        const Decodes decoded = decodeEachWay(heifFileOf(items, 1), c.minimumSide);
        for (const CGImageRef& image : {decoded.reduced, decoded.reducedFromFile}) {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width(), c.side);
            EXPECT_TRUE(near(image->pixelAt(c.side / 2, c.side / 2), c.shown));
        }
    }
}

// A coded picture may reach past its declared size to a whole coding block of up to 64 pixels a
// side, as an encoder rounds it up: libheif's own photos of sides off the blocks (100 x 60 coded
// as 104 x 64) and under one block (48 x 32 coded as 64 x 64) are read. One reaching further is
// refused, as a damaged file and not for its size.
TEST(HeifReader, ACodedPictureReachesPastItsDeclaredSizeToAWholeBlockAndNoFurther) {
    const struct {
        const char* name;
        std::string bytes;
        int width, height;  // 0: refused
    } cases[] = {
        {"libheif's own 100 x 60", heicOf(*filled(100, 60, colourOf(kRed))), 100, 60},
        {"libheif's own 48 x 32", heicOf(*filled(48, 32, colourOf(kRed))), 48, 32},
        {"a 512 x 512 picture declaring 100 x 100",
         heifFileOf({tvapp::test::pictureDeclaring(tileOf(512, kRed), 100, 100)}, 1), 0, 0},
        {"a 256 x 256 picture declaring 40 x 40",
         heifFileOf({tvapp::test::pictureDeclaring(tileOf(256, kRed), 40, 40)}, 1), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decodes decoded = decodeEachWay(c.bytes, 32);  // neither reduced
        if (c.width == 0) {
            EXPECT_FALSE(decoded.whole || decoded.reduced || decoded.wholeFromFile || decoded.reducedFromFile);
            EXPECT_EQ(decodePicture(c.bytes, {UIImage::kMaximumLibraryPixels, 0, false, {}, true}).tooLarge,
                      std::nullopt);
            continue;
        }
        for (const CGImageRef& image :
             {decoded.whole, decoded.wholeFromFile, decoded.reduced, decoded.reducedFromFile}) {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width(), c.width);
            EXPECT_EQ(image->height(), c.height);
            EXPECT_TRUE(near(image->pixelAt(c.width / 2, c.height / 2), kRed));
        }
    }
}
