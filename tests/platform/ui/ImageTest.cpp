#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/CairoContext.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "tests/platform/ui/HeapUse.h"
#include "tests/platform/ui/PictureFixtures.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace platform::ui;
using tvapp::test::HeapUse;
using tvapp::test::heapUseMeasurable;
using tvapp::test::heapUseOf;
using tvapp::test::blackPNG;
using tvapp::test::UiTest;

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

// Where the segment with `marker` starts in a JPEG (its 0xFF byte), or npos.
size_t jpegSegment(const std::string& jpeg, unsigned char marker) {
    size_t i = 2;
    while (i + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[i]) == 0xFF) {
        if (static_cast<unsigned char>(jpeg[i + 1]) == marker) return i;
        i += 2 + (static_cast<unsigned char>(jpeg[i + 2]) << 8 | static_cast<unsigned char>(jpeg[i + 3]));
    }
    return std::string::npos;
}

// The JPEG with the size its start of frame declares changed.
std::string declaringSize(std::string jpeg, unsigned w, unsigned h) {
    size_t sof = jpegSegment(jpeg, 0xC0);
    EXPECT_NE(sof, std::string::npos);
    jpeg[sof + 5] = static_cast<char>(h >> 8), jpeg[sof + 6] = static_cast<char>(h);
    jpeg[sof + 7] = static_cast<char>(w >> 8), jpeg[sof + 8] = static_cast<char>(w);
    return jpeg;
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
