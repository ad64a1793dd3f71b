/*
 * Tests UIImageWriteToSavedPhotosAlbum against PhotoAlbum. A save shows in savedImages at once,
 * but its completion runs only on the next turn(). A null image is neither kept nor reported. With
 * a failure set, the completion gets that error and the album stays empty.
 */
#include "platform/ui/PhotoAlbum.h"

#include <gtest/gtest.h>

#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;

namespace {

class PhotoAlbumTest : public tvapp::test::ScreenTest {
protected:
    // A 4 x 4 image taken from an untouched context gives something non-null to save.
    static UIImageRef picture() {
        UIGraphicsBeginImageContext(CGSizeMake(4, 4));
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return image;
    }
};

TEST_F(PhotoAlbumTest, SavesAreKeptAndReportedOnTheNextTurn) {
    auto image = picture();
    ASSERT_TRUE(image);
    int reports = 0;
    // seen starts as an error, so EXPECT_FALSE after the turn proves the completion passed a null
    // error.
    platform::ErrorRef seen = platform::Error::make("x", 1);
    UIImageWriteToSavedPhotosAlbum(image, [&](const UIImageRef& i, const platform::ErrorRef& e) {
        ++reports;
        EXPECT_EQ(i, image);
        seen = e;
    });
    EXPECT_EQ(PhotoAlbum::savedImages(), (std::vector<UIImageRef>{image}));
    EXPECT_EQ(reports, 0);
    turn();
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(seen);
    // With a null image the report count stays 1 and the album keeps its one picture.
    UIImageWriteToSavedPhotosAlbum(nullptr, [&](const UIImageRef&, const platform::ErrorRef&) { ++reports; });
    turn();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(PhotoAlbum::savedImages().size(), 1u);
}

TEST_F(PhotoAlbumTest, AFailingAlbumKeepsNothing) {
    PhotoAlbum::setFailure(platform::Error::make("ALAssetsLibraryErrorDomain", -3310, "Data unavailable"));
    platform::ErrorRef seen;
    UIImageWriteToSavedPhotosAlbum(picture(), [&](const UIImageRef&, const platform::ErrorRef& e) { seen = e; });
    turn();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->code(), -3310);
    EXPECT_TRUE(PhotoAlbum::savedImages().empty());
}

}  // namespace
