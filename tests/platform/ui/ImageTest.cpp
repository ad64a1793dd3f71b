#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/ui/CairoContext.h"
#include "platform/ui/ImageCodec.h"
#include "platform/ui/LargeDecodeGate.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "tests/platform/ui/HeapUse.h"
#include "tests/platform/ui/HeifFileBuilder.h"
#include "tests/platform/ui/PickerFixtures.h"
#include "tests/platform/ui/PictureFixtures.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

using namespace platform::ui;
using platform::ui::test::quadrantJPEG;
using tvapp::test::blackPNG;
using tvapp::test::declaringSize;
using tvapp::test::HeapUse;
using tvapp::test::heapUseMeasurable;
using tvapp::test::heapUseOf;
using tvapp::test::heicOf;
using tvapp::test::jpegSegment;
using tvapp::test::progressiveJPEG;
using tvapp::test::UiTest;
using tvapp::test::withLastScanRepeated;

namespace {

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A w x h image whose top half is `top` and bottom half `bottom`.
UIImageRef twoTone(int w, int h, UIColorRef top, UIColorRef bottom) {
    auto ctx = CairoContext::createForUIKit({double(w), double(h)}, 1);
    ctx->setFillColorWithColor(top);
    ctx->fillRect(CGRectMake(0, 0, w, h / 2.0));
    ctx->setFillColorWithColor(bottom);
    ctx->fillRect(CGRectMake(0, h / 2.0, w, h / 2.0));
    return UIImage::imageWithCGImage(ctx->makeImage());
}

bool near(const RGBA8& p, int r, int g, int b, int tolerance = 12) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance &&
           p.a == 255;
}

// A JPEG with an EXIF orientation tag inserted after the start-of-image marker.
std::string withExifOrientation(const std::string& jpeg, int orientation) {
    std::string tiff = std::string("MM\0\x2a\0\0\0\x08", 8);
    tiff += std::string("\0\x01", 2);                                                        // one entry
    tiff += std::string("\x01\x12\0\x03\0\0\0\x01", 8);                                      // orientation, SHORT, 1
    tiff += std::string("\0", 1) + static_cast<char>(orientation) + std::string("\0\0", 2);  // value
    tiff += std::string("\0\0\0\0", 4);                                                      // no next IFD
    std::string payload = std::string("Exif\0\0", 6) + tiff;
    size_t len = payload.size() + 2;
    std::string segment =
        std::string("\xFF\xE1", 2) + static_cast<char>(len >> 8) + static_cast<char>(len & 0xFF) + payload;
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// The JPEG up to the end of its start-of-scan header: everything but the picture data.
std::string headerOnly(const std::string& jpeg) {
    size_t sos = jpegSegment(jpeg, 0xDA);
    EXPECT_NE(sos, std::string::npos);
    return jpeg.substr(
        0, sos + 2 + (static_cast<unsigned char>(jpeg[sos + 2]) << 8 | static_cast<unsigned char>(jpeg[sos + 3])));
}

std::string gifDeclaring(unsigned w, unsigned h) {
    auto le16 = [](unsigned v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
    return "GIF89a" + le16(w) + le16(h) + std::string("\0\0\0,\0\0\0\0", 8) + le16(w) + le16(h) +
           std::string("\0\x02\x02\x44\x01\0;", 7);
}
}  // namespace

using ImageTest = UiTest;

TEST_F(ImageTest, PngRoundTripKeepsPixels) {
    auto img = twoTone(6, 4, UIColor::redColor(), UIColor::colorWithRed(0, 0, 1, 0.5));
    std::string png = UIImagePNGRepresentation(img);
    ASSERT_GT(png.size(), 8u);
    std::string dir = tvapp::test::makeTempDir("png");
    writeFile(dir + "/two.png", png);
    auto back = UIImage::imageWithContentsOfFile(dir + "/two.png");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->size(), (CGSize{6, 4}));
    EXPECT_EQ(back->CGImage()->pixelAt(0, 0), (RGBA8{255, 0, 0, 255}));
    RGBA8 half = back->CGImage()->pixelAt(5, 3);
    EXPECT_EQ(half.b, 255);
    EXPECT_NEAR(half.a, 128, 1);
    EXPECT_EQ(back->name(), "two.png");
}

TEST_F(ImageTest, JpegLoadsWithItsOrientation) {
    auto img = twoTone(16, 8, UIColor::blueColor(), UIColor::yellowColor());
    std::string jpeg = UIImageJPEGRepresentation(img, 0.9);
    ASSERT_GT(jpeg.size(), 100u);
    auto back = UIImage::imageWithData(jpeg);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->size(), (CGSize{16, 8}));
    EXPECT_EQ(back->imageOrientation(), UIImageOrientationUp);
    EXPECT_TRUE(near(back->CGImage()->pixelAt(8, 1), 0, 0, 255)) << int(back->CGImage()->pixelAt(8, 1).b);
    EXPECT_TRUE(near(back->CGImage()->pixelAt(8, 6), 255, 255, 0));

    // EXIF orientation 6 is the platform's "right": the image stands upright when drawn.
    auto rotated = UIImage::imageWithData(withExifOrientation(jpeg, 6));
    ASSERT_NE(rotated, nullptr);
    EXPECT_EQ(rotated->imageOrientation(), UIImageOrientationRight);
    EXPECT_EQ(rotated->size(), (CGSize{8, 16}));
    UIGraphicsBeginImageContext({8, 16});
    rotated->drawInRect(CGRectMake(0, 0, 8, 16));
    auto drawn = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // Rotated a quarter turn clockwise: the blue top of the bitmap is now the right side.
    EXPECT_TRUE(near(drawn->CGImage()->pixelAt(7, 8), 0, 0, 255));
    EXPECT_TRUE(near(drawn->CGImage()->pixelAt(0, 8), 255, 255, 0));
    EXPECT_EQ(UIImage::imageWithData(withExifOrientation(jpeg, 8))->imageOrientation(), UIImageOrientationLeft);
}

TEST_F(ImageTest, CorruptOrMissingFilesGiveNoImage) {
    auto img = twoTone(16, 16, UIColor::redColor(), UIColor::greenColor());
    std::string png = UIImagePNGRepresentation(img);
    std::string jpeg = UIImageJPEGRepresentation(img, 0.8);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"text", "not an image at all"},
        {"png signature only", png.substr(0, 8)},
        {"truncated png", png.substr(0, png.size() / 2)},
        {"png with garbage body", png.substr(0, 16) + std::string(200, '\x7f')},
        {"jpeg markers only", std::string("\xFF\xD8\xFF\xD9", 4)},
        {"truncated jpeg", jpeg.substr(0, jpeg.size() / 2)},
        {"jpeg with garbage body", jpeg.substr(0, 4) + std::string(300, '\x01')},
    };
    std::string dir = tvapp::test::makeTempDir("bad");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UIImage::imageWithData(c.bytes), nullptr);
        writeFile(dir + "/bad.img", c.bytes);
        EXPECT_EQ(UIImage::imageWithContentsOfFile(dir + "/bad.img"), nullptr);
        EXPECT_EQ(UIImage::reducedImageWithContentsOfFile(dir + "/bad.img", 4), nullptr);
    }
    EXPECT_EQ(UIImage::imageWithContentsOfFile(dir + "/missing.png"), nullptr);
    EXPECT_EQ(UIImage::imageWithContentsOfFile(""), nullptr);
}

TEST_F(ImageTest, HostilePicturesAreRefusedOrDecodedWithinTheBudget) {
    // A few kilobytes can declare gigabytes of pixels. The declared size is read first: past
    // the budget nothing is made; within it, the one bitmap of the picture, and only once a
    // row has decoded.
    ASSERT_TRUE(heapUseMeasurable()) << "the test build measures heap use through the sanitizer";
    std::string jpeg16 = UIImageJPEGRepresentation(twoTone(16, 16, UIColor::redColor(), UIColor::blueColor()), 0.8);
    std::string jpeg640 = UIImageJPEGRepresentation(twoTone(640, 480, UIColor::redColor(), UIColor::blueColor()), 0.8);
    struct Case {
        const char* name;
        std::string bytes;
        int width, height;  // 0: refused
    } cases[] = {
        {"JPEG header declaring 4000x3000, no data", headerOnly(declaringSize(jpeg16, 4000, 3000)), 0, 0},
        {"JPEG cut in half", jpeg640.substr(0, jpeg640.size() / 2), 0, 0},
        {"whole JPEG", jpeg640, 640, 480},
        {"GIF declaring 16000x16000", gifDeclaring(16000, 16000), 0, 0},
        {"GIF declaring 16385x16385", gifDeclaring(16385, 16385), 0, 0},
        {"JPEG declaring 16385x16385, a few rows of data", declaringSize(jpeg16, 16385, 16385), 0, 0},
        {"PNG at the budget, 4096x4096", blackPNG(4096, 4096), 4096, 4096},
        {"PNG a row past the budget, 4096x4097", blackPNG(4096, 4097), 0, 0},
        {"JPEG header declaring 16000x16000, no data", headerOnly(declaringSize(jpeg16, 16000, 16000)), 0, 0},
        {"PNG declaring 16385x16385", blackPNG(16385, 16385), 0, 0},
        {"PNG declaring 16000x16000", blackPNG(16000, 16000), 0, 0},
    };
    constexpr size_t kBudgetBytes = static_cast<size_t>(UIImage::kMaximumPixels) * 4;
    constexpr size_t kDecoderBytes = 4u << 20;  // the decoders' own tables and rows
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIImageRef image;
        HeapUse use = heapUseOf([&] { image = UIImage::imageWithData(c.bytes); });
        EXPECT_LE(use.largest, kBudgetBytes);
        if (c.width == 0) {
            EXPECT_EQ(image, nullptr);
            EXPECT_LT(use.peak, kDecoderBytes);  // no picture made
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), (CGSize{double(c.width), double(c.height)}));
        EXPECT_LT(use.peak, static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 4 + kDecoderBytes);
    }
}

// A picture in four colours: red, green above; blue, white below.
UIImageRef quadrants(int w, int h) {
    auto ctx = CairoContext::createForUIKit({double(w), double(h)}, 1);
    const double halfW = std::floor(w / 2.0), halfH = std::floor(h / 2.0);
    const struct {
        CGRect rect;
        UIColorRef colour;
    } parts[] = {
        {CGRectMake(0, 0, halfW, halfH), UIColor::redColor()},
        {CGRectMake(halfW, 0, w - halfW, halfH), UIColor::greenColor()},
        {CGRectMake(0, halfH, halfW, h - halfH), UIColor::blueColor()},
        {CGRectMake(halfW, halfH, w - halfW, h - halfH), UIColor::whiteColor()},
    };
    for (const auto& part : parts) {
        ctx->setFillColorWithColor(part.colour);
        ctx->fillRect(part.rect);
    }
    return UIImage::imageWithCGImage(ctx->makeImage());
}

void appendPngBytes(png_structp png, png_bytep data, size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// The opaque picture as an interlaced (Adam7) 8-bit RGB PNG, written by libpng.
std::string interlacedPNG(const UIImageRef& image) {
    const CGImage& cg = *image->CGImage();
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendPngBytes, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(cg.width()), static_cast<png_uint_32>(cg.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> rgb(static_cast<size_t>(cg.width()) * 3 * static_cast<size_t>(cg.height()));
    std::vector<png_bytep> rows(static_cast<size_t>(cg.height()));
    for (int y = 0; y < cg.height(); ++y) {
        rows[static_cast<size_t>(y)] = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(cg.width()) * 3;
        for (int x = 0; x < cg.width(); ++x) {
            const RGBA8 p = cg.pixelAt(x, y);
            png_bytep at = rows[static_cast<size_t>(y)] + static_cast<size_t>(x) * 3;
            at[0] = p.r, at[1] = p.g, at[2] = p.b;
        }
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A reduced decode gives the smallest reduction that keeps both sides at the minimum (a JPEG by
// libjpeg's scaled decoding, a PNG, interlaced or not, in averaged blocks), never holds a
// bitmap of the picture's full size, and puts each part of the picture where it belongs.
TEST_F(ImageTest, ReducedDecodesKeepBothSidesAtTheMinimumWithoutAFullSizeBitmap) {
    ASSERT_TRUE(heapUseMeasurable()) << "the test build measures heap use through the sanitizer";
    const auto photo = quadrants(1600, 1200), ragged = quadrants(1603, 1201);
    const std::string jpeg = UIImageJPEGRepresentation(photo, 0.9);
    struct Case {
        const char* name;
        std::string bytes;
        int wholeWidth, wholeHeight, minimum;
        int width, height;      // of the reduced picture; 0: refused
        bool quadrants = true;  // else all black
    } cases[] = {
        {"JPEG to an eighth", jpeg, 1600, 1200, 150, 200, 150},
        {"JPEG to a quarter", jpeg, 1600, 1200, 300, 400, 300},
        {"JPEG to a half", jpeg, 1600, 1200, 600, 800, 600},
        {"JPEG already small", UIImageJPEGRepresentation(quadrants(200, 100), 0.9), 200, 100, 150, 200, 100},
        {"PNG in blocks of 8", UIImagePNGRepresentation(photo), 1600, 1200, 150, 200, 150},
        {"PNG whose last blocks are cut short", UIImagePNGRepresentation(ragged), 1603, 1201, 150, 201, 151},
        {"interlaced PNG", interlacedPNG(ragged), 1603, 1201, 150, 201, 151},
        // Four columns: two of the seven passes hold no pixel.
        {"interlaced PNG with empty passes", interlacedPNG(quadrants(4, 40)), 4, 40, 2, 2, 20},
        {"PNG past the pages' budget", blackPNG(4200, 4100), 4200, 4100, 150, 156, 152, false},
        {"PNG past the library's budget", blackPNG(12000, 11200), 12000, 11200, 150, 0, 0},
    };
    const std::string dir = tvapp::test::makeTempDir("reduced");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir + "/picture", c.bytes);
        UIImageRef image;
        const HeapUse use =
            heapUseOf([&] { image = UIImage::reducedImageWithContentsOfFile(dir + "/picture", c.minimum); });
        // Against the bitmap of the whole picture, where it is larger than the decoders' own rows.
        const size_t whole = static_cast<size_t>(c.wholeWidth) * static_cast<size_t>(c.wholeHeight) * 4;
        if (c.width < c.wholeWidth && whole >= (1u << 20)) {
            EXPECT_LT(use.largest, whole / 3);
            EXPECT_LT(use.peak, whole / 2);
        }
        if (c.width == 0) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), (CGSize{double(c.width), double(c.height)}));
        const CGImage& cg = *image->CGImage();
        if (!c.quadrants) {
            EXPECT_TRUE(near(cg.pixelAt(c.width / 2, c.height / 2), 0, 0, 0));
            continue;
        }
        // Each quadrant's middle, and its corner pixel: the last row and column, whose blocks
        // may be cut short, are averaged over the pixels they hold, no darker.
        const int w = c.width, h = c.height;
        for (const auto& [x, y, r, g, b] : {std::tuple{w / 4, h / 4, 255, 0, 0},
                                            {w * 3 / 4, h / 4, 0, 255, 0},
                                            {w / 4, h * 3 / 4, 0, 0, 255},
                                            {w * 3 / 4, h * 3 / 4, 255, 255, 255},
                                            {0, 0, 255, 0, 0},
                                            {w - 1, 0, 0, 255, 0},
                                            {0, h - 1, 0, 0, 255},
                                            {w - 1, h - 1, 255, 255, 255}})
            EXPECT_TRUE(near(cg.pixelAt(x, y), r, g, b)) << x << "," << y;
    }
}

// The image drawn upright, as a window shows it, whatever its orientation.
UIImageRef drawnUpright(const UIImageRef& image) {
    const CGSize size = image->size();
    UIGraphicsBeginImageContext(size);
    image->drawInRect(CGRectMake(0, 0, size.width, size.height));
    auto drawn = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return drawn;
}

// Turned upright as it decodes, a JPEG shows what drawing it upright by its EXIF orientation
// shows, for each of the eight, with no orientation left to apply.
TEST_F(ImageTest, AnUprightDecodeTurnsThePixelsAsTheOrientationDrawsThem) {
    const std::string jpeg = UIImageJPEGRepresentation(quadrants(48, 32), 1);
    const std::string dir = tvapp::test::makeTempDir("upright");
    for (int exif = 1; exif <= 8; ++exif) {
        SCOPED_TRACE("EXIF orientation " + std::to_string(exif));
        const std::string bytes = withExifOrientation(jpeg, exif);
        writeFile(dir + "/photo.jpg", bytes);
        const auto upright = UIImage::uprightImageWithContentsOfFile(dir + "/photo.jpg", UIImage::kMaximumPixels);
        ASSERT_NE(upright, nullptr);
        EXPECT_EQ(upright->imageOrientation(), UIImageOrientationUp);
        const auto oriented = UIImage::imageWithData(bytes);
        ASSERT_EQ(upright->size(), oriented->size());
        const auto drawn = drawnUpright(oriented);
        const CGSize size = oriented->size();
        // Each quadrant's middle, and the corners' pixels.
        const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
        for (const auto& [x, y] : {std::pair{w / 4, h / 4},
                                   {w * 3 / 4, h / 4},
                                   {w / 4, h * 3 / 4},
                                   {w * 3 / 4, h * 3 / 4},
                                   {0, 0},
                                   {w - 1, 0},
                                   {0, h - 1},
                                   {w - 1, h - 1}}) {
            const RGBA8 want = drawn->CGImage()->pixelAt(x, y);
            EXPECT_TRUE(near(upright->CGImage()->pixelAt(x, y), want.r, want.g, want.b, 40)) << x << "," << y;
        }
    }
}

// The media picker's library decodes camera photos in full that pages and network pictures
// refuse, up to its own budget.
TEST_F(ImageTest, TheLibraryBudgetDecodesWhatThePagesBudgetRefuses) {
    const std::string dir = tvapp::test::makeTempDir("budgets");
    struct Case {
        const char* name;
        uint32_t width, height;
        bool page, library;
    } cases[] = {
        {"a camera's 20 M pixels", 5472, 3648, false, true},
        {"past the library's budget", 12000, 11200, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir + "/photo.png", blackPNG(c.width, c.height));
        EXPECT_EQ(UIImage::imageWithContentsOfFile(dir + "/photo.png") != nullptr, c.page);
        const auto whole = UIImage::uprightImageWithContentsOfFile(dir + "/photo.png", UIImage::kMaximumLibraryPixels);
        ASSERT_EQ(whole != nullptr, c.library);
        if (whole) EXPECT_EQ(whole->size(), (CGSize{double(c.width), double(c.height)}));
    }
}

// Whatever a file declares, decoding it costs a grid tile (reduced) a few tens of MB and a chosen
// photo (whole, the library's budget) its bitmap and a bounded margin; a decode whose working
// memory passes the ordinary bound is a large one, bounded by kLargeWorkingBytes, one at a time
// (LargeDecodeGate). A progressive JPEG holds every coefficient of the picture until its last
// scan is read, a reduced PNG the sums of its blocks: a picture whose decode would pass the bounds
// (its bitmap, its tile's bitmap, or a large decode's working memory) is refused from its header,
// before anything is made; one within them that ends after its header costs no more than it was
// let in for. A JPEG
// of more scans than any camera or program writes is refused too: each scan is another pass over
// every block. A HEIF photo's grid makes no picture larger than the photo's declared one.
TEST_F(ImageTest, APictureCostsATileAFewTensOfMBAndAChosenPhotoItsBitmapAndAMargin) {
    ASSERT_TRUE(heapUseMeasurable()) << "the test build measures heap use through the sanitizer";
    const std::string progressive = progressiveJPEG(*quadrants(1600, 1200)->CGImage(), false);
    const std::string small444 = progressiveJPEG(*quadrants(64, 64)->CGImage(), true);
    const std::string smallCmyk = quadrantJPEG(64, 64, {.progressive = true, .cmyk = true});
    const std::string scans = progressiveJPEG(*quadrants(256, 256)->CGImage(), false);
    size_t scanCount = 0;
    for (size_t at = scans.find("\xFF\xDA"); at != std::string::npos; at = scans.find("\xFF\xDA", at + 2)) ++scanCount;
    const int repeatsToTheLimit = kMaximumJpegScans - static_cast<int>(scanCount);
    const std::string turnedHeicDeclaringMore =
        tvapp::test::withGridDeclaring(heicOf(*quadrants(64, 48)->CGImage(), {.orientation = 6}), 16384, 12288);
    enum class Cost {
        Made,       // the picture: a tile's few tens of MB, or the chosen bitmap and a margin
        Refused,    // no picture, for the decoders' tables alone (from its header, or a few scans in)
        EndsEarly,  // let in as a large decode, no picture: at most a large decode's working memory
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool tile;          // else chosen
        int width, height;  // of the picture made
        Cost cost;
    } cases[] = {
        {"a progressive JPEG, its tile", progressive, true, 200, 150, Cost::Made},
        {"a progressive JPEG, chosen", progressive, false, 1600, 1200, Cost::Made},
        {"a progressive 4:4:4 JPEG declaring 11000 x 11000, its tile",
         headerOnly(declaringSize(small444, 11000, 11000)), true, 0, 0, Cost::EndsEarly},
        {"the same chosen", headerOnly(declaringSize(small444, 11000, 11000)), false, 0, 0, Cost::EndsEarly},
        {"a progressive CMYK JPEG declaring 11000 x 11000, its tile", declaringSize(smallCmyk, 11000, 11000), true, 0,
         0, Cost::Refused},
        {"the same chosen", declaringSize(smallCmyk, 11000, 11000), false, 0, 0, Cost::Refused},
        {"a progressive 4:4:4 JPEG declaring 65,500 x 2,049, its tile",
         headerOnly(declaringSize(small444, 65500, 2049)), true, 0, 0, Cost::EndsEarly},
        {"the same chosen", headerOnly(declaringSize(small444, 65500, 2049)), false, 0, 0, Cost::Refused},
        // Its scans hold a 64 x 64 picture's data: libjpeg reads the rest as zeros.
        {"a progressive 4:4:4 JPEG declaring 3000 x 3000, its tile", declaringSize(small444, 3000, 3000), true, 375,
         375, Cost::Made},
        {"a PNG of 447,392 x 300, its tile", blackPNG(447392, 300), true, 0, 0, Cost::Refused},
        {"the same chosen", blackPNG(447392, 300), false, 0, 0, Cost::Refused},
        // Too short to reduce (under twice the tile), so the tile would be the whole picture.
        {"a PNG of 32,767 x 299, its tile", blackPNG(32767, 299), true, 0, 0, Cost::Refused},
        {"the same chosen", blackPNG(32767, 299), false, 32767, 299, Cost::Made},
        {"a JPEG of as many scans as allowed, its tile", withLastScanRepeated(scans, repeatsToTheLimit), true, 256, 256,
         Cost::Made},
        {"a JPEG of a scan more, its tile", withLastScanRepeated(scans, repeatsToTheLimit + 1), true, 0, 0,
         Cost::Refused},
        {"a JPEG whose last scan comes 1,000 times more, its tile", withLastScanRepeated(scans, 1000), true, 0, 0,
         Cost::Refused},
        {"the same chosen", withLastScanRepeated(scans, 1000), false, 0, 0, Cost::Refused},
        {"a HEIF photo whose grid declares 16384 x 12288, its tile", turnedHeicDeclaringMore, true, 0, 0,
         Cost::Refused},
        {"the same chosen", turnedHeicDeclaringMore, false, 0, 0, Cost::Refused},
    };
    constexpr size_t kTileBytes = 64u << 20;
    constexpr size_t kMarginBytes = 256u << 20;
    constexpr size_t kRefusedBytes = 4u << 20;  // the decoders' tables and a row or two
    constexpr size_t kLargeDecodeBytes = (800u << 20) + kRefusedBytes;
    const std::string path = tvapp::test::makeTempDir("bounded") + "/picture";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.bytes);
        UIImageRef image;
        const HeapUse use = heapUseOf([&] {
            image = c.tile ? UIImage::reducedImageWithContentsOfFile(path, 150)
                           : UIImage::uprightImageWithContentsOfFile(path, UIImage::kMaximumLibraryPixels);
        });
        const size_t bitmap = static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 4;
        switch (c.cost) {
            case Cost::Made:
                ASSERT_NE(image, nullptr);
                EXPECT_EQ(image->size(), (CGSize{double(c.width), double(c.height)}));
                EXPECT_LT(use.peak, c.tile ? kTileBytes : bitmap + kMarginBytes);
                break;
            case Cost::Refused:
                EXPECT_EQ(image, nullptr);
                EXPECT_LT(use.peak, kRefusedBytes);
                break;
            case Cost::EndsEarly:
                EXPECT_EQ(image, nullptr);
                EXPECT_LT(use.peak, kLargeDecodeBytes);
                break;
        }
    }
}

// A decode refused for the picture's size says so with the size the picture declares, and so
// does the library's read of its file, as the picker reads it: past the library's budget, a
// bitmap too wide, a tile that would be the whole picture, coefficients past a large decode's
// bound; a HEIF photo as a PNG or JPEG. A damaged picture, or one let in that then ends early,
// gives no size.
TEST_F(ImageTest, APictureRefusedForItsSizeSaysSoWithTheSizeItDeclares) {
    const std::string jpeg = UIImageJPEGRepresentation(quadrants(64, 48), 0.9);
    const std::string small444 = progressiveJPEG(*quadrants(64, 64)->CGImage(), true);
    const std::string smallCmyk = quadrantJPEG(64, 64, {.progressive = true, .cmyk = true});
    const std::string heic = heicOf(*quadrants(64, 48)->CGImage());
    const tvapp::test::HevcTile tile = tvapp::test::hevcTileOf(*quadrants(64, 64)->CGImage());
    auto heifDeclaring = [&](uint32_t width, uint32_t height) {
        return tvapp::test::heifFileOf({tvapp::test::pictureDeclaring(tile, width, height)}, 1);
    };
    struct Case {
        const char* name;
        std::string bytes;
        int minimumSide;  // 0: whole
        std::optional<PictureSize> tooLarge;
    } cases[] = {
        {"a JPEG past the library's budget, its tile", declaringSize(jpeg, 12000, 11200), 150,
         PictureSize{12000, 11200}},
        {"the same chosen", declaringSize(jpeg, 12000, 11200), 0, PictureSize{12000, 11200}},
        {"a PNG past the library's budget, its tile", blackPNG(12000, 11200), 150, PictureSize{12000, 11200}},
        {"the same chosen", blackPNG(12000, 11200), 0, PictureSize{12000, 11200}},
        {"a PNG wider than a bitmap may be, chosen", blackPNG(40000, 300), 0, PictureSize{40000, 300}},
        {"a PNG whose tile would be the whole picture", blackPNG(32767, 299), 150, PictureSize{32767, 299}},
        {"the same chosen", blackPNG(32767, 299), 0, std::nullopt},
        {"a progressive CMYK JPEG declaring 11000 x 11000, its tile", declaringSize(smallCmyk, 11000, 11000), 150,
         PictureSize{11000, 11000}},
        {"a progressive 4:4:4 JPEG declaring 11000 x 11000 that ends after its header, its tile",
         headerOnly(declaringSize(small444, 11000, 11000)), 150, std::nullopt},
        {"a JPEG cut in half", jpeg.substr(0, jpeg.size() / 2), 0, std::nullopt},
        {"a GIF", gifDeclaring(640, 480), 0, std::nullopt},
        {"a HEIF photo past the library's budget, its tile", heifDeclaring(12000, 11200), 150,
         PictureSize{12000, 11200}},
        {"the same chosen", heifDeclaring(12000, 11200), 0, PictureSize{12000, 11200}},
        {"a HEIF photo wider than a bitmap may be, chosen", heifDeclaring(32768, 300), 0, PictureSize{32768, 300}},
        {"a HEIF photo whose tile would be the whole picture", heifDeclaring(32767, 299), 150, PictureSize{32767, 299}},
        {"a HEIF photo, its tile", heic, 150, std::nullopt},
        {"a HEIF photo cut in half", heic.substr(0, heic.size() / 2), 0, std::nullopt},
    };
    const std::string path = tvapp::test::makeTempDir("refused") + "/picture";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureDecodeOptions options{UIImage::kMaximumLibraryPixels, c.minimumSide, c.minimumSide == 0, {}, true};
        const DecodedPicture decoded = decodePicture(c.bytes, options);
        EXPECT_EQ(decoded.tooLarge, c.tooLarge);
        if (c.tooLarge) EXPECT_EQ(decoded.image, nullptr);
        writeFile(path, c.bytes);
        std::optional<PictureSize> refused = PictureSize{1, 1};  // emptied unless refused for its size
        const UIImageRef read =
            c.minimumSide > 0
                ? UIImage::reducedImageWithContentsOfFile(path, c.minimumSide, UIImage::kMaximumLibraryPixels, {},
                                                          &refused)
                : UIImage::uprightImageWithContentsOfFile(path, UIImage::kMaximumLibraryPixels, {}, &refused);
        EXPECT_EQ(refused, c.tooLarge);
        if (c.tooLarge) EXPECT_EQ(read, nullptr);
    }
}

// A decode whose working memory passes the ordinary bound waits while another large decode
// holds the turn, and goes once it is given back; an ordinary decode goes at once meanwhile, and
// a large one called off while it waits gives up with no picture.
TEST_F(ImageTest, LargeDecodesTakeTurnsAndOrdinaryOnesGoAtOnce) {
    const struct {
        const char* name;
        std::string bytes;
        int width;  // of its tile
    } cases[] = {
        {"a progressive 4:4:4 JPEG of 9 M pixels: 54 MB of coefficients",
         quadrantJPEG(3000, 3000, {.progressive = true, .full444 = true}), 375},
        // libheif decodes the picture whole for its tile: 57 MB of planes and RGB.
        {"a HEIF photo of 9 M pixels with no thumbnail inside", heicOf(*quadrants(3072, 3072)->CGImage()), 154},
    };
    const std::string ordinary = quadrantJPEG(1600, 1200, {.progressive = true});  // under 6 MB
    const PictureDecodeOptions tile{UIImage::kMaximumLibraryPixels, 150, false, {}, true};
    auto waitsForItsTurn = [] {
        return tvapp::test::pumpUntil([] { return LargeDecodeGate::waitingForTesting() == 1; });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = LargeDecodeGate::waitForTurn({});
        ASSERT_TRUE(held && held->held());
        std::atomic<bool> decoded{false};
        CGImageRef waited;
        std::thread waiting([&] {
            waited = decodePicture(c.bytes, tile).image;
            decoded = true;
        });
        EXPECT_TRUE(waitsForItsTurn()) << "the large decode waits for the turn";
        EXPECT_NE(decodePicture(ordinary, tile).image, nullptr) << "an ordinary decode goes at once";
        EXPECT_FALSE(decoded);
        held.reset();
        waiting.join();
        ASSERT_NE(waited, nullptr);
        EXPECT_EQ(waited->width(), c.width);

        held = LargeDecodeGate::waitForTurn({});
        std::atomic<bool> stop{false};
        PictureDecodeOptions stoppable = tile;
        stoppable.calledOff = [&stop] { return stop.load(); };
        std::thread givingUp([&] { waited = decodePicture(c.bytes, stoppable).image; });
        EXPECT_TRUE(waitsForItsTurn());
        stop = true;
        givingUp.join();
        EXPECT_EQ(waited, nullptr);
        EXPECT_EQ(LargeDecodeGate::waitingForTesting(), 0u);
        held.reset();
        EXPECT_NE(decodePicture(c.bytes, tile).image, nullptr) << "the turn is free again";
    }
}

// A decode called off stops at the next row or scan, with no picture, whatever the kind of
// picture and whether whole or reduced: it is not asked again once it has been told to stop.
TEST_F(ImageTest, ADecodeCalledOffStopsThereWithNoPicture) {
    const auto photo = quadrants(320, 240);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"JPEG", UIImageJPEGRepresentation(photo, 0.9)},
        {"progressive JPEG", progressiveJPEG(*photo->CGImage(), true)},
        {"PNG", UIImagePNGRepresentation(photo)},
        {"interlaced PNG", interlacedPNG(photo)},
        {"HEIF", heicOf(*photo->CGImage())},
        {"HEIF with a thumbnail", heicOf(*photo->CGImage(), {.thumbnailSide = 160})},
    };
    for (const auto& c : cases) {
        for (const int minimumSide : {0, 100}) {
            SCOPED_TRACE(std::string(c.name) + (minimumSide ? ", reduced" : ", whole"));
            int asked = 0;
            auto decode = [&](int stopAt) {
                asked = 0;
                return decodePicture(c.bytes, {UIImage::kMaximumPixels, minimumSide, false,
                                               [&asked, stopAt] { return ++asked == stopAt; }, true});
            };
            ASSERT_NE(decode(0).image, nullptr) << "never called off";
            const int asks = asked;
            ASSERT_GT(asks, 1);
            for (const int stopAt : {1, asks / 2, asks}) {
                SCOPED_TRACE("called off at ask " + std::to_string(stopAt) + " of " + std::to_string(asks));
                EXPECT_EQ(decode(stopAt).image, nullptr);
                EXPECT_EQ(asked, stopAt);
            }
        }
    }
}

// Pictures are told by their first bytes, whatever their names: a HEIF by its file-type box
// naming one of HEIF's image brands, as its major brand or a compatible one within the box. A
// movie's box names none.
TEST(ImageCodec, PicturesAreToldByTheirFirstBytes) {
    auto box = [](const std::string& brands) {
        const std::string size = tvapp::test::bigEndian32(static_cast<uint32_t>(8 + brands.size()));
        return size + "ftyp" + brands;
    };
    const struct {
        const char* name;
        std::string head;
        bool picture;
    } cases[] = {
        {"PNG", std::string("\x89PNG\r\n\x1a\n", 8), true},
        {"JPEG", std::string("\xff\xd8\xff\xe1", 4), true},
        {"a phone's HEIC", box(std::string("heic\0\0\0\0mif1heic", 16)), true},
        {"HEIF of another codec", box(std::string("mif1\0\0\0\0mif1", 12)), true},
        {"AV1 in HEIF", box(std::string("avif\0\0\0\0avifmif1miaf", 20)), true},
        {"AV1 in HEIF, HEIF's brand its first compatible one", box(std::string("avif\0\0\0\0mif1miafMA1B", 20)), true},
        {"a camera's 10-bit HEIF", box(std::string("heix\0\0\0\0mif1heix", 16)), true},
        {"an MP4 movie", box(std::string("isom\0\0\x02\0isomiso2avc1mp41", 24)), false},
        {"a QuickTime movie", box(std::string("qt  \0\0\x02\0qt  ", 12)), false},
        {"a brand past the end of the box", box(std::string("mp42\0\0\0\0mp42", 12)) + "mif1", false},
        {"a file-type box cut short",
         std::string("\0\0\0\x18"
                     "ftyphe",
                     10),
         false},
        {"GIF", "GIF89a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isDecodablePicture(c.head), c.picture);
    }
}

// A HEIF photo comes turned as its file says, as a phone writes its photos, each of the eight
// ways: what shows is what a JPEG shows drawn upright by the same EXIF orientation. The EXIF
// orientation a HEIF file may carry repeats the turn and is not applied again.
TEST_F(ImageTest, HeifPhotosComeTurnedAsTheirFileSays) {
    const auto photo = quadrants(96, 64);
    const std::string jpeg = UIImageJPEGRepresentation(photo, 1);
    const std::string path = tvapp::test::makeTempDir("heif") + "/IMG_0001.HEIC";
    struct Case {
        int orientation, exifOrientation;
    };
    std::vector<Case> cases;
    for (int orientation = 1; orientation <= 8; ++orientation) cases.push_back({orientation, 0});
    cases.push_back({6, 6});  // as a phone writes a photo taken upright
    cases.push_back({1, 6});
    for (const Case& c : cases) {
        SCOPED_TRACE("turned " + std::to_string(c.orientation) + ", EXIF orientation " +
                     std::to_string(c.exifOrientation));
        writeFile(path,
                  heicOf(*photo->CGImage(), {.orientation = c.orientation, .exifOrientation = c.exifOrientation}));
        const auto expected = drawnUpright(UIImage::imageWithData(withExifOrientation(jpeg, c.orientation)));
        for (const auto& image : {UIImage::uprightImageWithContentsOfFile(path, UIImage::kMaximumLibraryPixels),
                                  UIImage::reducedImageWithContentsOfFile(path, 64)}) {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->imageOrientation(), UIImageOrientationUp);
            ASSERT_EQ(image->size(), expected->size());
            const int w = static_cast<int>(image->size().width), h = static_cast<int>(image->size().height);
            for (const auto& [x, y] :
                 {std::pair{w / 4, h / 4}, {w * 3 / 4, h / 4}, {w / 4, h * 3 / 4}, {w * 3 / 4, h * 3 / 4}}) {
                const RGBA8 want = expected->CGImage()->pixelAt(x, y);
                EXPECT_TRUE(near(image->CGImage()->pixelAt(x, y), want.r, want.g, want.b, 40)) << x << "," << y;
            }
        }
    }
}

// A reduced HEIF decode reads the smallest thumbnail inside the file whose sides both reach the
// minimum, else the picture itself averaged in blocks, upright either way; and the picture's
// declared size is held against the budget, thumbnail or not.
TEST_F(ImageTest, AReducedHeifReadsAThumbnailLargeEnoughElseThePicture) {
    const auto photo = quadrants(320, 240);
    const std::string path = tvapp::test::makeTempDir("heif-reduced") + "/photo.heic";
    struct Case {
        const char* name;
        tvapp::test::HeicOptions heic;
        int minimum;
        long long budget;
        int width, height;  // 0: refused
    } cases[] = {
        {"a thumbnail large enough", {.thumbnailSide = 128}, 90, UIImage::kMaximumLibraryPixels, 128, 96},
        {"a thumbnail too small: the picture", {.thumbnailSide = 128}, 100, UIImage::kMaximumLibraryPixels, 160, 120},
        {"no thumbnail", {}, 60, UIImage::kMaximumLibraryPixels, 80, 60},
        {"turned, with its thumbnail",
         {.orientation = 8, .thumbnailSide = 128},
         90,
         UIImage::kMaximumLibraryPixels,
         96,
         128},
        {"at the budget", {.thumbnailSide = 128}, 90, 320LL * 240, 128, 96},
        {"past the budget, however small its thumbnail", {.thumbnailSide = 128}, 90, 320LL * 240 - 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, heicOf(*photo->CGImage(), c.heic));
        const auto image = UIImage::reducedImageWithContentsOfFile(path, c.minimum, c.budget);
        if (c.width == 0) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), (CGSize{double(c.width), double(c.height)}));
        // The quadrants where the turned picture has them.
        const auto whole = UIImage::uprightImageWithContentsOfFile(path, c.budget);
        ASSERT_NE(whole, nullptr);
        for (const auto& [u, v] : {std::pair{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}) {
            const RGBA8 want = whole->CGImage()->pixelAt(static_cast<int>(u * whole->size().width),
                                                         static_cast<int>(v * whole->size().height));
            EXPECT_TRUE(near(image->CGImage()->pixelAt(static_cast<int>(u * c.width), static_cast<int>(v * c.height)),
                             want.r, want.g, want.b, 40))
                << u << "," << v;
        }
    }
}

TEST_F(ImageTest, NamedImagesComeFromTheResourceFolder) {
    std::string dir = tvapp::test::makeTempDir("res");
    writeFile(dir + "/home.png", UIImagePNGRepresentation(twoTone(20, 10, UIColor::redColor(), UIColor::redColor())));
    writeFile(dir + "/back@2x.png",
              UIImagePNGRepresentation(twoTone(40, 20, UIColor::redColor(), UIColor::redColor())));
    writeFile(dir + "/thumbnail.jpg",
              UIImageJPEGRepresentation(twoTone(8, 8, UIColor::redColor(), UIColor::redColor()), 1));
    writeFile(dir + "/broken.png", "junk");
    UIImage::setResourceDirectory(dir);
    auto home = UIImage::imageNamed("home");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->size(), (CGSize{20, 10}));
    EXPECT_EQ(home->name(), "home");
    EXPECT_EQ(UIImage::imageNamed("home"), home);  // cached
    EXPECT_EQ(UIImage::imageNamed("home.png"), UIImage::imageNamed("home.png"));
    auto back = UIImage::imageNamed("back");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->scale(), 2);
    EXPECT_EQ(back->size(), (CGSize{20, 10}));
    EXPECT_NE(UIImage::imageNamed("back.png"), nullptr);  // the @2x file for the plain name
    EXPECT_NE(UIImage::imageNamed("thumbnail"), nullptr);
    EXPECT_EQ(UIImage::imageNamed("broken"), nullptr);
    EXPECT_EQ(UIImage::imageNamed("missing"), nullptr);
    EXPECT_EQ(UIImage::imageNamed("../res1/home"), nullptr);
    EXPECT_EQ(UIImage::imageNamed(dir + "/home.png"), nullptr);  // absolute paths stay out
    EXPECT_EQ(UIImage::imageNamed(""), nullptr);
    UIImage::setResourceDirectory("");
}

TEST_F(ImageTest, ImageContextsNest) {
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    UIGraphicsBeginImageContextWithOptions({10, 10}, false, 2);
    CGContext* outer = UIGraphicsGetCurrentContext();
    ASSERT_NE(outer, nullptr);
    outer->setFillColorWithColor(UIColor::redColor());
    outer->fillRect(CGRectMake(0, 0, 10, 10));

    UIGraphicsBeginImageContext({5, 5});
    CGContext* inner = UIGraphicsGetCurrentContext();
    ASSERT_NE(inner, outer);
    inner->setFillColorWithColor(UIColor::blueColor());
    inner->fillRect(CGRectMake(0, 0, 5, 5));
    auto small = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();

    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);
    auto big = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);

    ASSERT_NE(small, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(small->size(), (CGSize{5, 5}));
    EXPECT_EQ(small->CGImage()->pixelAt(2, 2), (RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(big->size(), (CGSize{10, 10}));
    EXPECT_EQ(big->scale(), 2);
    EXPECT_EQ(big->CGImage()->width(), 20);
    EXPECT_EQ(big->CGImage()->pixelAt(19, 19), (RGBA8{255, 0, 0, 255}));

    // An empty size gives no context and no image, and still ends cleanly.
    UIGraphicsBeginImageContext({0, 10});
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext(), nullptr);
    UIGraphicsEndImageContext();
    UIGraphicsEndImageContext();  // unmatched: harmless
}

TEST_F(ImageTest, DrawingFlipsLikeThePlatform) {
    auto img = twoTone(4, 4, UIColor::redColor(), UIColor::blueColor());
    // UIImage drawing is upright in a UIKit context.
    UIGraphicsBeginImageContext({4, 4});
    img->drawInRect(CGRectMake(0, 0, 4, 4));
    auto upright = UIGraphicsGetImageFromCurrentImageContext();
    // The bare CoreGraphics call draws upside down there.
    UIGraphicsGetCurrentContext()->drawImage(CGRectMake(0, 0, 4, 4), img->CGImage());
    auto flipped = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_EQ(upright->CGImage()->pixelAt(1, 0), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(flipped->CGImage()->pixelAt(1, 0), (RGBA8{0, 0, 255, 255}));
    // A bitmap context is y-up, where the bare call is upright.
    auto bitmap = CGBitmapContextCreate(4, 4);
    bitmap->drawImage(CGRectMake(0, 0, 4, 4), img->CGImage());
    EXPECT_EQ(bitmap->makeImage()->pixelAt(1, 0), (RGBA8{255, 0, 0, 255}));
}

TEST_F(ImageTest, StretchableImagesKeepTheirCaps) {
    // 3 x 3: a green centre in a red frame; caps of one point.
    auto ctx = CairoContext::createForUIKit({3, 3}, 1);
    ctx->setFillColorWithColor(UIColor::redColor());
    ctx->fillRect(CGRectMake(0, 0, 3, 3));
    ctx->setFillColorWithColor(UIColor::greenColor());
    ctx->fillRect(CGRectMake(1, 1, 1, 1));
    auto img = UIImage::imageWithCGImage(ctx->makeImage())->stretchableImageWithLeftCapWidth(1, 1);
    EXPECT_EQ(img->capInsets(), UIEdgeInsetsMake(1, 1, 1, 1));
    UIGraphicsBeginImageContext({30, 20});
    img->drawInRect(CGRectMake(0, 0, 30, 20));
    auto out = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_EQ(out->CGImage()->pixelAt(15, 10), (RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(out->CGImage()->pixelAt(0, 10), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(out->CGImage()->pixelAt(29, 19), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(out->CGImage()->pixelAt(15, 0), (RGBA8{255, 0, 0, 255}));
}

TEST_F(ImageTest, CropKeepsThePixelsInside) {
    auto img = twoTone(10, 10, UIColor::redColor(), UIColor::blueColor());
    auto crop = img->CGImage()->croppedTo(CGRectMake(2, 4.5, 3, 3));
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->width(), 3);
    EXPECT_EQ(crop->height(), 4);  // made integral: rows 4 to 7
    EXPECT_EQ(crop->pixelAt(0, 0), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(crop->pixelAt(0, 3), (RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(img->CGImage()->croppedTo(CGRectMake(20, 20, 5, 5)), nullptr);
}

// HEIF photos are read where a phone's photos are asked for (the picker's library and what the
// report keeps of it), and nowhere else: a picture from the network or the bundle that turns out
// to be HEIF gives nothing, so that libheif never reads what a server sends.
TEST_F(ImageTest, HeifIsReadOnlyWhereAPhonesPhotosAreAskedFor) {
    const std::string bytes = heicOf(*quadrants(96, 64)->CGImage());
    const std::string path = tvapp::test::makeTempDir("heif-where") + "/photo.heic";
    writeFile(path, bytes);
    const struct {
        const char* name;
        bool made;
        bool read;
    } cases[] = {
        {"a network picture's bytes", UIImage::imageWithData(bytes) != nullptr, false},
        {"a file of pictures from anywhere", UIImage::imageWithContentsOfFile(path) != nullptr, false},
        {"bytes decoded without asking for HEIF", decodePicture(bytes, {UIImage::kMaximumPixels, 0}).image != nullptr,
         false},
        {"the library's photo, whole",
         UIImage::uprightImageWithContentsOfFile(path, UIImage::kMaximumLibraryPixels) != nullptr, true},
        {"the library's photo, reduced", UIImage::reducedImageWithContentsOfFile(path, 32) != nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.made, c.read);
    }
}
