#include "src/common/ext/ThumbnailCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/CairoContext.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "src/common/ext/CachedPictureRequest.h"
#include "src/common/ext/UIImageAdditions.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using common::ext::ThumbnailCache;
using common::ext::ThumbnailFit;
using namespace platform::ui;

// A picture of `width` x `height` pixels in four coloured quarters, as a PNG file.
std::string writeQuarters(const std::string& path, int width, int height, const UIColorRef& topLeft) {
    UIGraphicsBeginImageContext(CGSizeMake(width, height));
    CGContext* c = UIGraphicsGetCurrentContext();
    const double w = width / 2.0, h = height / 2.0;
    const UIColorRef colours[] = {topLeft, UIColor::greenColor(), UIColor::blueColor(), UIColor::yellowColor()};
    for (int i = 0; i < 4; ++i) {
        const int column = i % 2, row = i / 2;
        c->setFillColorWithColor(colours[i]);
        c->fillRect(CGRectMake(column * w, row * h, w, h));
    }
    UIImageRef image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_TRUE(platform::FileUtil::writeFileAtomically(path, UIImagePNGRepresentation(image)));
    return path;
}

bool samePixels(const CGImage& a, const CGImage& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!(a.pixelAt(x, y) == b.pixelAt(x, y))) return false;
    return true;
}

// The picture drawn in a view of `fit`, at its scale, as the screen draws it.
CGImageRef drawnInFit(const UIImageRef& image, const ThumbnailFit& fit) {
    auto context = CairoContext::createForUIKit(fit.bounds, fit.scale);
    UIGraphicsPushContext(*context);
    // Twice, as a list draws its rows frame after frame (the second draw uses the kept copy).
    for (int i = 0; i < 2; ++i)
        image->drawInRect(
            contentModeRect(fit.mode, image->size(), CGRectMake(0, 0, fit.bounds.width, fit.bounds.height)));
    UIGraphicsPopContext();
    return CairoContext::finishImage(std::move(context));
}

class ThumbnailCacheTest : public ::testing::Test {
protected:
    std::string folder = tvapp::test::makeTempDir("thumbs");
    const ThumbnailFit rowFit{CGSizeMake(80, 60), UIViewContentModeScaleAspectFill};

    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string file(const std::string& name) { return folder + "/" + name; }

    // Loads the file and waits for its delivery.
    UIImageRef loadAndWait(ThumbnailCache& cache, const std::string& path, const ThumbnailFit& fit) {
        bool came = false;
        UIImageRef got;
        auto ticket = cache.load(path, fit, [&](const UIImageRef& image) {
            came = true;
            got = image;
        });
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return came; })) << "no delivery for " << path;
        return got;
    }
};

// A thumbnail is the picture resampled to the pixels it covers, and draws exactly as the
// picture itself does; one that would not shrink is the picture as decoded.
TEST_F(ThumbnailCacheTest, AThumbnailDrawsAsThePictureDoes) {
    const struct {
        const char* what;
        int width, height;
        ThumbnailFit fit;
        int pixelsWide, pixelsHigh;
    } cases[] = {
        {"aspect fill, wider picture", 320, 200, rowFit, 192, 120},
        {"aspect fit", 320, 200, {CGSizeMake(80, 60), UIViewContentModeScaleAspectFit}, 160, 100},
        {"to fill", 320, 200, {CGSizeMake(80, 60), UIViewContentModeScaleToFill}, 160, 120},
        {"at scale 1", 320, 200, {CGSizeMake(80, 60), UIViewContentModeScaleAspectFill, 1}, 96, 60},
        {"smaller than its place", 100, 50, rowFit, 100, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeQuarters(file("p.png"), c.width, c.height, UIColor::redColor());
        const UIImageRef decoded = UIImage::imageWithContentsOfFile(path);
        ASSERT_TRUE(decoded);
        const UIImageRef thumbnail = common::ext::thumbnailForFit(decoded, c.fit);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->CGImage()->width(), c.pixelsWide);
        EXPECT_EQ(thumbnail->CGImage()->height(), c.pixelsHigh);
        EXPECT_TRUE(samePixels(*drawnInFit(thumbnail, c.fit), *drawnInFit(decoded, c.fit)));
    }
    EXPECT_EQ(common::ext::thumbnailForFit(nullptr, rowFit), nullptr);
}

// Decoded off the main thread and delivered on it; kept for the next ask, which answers at once;
// a file that is no picture delivers none and keeps nothing.
TEST_F(ThumbnailCacheTest, LoadsOnceAndAnswersFromMemory) {
    auto cache = ThumbnailCache::create();
    const std::string path = writeQuarters(file("a.png"), 320, 200, UIColor::redColor());
    EXPECT_EQ(cache->cached(path, rowFit), nullptr);
    const UIImageRef first = loadAndWait(*cache, path, rowFit);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->CGImage()->width(), 192);
    EXPECT_TRUE(cache->loading().empty());
    EXPECT_EQ(cache->cached(path, rowFit), first);
    // Another fit is another thumbnail.
    EXPECT_EQ(cache->cached(path, ThumbnailFit{CGSizeMake(40, 30), UIViewContentModeScaleAspectFill}), nullptr);

    bool atOnce = false;
    auto ticket = cache->load(path, rowFit, [&](const UIImageRef& image) { atOnce = image == first; });
    EXPECT_TRUE(atOnce);
    EXPECT_EQ(ticket, nullptr);

    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(file("junk.png"), "not a picture"));
    EXPECT_EQ(loadAndWait(*cache, file("junk.png"), rowFit), nullptr);
    EXPECT_EQ(loadAndWait(*cache, file("missing.png"), rowFit), nullptr);
    EXPECT_EQ(cache->count(), 1u);
}

// Past the budget the least recently used thumbnails go first.
TEST_F(ThumbnailCacheTest, EvictsTheLeastRecentlyUsed) {
    const size_t oneThumbnail = size_t{192} * 120 * 4;
    auto cache = ThumbnailCache::create(2 * oneThumbnail);
    std::vector<std::string> paths;
    for (const char* name : {"1.png", "2.png", "3.png"})
        paths.push_back(writeQuarters(file(name), 320, 200, UIColor::redColor()));
    ASSERT_TRUE(loadAndWait(*cache, paths[0], rowFit));
    ASSERT_TRUE(loadAndWait(*cache, paths[1], rowFit));
    EXPECT_EQ(cache->byteCount(), 2 * oneThumbnail);
    // The first is used again: the second is now the oldest.
    ASSERT_TRUE(cache->cached(paths[0], rowFit));
    ASSERT_TRUE(loadAndWait(*cache, paths[2], rowFit));
    EXPECT_TRUE(cache->cached(paths[0], rowFit));
    EXPECT_FALSE(cache->cached(paths[1], rowFit));
    EXPECT_TRUE(cache->cached(paths[2], rowFit));
    EXPECT_EQ(cache->count(), 2u);
    EXPECT_EQ(cache->byteCount(), 2 * oneThumbnail);

    // A thumbnail larger than the whole budget is delivered but not kept.
    auto tiny = ThumbnailCache::create(oneThumbnail - 1);
    EXPECT_TRUE(loadAndWait(*tiny, paths[0], rowFit));
    EXPECT_EQ(tiny->count(), 0u);
    EXPECT_EQ(tiny->byteCount(), 0u);
}

// A file replaced since its thumbnail was made is read again.
TEST_F(ThumbnailCacheTest, AChangedFileIsReadAgain) {
    auto cache = ThumbnailCache::create();
    const std::string path = writeQuarters(file("a.png"), 320, 200, UIColor::redColor());
    const UIImageRef red = loadAndWait(*cache, path, rowFit);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->CGImage()->pixelAt(10, 10), (RGBA8{255, 0, 0, 255}));
    writeQuarters(path, 320, 200, UIColor::whiteColor());
    EXPECT_EQ(cache->cached(path, rowFit), nullptr);
    const UIImageRef white = loadAndWait(*cache, path, rowFit);
    ASSERT_TRUE(white);
    EXPECT_EQ(white->CGImage()->pixelAt(10, 10), (RGBA8{255, 255, 255, 255}));
}

// Only a held ticket gets its picture: a row reused for another item drops the ticket of the
// picture it asked for, and that picture never reaches it. Loads of one file meanwhile share
// one decode.
TEST_F(ThumbnailCacheTest, ADroppedTicketGetsNoPicture) {
    auto cache = ThumbnailCache::create();
    const std::string first = writeQuarters(file("first.png"), 320, 200, UIColor::redColor());
    const std::string second = writeQuarters(file("second.png"), 320, 200, UIColor::whiteColor());
    std::vector<std::string> shown;
    auto dropped = cache->load(first, rowFit, [&](const UIImageRef&) { shown.push_back("first, dropped"); });
    auto held = cache->load(first, rowFit, [&](const UIImageRef&) { shown.push_back("first, held"); });
    EXPECT_EQ(cache->loading(), std::vector<std::string>{first});
    dropped.reset();
    auto next = cache->load(second, rowFit, [&](const UIImageRef&) { shown.push_back("second"); });
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return cache->loading().empty(); }));
    tvapp::test::pumpPending();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"first, held", "second"}));
    // The dropped load still keeps the thumbnail for the next row that shows the file.
    EXPECT_TRUE(cache->cached(first, rowFit));
}

// The programs that picture the screens wait for the shared cache's decodes as for downloads.
TEST_F(ThumbnailCacheTest, SharedDecodesCountAsPicturesStillLoading) {
    const std::string path = writeQuarters(file("shared.png"), 320, 200, UIColor::redColor());
    bool came = false;
    auto ticket = ThumbnailCache::shared()->load(path, rowFit, [&](const UIImageRef&) { came = true; });
    const auto listed = [&] {
        const auto loading = common::ext::picturesStillLoading();
        return std::find(loading.begin(), loading.end(), path) != loading.end();
    };
    EXPECT_TRUE(listed());
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return came; }));
    EXPECT_FALSE(listed());
}

}  // namespace
