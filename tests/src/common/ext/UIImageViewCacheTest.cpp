/*
 * Checks setImageURL against a local HTTP server: the call fetches a PNG and shows it in the image
 * view, with delivery through the run loop, so each test pumps the loop until the view changes or
 * a timeout passes. The fixture gives every test a fresh caches folder, so no earlier download can
 * be served from disk, and a server whose routes return generated PNGs of a single colour.
 */
#include "src/common/ext/UIImageViewCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "src/common/ext/UIImageAdditions.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace platform::ui;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// Encodes a 4 x 4 solid image as PNG bytes for a response body.
std::string pngOf(UIColorRef color) {
    return UIImagePNGRepresentation(common::ext::imageWithColor(color, CGSizeMake(4, 4)));
}

TestResponse png(const std::string& bytes) {
    TestResponse r;
    r.body = bytes;
    r.header("Content-Type", "image/png");
    return r;
}

// Samples (1, 1), inside the 4 x 4 picture.
RGBA8 shown(const UIImageView& view) { return view.image()->CGImage()->pixelAt(1, 1); }

class ImageViewCacheTest : public ::testing::Test {
protected:
    tvapp::test::TempAppRoot root;  // a fresh caches folder for the shared download cache
    HttpTestServer server;
};

TEST_F(ImageViewCacheTest, ShowsThePictureAndLogsTheCachedFile) {
    server.route("/red.png", png(pngOf(UIColor::redColor())));
    auto view = UIImageView::create(CGRectMake(0, 0, 4, 4));
    platform::LogCapture log;
    common::ext::setImageURL(view, server.url("/red.png"));
    // The view starts with no image, so any image means the download landed.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return view->image() != nullptr; }, 10)) << "the picture never came";
    EXPECT_EQ(shown(*view), (RGBA8{255, 0, 0, 255}));
    bool logged = false;
    // rfind at position 0 is a prefix test: some line must begin with the debug tag followed by a
    // path.
    for (const std::string& line : log.lines()) logged = logged || line.rfind("[DEBUG] setImageURL:/", 0) == 0;
    EXPECT_TRUE(logged);
}

TEST_F(ImageViewCacheTest, TwoQuickCallsShowTheSecondPicture) {
    std::atomic<bool> release{false};
    std::atomic<bool> slowAnswered{false};
    const std::string red = pngOf(UIColor::redColor());
    server.route("/slow.png", [&](const TestRequest&) {
        // Holds the first picture back until the second one is on screen.
        for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        slowAnswered = true;
        return png(red);
    });
    server.route("/fast.png", png(pngOf(UIColor::blueColor())));
    auto view = UIImageView::create(CGRectMake(0, 0, 4, 4));

    common::ext::setImageURL(view, server.url("/slow.png"));
    // Waiting for the first request puts the slow download in flight before the second call
    // replaces it.
    ASSERT_TRUE(server.waitForRequests(1, 10)) << "the first request never arrived";
    common::ext::setImageURL(view, server.url("/fast.png"));
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return view->image() != nullptr; }, 10)) << "no picture came";
    EXPECT_EQ(shown(*view), (RGBA8{0, 0, 255, 255}));

    release = true;
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return slowAnswered.load(); }, 15)) << "the slow reply never went out";
    // Whatever becomes of the first reply, the newer picture stays.
    tvapp::test::pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(shown(*view), (RGBA8{0, 0, 255, 255}));
}

TEST_F(ImageViewCacheTest, FailuresAndBadAddressesLeaveTheViewAlone) {
    // The server closes the connection without replying, so the download fails.
    server.route("/missing.png", TestResponse::withFault(TestResponse::Fault::CloseWithoutReply));
    auto view = UIImageView::create(CGRectMake(0, 0, 4, 4));
    const UIImageRef before = common::ext::imageWithColor(UIColor::greenColor(), CGSizeMake(4, 4));
    view->setImage(before);
    common::ext::setImageURL(view, server.url("/missing.png"));
    // A null view must be ignored without crashing.
    common::ext::setImageURL(nullptr, server.url("/missing.png"));
    ASSERT_TRUE(server.waitForRequests(1, 10));
    tvapp::test::pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(view->image(), before);
    // A malformed address and no address at all must also leave the image as it was.
    common::ext::setImageURL(view, "not a url at all \x01");
    common::ext::setImageURL(view, std::nullopt);
    // Only queued work is run, since no request is expected for these two calls.
    tvapp::test::pumpPending();
    EXPECT_EQ(view->image(), before);
}

}  // namespace
