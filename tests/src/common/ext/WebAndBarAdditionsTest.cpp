/*
 * Tests the web view and navigation bar additions through the platform's UI objects, and a
 * RecordingContext that logs draw operations rather than pixels. The XUIWebView test follows a
 * selection through the shared menu controller to the share delegate and the pasteboard. The
 * UIWebView test expects the scroll view's direct image-view children to be hidden, while a plain
 * view and an image view nested inside it are not. The navigation bar fixture installs the
 * additions' hooks in SetUp and clears both in TearDown, so they do not leak into other tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/RecordingContext.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIMenuController.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UIPasteboard.h"
#include "platform/ui/UIScrollView.h"
#include "src/common/ext/UIImageAdditions.h"
#include "src/common/ext/UINavigationBarAdditions.h"
#include "src/common/ext/UIWebViewAdditions.h"
#include "src/common/ext/XUIWebView.h"

namespace {

using namespace platform::ui;
using namespace common::ext;

// Is both an Object and the share delegate, so it can be set as the web view's delegate; it
// collects each shared text.
class ShareReceiver : public platform::Object, public XUIWebViewShareDelegate {
public:
    void shareWithText(const std::string& text) override { shared.push_back(text); }
    std::vector<std::string> shared;
};

TEST(XUIWebViewTest, ShareHandsTheSelectionToTheDelegate) {
    auto web = XUIWebView::create(CGRectMake(0, 0, 320, 400));
    // awakeFromNib is expected to put the one Share item on the shared menu.
    web->awakeFromNib();
    const auto menu = UIMenuController::sharedMenuController();
    ASSERT_EQ(menu->menuItems().size(), 1u);
    EXPECT_EQ(menu->menuItems()[0].action, "share:");
    EXPECT_EQ(menu->menuItems()[0].title, "Share");

    auto receiver = std::make_shared<ShareReceiver>();
    web->setDelegate(receiver);
    web->selectText("台风今晚登陆");
    // With a selection, the menu offers copy and share, in that order.
    EXPECT_EQ(menu->actionsOfferedBy(*web), (std::vector<std::string>{"copy:", "share:"}));
    EXPECT_TRUE(menu->tapAction(*web, "share:"));
    EXPECT_EQ(receiver->shared, std::vector<std::string>{"台风今晚登陆"});
    // Sharing also leaves the selected text on the general pasteboard.
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), std::optional<std::string>("台风今晚登陆"));

    // Others asking get the web view's own answer: copy only with a selection.
    EXPECT_FALSE(web->canPerformAction("share:", web.get()));
    EXPECT_TRUE(web->canPerformAction("copy:", web.get()));
    // paste: is not offered, so tapping it fails.
    EXPECT_FALSE(menu->tapAction(*web, "paste:"));

    // Without a selection the older pasteboard text is not shared.
    web->selectText("");
    web->share();
    EXPECT_EQ(receiver->shared.size(), 1u);

    // A delegate that cannot share gets nothing, and nothing breaks without one.
    web->selectText("more");
    // A plain Object is not a share delegate, so share must skip it; a null delegate must be
    // skipped too.
    web->setDelegate(std::make_shared<platform::Object>());
    web->share();
    web->setDelegate(nullptr);
    web->share();
    EXPECT_EQ(receiver->shared.size(), 1u);
}

TEST(UIWebViewAdditionsTest, ContentScrollViewAndRemoveShadow) {
    auto web = UIWebView::create(CGRectMake(0, 0, 320, 400));
    // The scroll view returned is the web view's own, so the views added to it below are the ones
    // removeShadow walks.
    const auto scroll = contentScrollView(*web);
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll, web->scrollView());
    auto shadowTop = UIImageView::create(CGRectMake(0, 0, 320, 10));
    auto shadowBottom = UIImageView::create(CGRectMake(0, 390, 320, 10));
    auto content = UIView::create(CGRectMake(0, 0, 320, 400));
    auto nested = UIImageView::create(CGRectMake(0, 0, 10, 10));
    content->addSubview(nested);
    scroll->addSubview(shadowTop);
    scroll->addSubview(content);
    scroll->addSubview(shadowBottom);
    removeShadow(*web);
    EXPECT_TRUE(shadowTop->isHidden());
    EXPECT_TRUE(shadowBottom->isHidden());
    EXPECT_FALSE(content->isHidden());
    EXPECT_FALSE(nested->isHidden());  // only direct children
}

// Puts the hooks in for one test and takes them out again.
class NavigationBarAdditionsTest : public ::testing::Test {
protected:
    void SetUp() override { installNavigationBarAdditions(); }
    void TearDown() override {
        // Passing nullptr clears each hook.
        UINavigationBar::setDidAddSubviewHook(nullptr);
        UINavigationBar::setBackgroundDrawingHook(nullptr);
    }
};

TEST_F(NavigationBarAdditionsTest, BackgroundImageViewStaysBehindAndIsReplaced) {
    auto bar = UINavigationBar::create();
    auto title = UIView::create(CGRectMake(0, 0, 10, 10));
    bar->addSubview(title);
    const UIImageRef first = imageWithColor(UIColor::redColor(), CGSizeMake(4, 4));
    // The background view is expected at index 0, tagged, and sized to the bar's bounds.
    setBackgroundImage(*bar, first);
    ASSERT_FALSE(bar->subviews().empty());
    EXPECT_EQ(bar->subviews().front()->tag(), kNavigationBarBackgroundTag);
    EXPECT_EQ(bar->subviews().front()->frame(), bar->bounds());

    auto later = UIView::create(CGRectMake(0, 0, 10, 10));
    // Even after a view is inserted at index 0, the tagged view is expected back at the front.
    bar->insertSubviewAtIndex(later, 0);  // even a view put at the very back
    EXPECT_EQ(bar->subviews().front()->tag(), kNavigationBarBackgroundTag);

    // A second call replaces the background view rather than adding one: exactly one tagged view,
    // showing the new image.
    setBackgroundImage(*bar, imageWithColor(UIColor::blueColor(), CGSizeMake(4, 4)));
    int tagged = 0;
    for (const UIViewRef& v : bar->subviews()) tagged += v->tag() == kNavigationBarBackgroundTag;
    EXPECT_EQ(tagged, 1);
    auto shown = std::dynamic_pointer_cast<UIImageView>(bar->subviews().front());
    ASSERT_TRUE(shown);
    EXPECT_NE(shown->image(), first);
}

TEST_F(NavigationBarAdditionsTest, BackgroundAlphaGoesIntoTheTagAndTheDrawing) {
    // The tag is alpha * 100, truncated: 0.999 gives 99, and the drawing then uses 0.99. Alpha 0
    // is expected to draw fully opaque on the default style and at 0.5 on black translucent.
    struct Case {
        double alpha;
        int tag;
        UIBarStyle style;
        double drawnAlpha;
    } cases[] = {
        {0.5, 50, UIBarStyleDefault, 0.5},
        {0.999, 99, UIBarStyleDefault, 0.99},
        {0.0, 0, UIBarStyleDefault, 1.0},
        {0.0, 0, UIBarStyleBlackTranslucent, 0.5},
        {1.0, 100, UIBarStyleBlackTranslucent, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        auto bar = UINavigationBar::create();
        bar->setBarStyle(c.style);
        // Counted before the call, so the check below shows that setBackgroundAlpha asked for a
        // redraw.
        const int requests = bar->displayRequestCount();
        setBackgroundAlpha(*bar, c.alpha);
        EXPECT_EQ(bar->tag(), c.tag);
        EXPECT_GT(bar->displayRequestCount(), requests);
        EXPECT_TRUE(bar->backgroundImageForBarMetrics(UIBarMetricsDefault));
        // Records the bar's drawing: exactly one image and no gradient, so the system background
        // is not drawn underneath the artwork.
        auto rec = RecordingContext::recordDrawRect(*bar);
        const auto images = rec->ops(DrawOp::Image);
        ASSERT_EQ(images.size(), 1u) << rec->log();
        EXPECT_NEAR(images[0].alpha, c.drawnAlpha, 1e-9);
        EXPECT_EQ(images[0].bounds, CGRectMake(0, 0, 320, 44));  // the artwork's own size
        EXPECT_TRUE(rec->ops(DrawOp::LinearGradient).empty());
    }
}

TEST_F(NavigationBarAdditionsTest, SystemBackgroundGradient) {
    auto bar = UINavigationBar::create();
    RecordingContext rec(CGSizeMake(320, 44));
    // Pushed so both drawing calls below go into the recording, one gradient per bar style.
    UIGraphicsPushContext(rec);
    drawSystemBackgroundInRect(*bar, CGRectMake(0, 0, 320, 44));
    bar->setBarStyle(UIBarStyleBlackTranslucent);
    drawSystemBackgroundInRect(*bar, CGRectMake(0, 0, 320, 44));
    UIGraphicsPopContext();
    const auto gradients = rec.ops(DrawOp::LinearGradient);
    ASSERT_EQ(gradients.size(), 2u);
    const auto& stops = gradients[0].stops;
    ASSERT_EQ(stops.size(), 4u);
    // Four stops, red falling through 0.6, 0.2 and 0.0 with a break at location 0.5; the default
    // style is opaque, while black translucent gives alpha 0.5.
    EXPECT_DOUBLE_EQ(stops[0].r, 0.6);
    EXPECT_DOUBLE_EQ(stops[1].location, 0.5);
    EXPECT_DOUBLE_EQ(stops[2].r, 0.2);
    EXPECT_DOUBLE_EQ(stops[3].r, 0.0);
    EXPECT_EQ(stops[0].a, 1.0);
    // The gradient keeps drawing past its end location and runs down to the bar's bottom, y = 44.
    EXPECT_EQ(gradients[0].options, kCGGradientDrawsAfterEndLocation);
    EXPECT_EQ(gradients[0].end.y, 44);
    EXPECT_EQ(gradients[1].stops[0].a, 0.5);
}

}  // namespace
