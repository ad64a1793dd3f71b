// Pictures from web pages: announced sizes read from the header, oversized ones left undecoded.
#include "platform/ui/WebPicture.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/UIImage.h"
#include "tests/platform/ui/WebPageProbes.h"

using namespace platform::ui;

namespace {

// Writes the width into bytes 16 to 19 and the height into bytes 20 to 23, most significant byte
// first; 30000 = 0x7530 becomes 00 00 75 30. All other bytes stay as they were.
std::string withPNGSize(std::string png, uint32_t w, uint32_t h) {
    for (int k = 0; k < 4; ++k) {
        png[16 + k] = static_cast<char>((w >> (24 - 8 * k)) & 0xff);
        png[20 + k] = static_cast<char>((h >> (24 - 8 * k)) & 0xff);
    }
    return png;
}

// A real JPEG of known size, made by re-encoding a solid PNG at quality 0.8.
std::string jpegOf(int w, int h) {
    std::string png = tvapp::test::solidPNG(w, h, 10, 200, 30);
    return UIImageJPEGRepresentation(UIImage::imageWithData(png), 0.8);
}

TEST(WebPicture, AnnouncedSizesFromTheHeader) {
    struct Case {
        const char* name;
        std::string bytes;
        int width, height;  // 0: nothing announced
    } cases[] = {
        {"png", tvapp::test::solidPNG(3, 2, 255, 0, 0), 3, 2},
        {"jpeg", jpegOf(17, 9), 17, 9},
        {"png announcing a giant", withPNGSize(tvapp::test::solidPNG(3, 2, 255, 0, 0), 30000, 30000), 30000, 30000},
        {"cut-off png", tvapp::test::solidPNG(3, 2, 255, 0, 0).substr(0, 20), 0, 0},
        {"cut-off jpeg", jpegOf(17, 9).substr(0, 6), 0, 0},
        {"gif", std::string("GIF89a\x01\x00\x01\x00", 10), 0, 0},
        {"empty", std::string(), 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto size = web_picture::announcedDimensions(c.bytes);
        // A size comes back exactly when the case gives a width: the cut-off, GIF and empty inputs
        // announce none, while the giant PNG still reports its 30000 x 30000.
        ASSERT_EQ(size.has_value(), c.width > 0);
        if (!size) continue;
        EXPECT_EQ(size->width, c.width);
        EXPECT_EQ(size->height, c.height);
    }
}

TEST(WebPicture, OnlySanePicturesAreDecoded) {
    auto png = web_picture::decode(tvapp::test::solidPNG(30, 20, 255, 0, 0));
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->width(), 30);
    auto jpeg = web_picture::decode(jpegOf(17, 9));
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->height(), 9);
    // A small file announcing 900 million pixels is never inflated.
    EXPECT_EQ(web_picture::decode(withPNGSize(tvapp::test::solidPNG(3, 2, 255, 0, 0), 30000, 30000)), nullptr);
    // Bytes in no known picture format give no image.
    EXPECT_EQ(web_picture::decode("not a picture"), nullptr);
}

}  // namespace
