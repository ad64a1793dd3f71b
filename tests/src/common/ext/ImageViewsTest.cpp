// The two image views against a loopback server: loads through the download cache, escaping,
// cancelling, local files, delegates, BImageView's layout and taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/network/TlsIdentity.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIProgressView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/BImageView.h"
#include "src/common/ext/CachedPictureRequest.h"
#include "src/common/ext/UIImageAdditions.h"
#include "src/common/ext/XUIImageView.h"
#include "src/common/http/HttpRequest.h"
#include "tests/src/common/ext/ExtSnapshots.h"
#include "tests/src/common/ext/PictureResponses.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TlsTestCerts.h"

namespace {

using namespace platform::ui;
using namespace common::ext;
using tvapp::test::colourOf;
using tvapp::test::HttpTestServer;
using tvapp::test::pngOf;
using tvapp::test::pngResponse;
using tvapp::test::pumpUntil;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// Checks XUIImageView and BImageView against a loopback server. Through the shared ImageViewKind
// table, both views get the same checks on caching, scheme case, escaping and unparsable
// addresses; further tests look at cancelling, destroying a view while its load is held, local
// files, delegate notification, BImageView's layout and taps, and the list of pictures still
// loading. Each test gets a fresh caches folder from TempAppRoot, and routeSlow holds a route's
// answer until the test sets `release`. Colours are read back with colourOf and compared with the
// two constants here.
const RGBA8 kRed{255, 0, 0, 255};
const RGBA8 kBlue{0, 0, 255, 255};

// Pumps a little so that anything wrongly still under way has its chance to arrive.
void settle() {
    // The condition is never true, so the pump always runs for its whole timeout.
    pumpUntil([] { return false; }, 0.3);
}

// Delegate and tap target: it keeps every image it is told of, null ones included, and the raw
// sender of every tap.
class Recorder : public platform::Object, public XUIImageViewDelegate {
public:
    // Images are kept in the order the delegate heard them, so the size of the list counts the
    // notifications.
    void imageViewDidChangeImage(XUIImageView&, const UIImageRef& image) override { images.push_back(image); }
    void tapped(platform::Object* sender) { senders.push_back(sender); }
    std::vector<UIImageRef> images;
    std::vector<platform::Object*> senders;
};

// Either image view, driven the same way.
struct ImageViewKind {
    const char* name;
    std::function<UIViewRef()> make;
    std::function<void(UIView&, const std::string&)> load;
    std::function<UIImageRef(UIView&)> image;
};

// BImageView's picture is read from its inner image view, not from the BImageView itself.
const ImageViewKind kKinds[] = {
    {"XUIImageView", [] { return XUIImageView::create(CGRectMake(0, 0, 4, 4)); },
     [](UIView& v, const std::string& a) { static_cast<XUIImageView&>(v).setImageURLString(a); },
     [](UIView& v) { return static_cast<XUIImageView&>(v).image(); }},
    {"BImageView", [] { return BImageView::create(CGRectMake(0, 0, 40, 40)); },
     [](UIView& v, const std::string& a) { static_cast<BImageView&>(v).setImageURL(a); },
     [](UIView& v) { return static_cast<BImageView&>(v).imgView()->image(); }},
};

class ImageViewsTest : public ::testing::Test {
protected:
    // One test adds a trusted CA certificate; it is removed here, so later tests start without it.
    void TearDown() override { platform::net::TlsTrust::removeAllAddedCertificates(); }
    // A slow route that holds its answer until `release` is set.
    void routeSlow(const std::string& path, const std::string& body) {
        server.route(path, [this, body](const TestRequest&) {
            for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            slowAnswered = true;
            return pngResponse(body);
        });
    }
    // A fresh caches folder for each test, so no earlier run can answer from the cache.
    tvapp::test::TempAppRoot root;  // a fresh caches folder for the shared download cache
    HttpTestServer server;
    // Atomic because the route handler and the test both touch these flags.
    std::atomic<bool> release{false};
    std::atomic<bool> slowAnswered{false};
};

TEST_F(ImageViewsTest, OneLoadPerAddressThenTheCacheAnswersWithTheServerStopped) {
    server.route("/red.png", pngResponse(pngOf(UIColor::redColor())));
    server.route("/blue.png", pngResponse(pngOf(UIColor::blueColor())));
    for (const ImageViewKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        // Each kind loads its own address (?for=<kind>), so the second kind cannot be answered by
        // a picture the first kind cached.
        const std::string address = server.url(std::string("/red.png?for=") + kind.name);
        const size_t before = server.requestCount();
        UIViewRef first = kind.make();
        kind.load(*first, address);
        ASSERT_TRUE(pumpUntil([&] { return kind.image(*first) != nullptr; }, 10)) << "the picture never came";
        EXPECT_EQ(colourOf(kind.image(*first)), kRed);
        // One request for the first view, counted from the server's total before this kind began.
        EXPECT_EQ(server.requestCount(), before + 1);

        UIViewRef second = kind.make();
        kind.load(*second, address);
        ASSERT_TRUE(pumpUntil([&] { return kind.image(*second) != nullptr; }, 10)) << "the cache did not answer";
        EXPECT_EQ(colourOf(kind.image(*second)), kRed);
        // The second view of the same address is answered by the cache, so the server's count
        // stays the same.
        EXPECT_EQ(server.requestCount(), before + 1) << "a cached picture was loaded again";
    }
    // From here on, only the cache can answer.
    server.stop();
    for (const ImageViewKind& kind : kKinds) {
        SCOPED_TRACE(std::string(kind.name) + " with the server stopped");
        UIViewRef view = kind.make();
        kind.load(*view, server.url(std::string("/red.png?for=") + kind.name));
        ASSERT_TRUE(pumpUntil([&] { return kind.image(*view) != nullptr; }, 10)) << "the cache did not answer";
        EXPECT_EQ(colourOf(kind.image(*view)), kRed);
    }
}

TEST_F(ImageViewsTest, CapitalSchemesAndHttpsAddressesLoad) {
    HttpTestServer::Options tls;
    tls.tls = HttpTestServer::Tls::CaSigned;
    HttpTestServer secure(tls);
    ASSERT_TRUE(platform::net::TlsTrust::addTrustedCertificatePem(tvapp::test::TlsTestCerts::shared().ca.certPem));
    server.route("/caps.png", pngResponse(pngOf(UIColor::redColor())));
    secure.route("/secure.png", pngResponse(pngOf(UIColor::blueColor())));
    const std::string plain = server.url("/caps.png");
    struct Case {
        const char* name;
        std::string address;
        RGBA8 colour;
    };
    const Case cases[] = {
        {"HTTP://", "HTTP://" + plain.substr(7), kRed},
        {"Http://", "Http://" + plain.substr(7) + "?again", kRed},
        {"https://", secure.url("/secure.png"), kBlue},
        {"HTTPS://", "HTTPS://" + secure.url("/secure.png?again").substr(8), kBlue},
    };
    for (const ImageViewKind& kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + c.name);
            UIViewRef view = kind.make();
            // Each kind/case pair gets its own query, so every load is a new address and cannot be
            // answered from the cache.
            kind.load(*view, c.address + (c.address.find('?') == std::string::npos ? "?" : "&") + kind.name);
            ASSERT_TRUE(pumpUntil([&] { return kind.image(*view) != nullptr; }, 10)) << "the picture never came";
            EXPECT_EQ(colourOf(kind.image(*view)), c.colour);
        }
    }
}

TEST_F(ImageViewsTest, AddressesAreEscapedOnce) {
    server.setHandler([](const TestRequest&) { return pngResponse(pngOf(UIColor::redColor())); });
    struct Case {
        const char* name;
        std::string given;
        std::string arrives;
    };
    const Case cases[] = {
        {"already escaped", "/p/%E4%B8%AD%20a.png?w=%2032", "/p/%E4%B8%AD%20a.png?w=%2032"},
        {"blanks and ideographs", "/p/中 b.png", "/p/%E4%B8%AD%20b.png"},
        {"mixed", "/p/%E4%B8%AD c.png", "/p/%E4%B8%AD%20c.png"},
    };
    for (const ImageViewKind& kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + c.name);
            server.clearLog();
            UIViewRef view = kind.make();
            kind.load(*view, server.url(c.given + (c.given.find('?') == std::string::npos ? "?" : "&") + kind.name));
            ASSERT_TRUE(server.waitForRequests(1, 10)) << "no request arrived";
            const std::string target = server.requests()[0].target;
            // Cuts at the appended kind name and drops the '?' or '&' just before it. For example,
            // "/p/x.png?w=1&BImageView" becomes "/p/x.png?w=1". What is left must match the case's
            // expected target exactly, with no second round of escaping.
            EXPECT_EQ(target.substr(0, target.find(kind.name) - 1), c.arrives);
            ASSERT_TRUE(pumpUntil([&] { return kind.image(*view) != nullptr; }, 10));
        }
    }
}

TEST_F(ImageViewsTest, AnAddressThatDoesNotParseLoadsNothing) {
    server.setHandler([](const TestRequest&) { return pngResponse(pngOf(UIColor::redColor())); });
    for (const ImageViewKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        UIViewRef view = kind.make();
        // One address has a malformed percent escape, the other an unclosed bracketed host; both
        // are set on the same view.
        kind.load(*view, server.url("/bad%zzescape.png"));
        kind.load(*view, "http://[not a host/x.png");
        settle();
        // The server must see no request at all, and the view keeps no picture.
        EXPECT_EQ(server.requestCount(), 0u);
        EXPECT_FALSE(kind.image(*view));
    }
}

TEST_F(ImageViewsTest, ANewAddressCancelsTheRunningLoad) {
    routeSlow("/slow.png", pngOf(UIColor::redColor()));
    server.route("/fast.png", pngResponse(pngOf(UIColor::blueColor())));
    auto recorder = std::make_shared<Recorder>();
    auto x = XUIImageView::create(CGRectMake(0, 0, 4, 4));
    x->setDelegate(recorder);
    auto b = BImageView::create(CGRectMake(0, 0, 40, 40));

    x->setImageURLString(server.url("/slow.png?x"));
    b->setImageURL(server.url("/slow.png?b"));
    // Both slow requests must have reached the server before the new addresses are set, so there
    // is a running load to cancel.
    ASSERT_TRUE(server.waitForRequests(2, 10)) << "the slow requests never arrived";
    // Held weakly, so the test itself does not keep b's first request alive.
    const std::weak_ptr<common::http::HttpRequest> firstOfB = b->request();
    x->setImageURLString(server.url("/fast.png?x"));
    b->setImageURL(server.url("/fast.png?b"));
    ASSERT_TRUE(pumpUntil([&] { return x->image() && b->imgView()->image(); }, 10)) << "no picture came";
    release = true;
    ASSERT_TRUE(pumpUntil([&] { return slowAnswered.load(); }, 15)) << "the slow replies never went out";
    // By now the slow answers are out; settling gives a wrongly delivered answer its chance to
    // replace the blue picture.
    settle();
    EXPECT_EQ(colourOf(x->image()), kBlue);
    EXPECT_EQ(colourOf(b->imgView()->image()), kBlue);
    // Only the fast picture reaches the delegate.
    ASSERT_EQ(recorder->images.size(), 1u) << "the delegate heard of the cancelled load";
    // Once its load ends, BImageView holds no request.
    EXPECT_FALSE(b->request());
    // Checked only while the old request still exists.
    if (auto old = firstOfB.lock()) {
        EXPECT_TRUE(pumpUntil([&] { return old->isCancelled(); }, 10));
    }
}

TEST_F(ImageViewsTest, ADestroyedViewGetsNoCallback) {
    routeSlow("/slow.png", pngOf(UIColor::redColor()));
    auto recorder = std::make_shared<Recorder>();
    auto x = XUIImageView::create(CGRectMake(0, 0, 4, 4));
    x->setDelegate(recorder);
    auto b = BImageView::create(CGRectMake(0, 0, 40, 40));
    x->setImageURLString(server.url("/slow.png?x"));
    b->setImageURL(server.url("/slow.png?b"));
    ASSERT_TRUE(server.waitForRequests(2, 10));
    // The test keeps its own hold on both requests, so they can be inspected after their views are
    // gone.
    std::shared_ptr<common::http::HttpRequest> loadOfX = x->request();
    std::shared_ptr<common::http::HttpRequest> loadOfB = b->request();
    x.reset();
    b.reset();
    // B's request loses its delegate at once, while cancelling completes later.
    EXPECT_FALSE(loadOfB->delegate());
    // Cancelling completes on the request thread.
    EXPECT_TRUE(pumpUntil([&] { return loadOfX->isCancelled() && loadOfB->isCancelled(); }, 10))
        << "destroying the views did not cancel their loads";
    release = true;
    ASSERT_TRUE(pumpUntil([&] { return slowAnswered.load(); }, 15));
    settle();
    // Even after the held answers go out, the destroyed XUIImageView's delegate hears nothing.
    EXPECT_TRUE(recorder->images.empty());
}

TEST_F(ImageViewsTest, LocalFilesShowAtOnceAndTellTheDelegate) {
    const std::string path = tvapp::test::makeTempDir("pictures") + "/red.png";
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(path, pngOf(UIColor::redColor())));
    auto recorder = std::make_shared<Recorder>();
    auto x = XUIImageView::create(CGRectMake(0, 0, 4, 4));
    x->setDelegate(recorder);

    // A missing file and then no address leave no picture and send no notification.
    x->setImageURLString(path + ".missing");
    x->setImageURLString(std::nullopt);
    EXPECT_FALSE(x->image());
    EXPECT_TRUE(recorder->images.empty());

    x->setImageURLString(path);
    // A local file is shown within the call itself, without pumping the run loop.
    ASSERT_TRUE(x->image());
    EXPECT_EQ(colourOf(x->image()), kRed);
    ASSERT_EQ(recorder->images.size(), 1u);
    EXPECT_EQ(recorder->images[0], x->image());

    auto b = BImageView::create(CGRectMake(0, 0, 40, 40));
    b->setImageURL(path);
    ASSERT_TRUE(b->imgView()->image());
    // BImageView reports the local path it shows and starts no network request for it.
    EXPECT_EQ(b->imageLocalPath(), std::optional<std::string>(path));
    EXPECT_FALSE(b->request());
}

TEST_F(ImageViewsTest, NotifyingANilPictureKeepsTheOldOneWhenADelegateListens) {
    const UIImageRef red = imageWithColor(UIColor::redColor(), CGSizeMake(4, 4));
    auto recorder = std::make_shared<Recorder>();
    auto x = XUIImageView::create(CGRectMake(0, 0, 4, 4));
    x->setDelegate(recorder);
    // Red, then null: while the delegate is alive, a null picture is passed on to it but the red
    // one stays shown.
    x->setImageAndNotify(red);
    x->setImageAndNotify(nullptr);
    EXPECT_EQ(x->image(), red);
    ASSERT_EQ(recorder->images.size(), 2u);
    EXPECT_EQ(recorder->images[1], nullptr);

    recorder.reset();  // the delegate is held weakly: without it, nil clears
    x->setImageAndNotify(nullptr);
    EXPECT_FALSE(x->image());
}

TEST_F(ImageViewsTest, XUIImageViewTapSendsItsObject) {
    // The view must sit in a shown window for tapView to reach it.
    auto window = Automation::showRootViewController(UIViewController::create());
    auto recorder = std::make_shared<Recorder>();
    auto x = XUIImageView::create(CGRectMake(10, 10, 60, 60));
    window->addSubview(x);
    x->addTarget(TargetAction(recorder, &Recorder::tapped));
    auto object = std::make_shared<Recorder>();
    // The set object, not the view, is what the tap sends; another Recorder serves here as a plain
    // object.
    x->setObject(object);
    ASSERT_TRUE(Automation::tapView(x));
    ASSERT_EQ(recorder->senders.size(), 1u);
    EXPECT_EQ(recorder->senders[0], object.get());
}

TEST_F(ImageViewsTest, BImageViewLayoutFollowsTitleStyleAndPadding) {
    // With a 100×120 view and padding 5, the picture width is 100 - 2·5 = 90. Style 1 loses the
    // 20-high caption band, so the height is 120 - 20 - 10 = 90; style 0 keeps 120 - 10 = 110.
    struct Case {
        int titleStyle;
        CGRect picture;
    };
    const Case cases[] = {
        {1, CGRectMake(5, 5, 90, 90)},   // the caption below: the picture area loses 20
        {0, CGRectMake(5, 5, 90, 110)},  // the caption over the picture's foot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titleStyle);
        auto view = BImageView::create(CGRectMake(0, 0, 100, 120));
        view->setPadding(5);
        view->setTitleStyle(c.titleStyle);
        view->layoutIfNeeded();
        EXPECT_EQ(view->imgView()->frame(), c.picture);
        // The caption takes the bottom 20 rows in both styles, and the progress bar's frame is the
        // same in both too.
        EXPECT_EQ(view->titleLabel()->frame(), CGRectMake(0, 100, 100, 20));
        EXPECT_EQ(view->progressView()->frame(), CGRectMake(3, 88, 94, 12));
        // The progress bar stays hidden until showProgress(true) is called.
        EXPECT_TRUE(view->progressView()->isHidden());
        view->showProgress(true);
        EXPECT_FALSE(view->progressView()->isHidden());
    }
}

TEST_F(ImageViewsTest, BImageViewLoadsTheSameAddressOnce) {
    server.route("/same.png", pngResponse(pngOf(UIColor::redColor())));
    auto view = BImageView::create(CGRectMake(0, 0, 40, 40));
    // A blank and its %20 escape name the same address, so the second call starts no new load.
    view->setImageURL(server.url("/same.png?a b"));
    view->setImageURL(server.url("/same.png?a%20b"));
    ASSERT_TRUE(pumpUntil([&] { return view->imgView()->image() != nullptr; }, 10));
    // Setting the address already shown after the load has ended also fetches nothing.
    view->setImageURL(server.url("/same.png?a b"));
    settle();
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_FALSE(view->request());
    // The progress bar is hidden again once the load is over.
    EXPECT_TRUE(view->progressView()->isHidden());
}

TEST_F(ImageViewsTest, BImageViewFailedLoadShowsWhatTheCacheHolds) {
    // The server closes the connection without replying, so the load fails.
    server.route("/broken.png", TestResponse::withFault(TestResponse::Fault::CloseWithoutReply));
    auto view = BImageView::create(CGRectMake(0, 0, 40, 40));
    view->showProgress(true);
    view->setImageURL(server.url("/broken.png"));
    // BImageView drops its request once the load has ended, even after a failure.
    ASSERT_TRUE(pumpUntil([&] { return !view->request(); }, 10)) << "the failed load was never ended";
    EXPECT_TRUE(view->progressView()->isHidden());
    EXPECT_FALSE(view->imgView()->image());
    // After the failure no picture is shown, but the view still names a local path.
    EXPECT_TRUE(view->imageLocalPath().has_value());
}

TEST_F(ImageViewsTest, BImageViewTapPassesTheViewOnTheNextTurn) {
    auto window = Automation::showRootViewController(UIViewController::create());
    auto recorder = std::make_shared<Recorder>();
    auto view = BImageView::create(CGRectMake(20, 20, 100, 120));
    window->addSubview(view);
    // A TargetAction with no target adds no gesture recognizer.
    view->addTarget(TargetAction());  // an empty action is not kept
    EXPECT_TRUE(view->gestureRecognizers().empty());
    view->addTarget(TargetAction(recorder, &Recorder::tapped));
    ASSERT_TRUE(Automation::tapView(view));
    // The tap itself delivers nothing; the action runs on a later run-loop turn.
    EXPECT_TRUE(recorder->senders.empty()) << "the action must wait for the next run-loop turn";
    tvapp::test::pumpPending();
    ASSERT_EQ(recorder->senders.size(), 1u);
    // With no object set, the view sends itself as the sender.
    EXPECT_EQ(recorder->senders[0], view.get());
    EXPECT_FALSE(view->object()) << "the view must not keep itself";

    auto object = std::make_shared<Recorder>();
    view->setObject(object);
    ASSERT_TRUE(Automation::tapView(view));
    tvapp::test::pumpPending();
    ASSERT_EQ(recorder->senders.size(), 2u);
    // Once an object is set, that object is sent instead of the view.
    EXPECT_EQ(recorder->senders[1], object.get());
}

TEST_F(ImageViewsTest, SnapshotOfBImageViewInBothTitleStyles) {
    const std::string path = tvapp::test::makeTempDir("pictures") + "/photo.png";
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(
        path, UIImagePNGRepresentation(imageWithColor(UIColor::colorWithRed(0.2, 0.5, 0.8, 1), CGSizeMake(90, 90)))));
    auto board = UIView::create(CGRectMake(0, 0, 240, 140));
    board->setBackgroundColor(UIColor::colorWithWhite(0.3, 1));
    for (int style : {1, 0}) {
        // Style 1 sits at x 10 and style 0 at x 130 on the 240-wide board, both 100×120.
        auto view = BImageView::create(CGRectMake(style == 1 ? 10 : 130, 10, 100, 120));
        view->setPadding(5);
        view->setRadius(6);
        view->setTitleStyle(style);
        // A local file, so the picture is in place before the board is written out.
        view->setImageURL(path);
        view->titleLabel()->setText(style == 1 ? "新闻联播" : "天气预报");
        board->addSubview(view);
    }
    EXPECT_TRUE(Snapshot::writePNG(*board, tvapp::test::extSnapshotPath("bimageview-title-styles")));
}

}  // namespace

namespace {

// Pictures still loading, as those who picture the screens ask: a held load is listed by its
// address until its answer comes; a load cancelled by a new address is not.
TEST_F(ImageViewsTest, PicturesStillLoadingAreListedUntilTheyCome) {
    routeSlow("/held.png", pngOf(UIColor::redColor()));
    server.route("/quick.png", pngResponse(pngOf(UIColor::blueColor())));
    auto held = XUIImageView::create(CGRectMake(0, 0, 4, 4));
    auto replaced = XUIImageView::create(CGRectMake(0, 0, 4, 4));
    // held stays unanswered. replaced is given a second address at once, which cancels its first
    // load.
    held->setImageURLString(server.url("/held.png?listed"));
    replaced->setImageURLString(server.url("/held.png?replaced"));
    replaced->setImageURLString(server.url("/quick.png?replacing"));
    // replaced shows the quick picture, so its load has answered.
    ASSERT_TRUE(pumpUntil([&] { return replaced->image() != nullptr; }, 10));
    // Other tests' loads may still be listed: this one's addresses are looked for.
    const auto listed = [&](const std::string& path) {
        const auto loading = picturesStillLoading();
        // Entries are compared as full addresses, built with the server's url().
        return std::find(loading.begin(), loading.end(), server.url(path)) != loading.end();
    };
    EXPECT_TRUE(listed("/held.png?listed"));
    EXPECT_FALSE(listed("/held.png?replaced")) << "cancelled";
    // A load counts as ended once its request says finished, which may come just after its
    // picture is shown.
    EXPECT_TRUE(pumpUntil([&] { return !listed("/quick.png?replacing"); }, 10)) << "come";
    EXPECT_TRUE(listed("/held.png?listed"));

    release = true;
    // After release, the held load's answer comes and its address leaves the list.
    ASSERT_TRUE(pumpUntil([&] { return !listed("/held.png?listed"); }, 10)) << "the held picture stayed listed";
    tvapp::test::pumpPending();
    EXPECT_TRUE(held->image()) << "a turn after its load ends, the picture is shown";
}

}  // namespace
