/*
 * Renders view trees to pictures through Snapshot and checks chosen pixels: backgrounds, an image,
 * a rounded clipped border, a gradient, text in two scripts, a hidden view, translucency and
 * shadows. The window test also writes a PNG, checks its signature, reads it back and dumps the
 * tree as text. Helpers compare one pixel to a colour within a tolerance, count dark pixels in a
 * rectangle given in points at scale 2, and read a row of grey levels from a scale 1 picture. A
 * default render of the window is 640 x 960; passing 1 gives one pixel per point.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/CAGradientLayer.h"
#include "platform/ui/CairoContext.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewTree.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace platform::ui;
using tvapp::test::UiTest;

namespace {

// makeLayer makes the view's layer a gradient layer; the test casts it back with
// dynamic_pointer_cast, which gives null for any other layer type.
class GradientView : public UIView {
public:
    CALayerRef makeLayer() const override { return CAGradientLayer::layer(); }
    std::string className() const override { return "GradientView"; }
};

// Each colour channel within the tolerance and alpha exactly 255: (250, 250, 250, 255) is near
// white at the default 8, but (255, 255, 255, 200) is not.
bool near(const RGBA8& p, int r, int g, int b, int tolerance = 8) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance &&
           p.a == 255;
}

// Pixels in the rectangle (points at 2x) darker than mid grey.
int darkPixels(const CGImage& img, const CGRect& r) {
    int n = 0;
    // Edges are doubled and truncated: a 280 x 30 rectangle at (20, 30) scans x 40..599 and y
    // 60..119, 33,600 pixels.
    for (int y = int(r.origin.y * 2); y < int((r.origin.y + r.size.height) * 2); ++y)
        for (int x = int(r.origin.x * 2); x < int((r.origin.x + r.size.width) * 2); ++x) {
            RGBA8 p = img.pixelAt(x, y);
            // All three channels below 100; alpha is not checked, so a transparent black pixel
            // would count too.
            if (p.r < 100 && p.g < 100 && p.b < 100) ++n;
        }
    return n;
}

// Clear background and bold 20-point text, so dark pixels in the label's rectangle can only come
// from its glyphs over the white window.
std::shared_ptr<UILabel> label(const CGRect& frame, const std::string& text) {
    auto l = UILabel::create(frame);
    l->setBackgroundColor(UIColor::clearColor());
    l->setFont(UIFont::boldSystemFontOfSize(20));
    l->setText(text);
    return l;
}

}  // namespace

using SnapshotTest = UiTest;

TEST_F(SnapshotTest, WindowWithLabelsImageRoundedViewAndGradient) {
    auto window = UIWindow::create();
    window->setBackgroundColor(UIColor::whiteColor());
    window->makeKeyAndVisible();
    window->addSubview(label(CGRectMake(20, 30, 280, 30), "Hello, regional TV"));
    window->addSubview(label(CGRectMake(20, 70, 280, 30), "新闻中心 直播 点播"));

    // A 60 x 40 all-green picture at scale 1, shown point for point in a 60 x 40 image view.
    auto imageCtx = CairoContext::createForUIKit({60, 40}, 1);
    imageCtx->setFillColorWithColor(UIColor::greenColor());
    imageCtx->fillRect(CGRectMake(0, 0, 60, 40));
    auto imageView = UIImageView::createWithImage(UIImage::imageWithCGImage(imageCtx->makeImage()));
    imageView->setFrame(CGRectMake(20, 130, 60, 40));
    window->addSubview(imageView);

    auto rounded = UIView::create(CGRectMake(120, 120, 100, 80));
    rounded->setBackgroundColor(UIColor::redColor());
    rounded->layer()->setCornerRadius(12);
    rounded->layer()->setBorderWidth(4);
    rounded->layer()->setBorderColor(UIColor::blueColor());
    // Clipping to bounds makes the corner radius cut the red fill, so a point just inside the
    // corner's bounding square shows the white window.
    rounded->setClipsToBounds(true);
    window->addSubview(rounded);

    auto gradient = UIView::make<GradientView>(CGRectMake(20, 240, 280, 100));
    auto gl = std::dynamic_pointer_cast<CAGradientLayer>(gradient->layer());
    ASSERT_NE(gl, nullptr);
    gl->setColors({UIColor::redColor(), UIColor::blueColor()});
    window->addSubview(gradient);

    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setFrame(CGRectMake(20, 370, 120, 40));
    button->setTitle("播放 Play", UIControlStateNormal);
    window->addSubview(button);

    // A full-screen black view that is hidden: were it drawn, every check below would find black.
    auto hidden = UIView::create(CGRectMake(0, 0, 320, 480));
    hidden->setBackgroundColor(UIColor::blackColor());
    hidden->setHidden(true);
    window->addSubview(hidden);

    auto img = Snapshot::render(*window);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width(), 640);
    EXPECT_EQ(img->height(), 960);
    // Points to pixels at scale 2, truncating: (120.5, 120.5) reads pixel (241, 241).
    auto at = [&](double x, double y) { return img->pixelAt(int(x * 2), int(y * 2)); };
    EXPECT_TRUE(near(at(5, 5), 255, 255, 255));          // window background
    EXPECT_TRUE(near(at(50, 150), 0, 255, 0));           // image
    EXPECT_TRUE(near(at(170, 160), 255, 0, 0));          // rounded view's fill
    // x = 121 lies inside the 4-point border that starts at 120, on a row well away from the
    // rounded corners.
    EXPECT_TRUE(near(at(121, 160), 0, 0, 255));          // its border
    EXPECT_TRUE(near(at(120.5, 120.5), 255, 255, 255));  // outside the rounded corner
    // Top to bottom from red to blue, with a tolerance of 12: one point in from either edge is
    // almost pure, and the middle row at 290 is about half of each.
    EXPECT_TRUE(near(at(160, 241), 255, 0, 0, 12));      // gradient top
    EXPECT_TRUE(near(at(160, 339), 0, 0, 255, 12));      // gradient bottom
    RGBA8 mid = at(160, 290);
    EXPECT_NEAR(mid.r, 128, 12);
    EXPECT_NEAR(mid.b, 128, 12);
    EXPECT_GT(darkPixels(*img, CGRectMake(20, 30, 280, 30)), 50);  // Latin text drawn
    EXPECT_GT(darkPixels(*img, CGRectMake(20, 70, 280, 30)), 50);  // Chinese text drawn
    // The area under the button, from 420 to 460, must hold no dark pixel: nothing draws past the
    // button and the hidden black view stays undrawn.
    EXPECT_EQ(darkPixels(*img, CGRectMake(20, 420, 280, 40)), 0);  // nothing below

    const std::string path = tvapp::test::makeTempDir("snapshot") + "/window.png";
    ASSERT_TRUE(Snapshot::writePNG(*window, path));
    EXPECT_TRUE(tvapp::test::publishSnapshot(path, "platform-ui", "snapshot-window.png"));
    std::ifstream in(path, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    // The first 8 bytes must be the PNG file signature.
    EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
    auto reread = UIImage::imageWithContentsOfFile(path);
    ASSERT_NE(reread, nullptr);
    // The image read back has the rendered pixel size, 640 x 960.
    EXPECT_EQ(reread->size(), (CGSize{640, 960}));

    // The tree reads back as text too.
    std::string dump = ViewTree::dump(*window);
    // The dump writes frames as (x y; w h) with the text quoted; the whole dump is printed when a
    // check fails.
    EXPECT_NE(dump.find("UILabel frame=(20 70; 280 30) text=\"新闻中心 直播 点播\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("UIButton frame=(20 370; 120 40) title=\"播放 Play\""), std::string::npos) << dump;
    EXPECT_EQ(ViewTree::findByText(window, "Play", true).size(), 2u);  // the button and its title label
}

// A view created without a frame renders to null, and writePNG then fails without leaving a file
// at the path.
TEST_F(SnapshotTest, EmptyViewGivesNoSnapshot) {
    auto v = UIView::create();
    EXPECT_EQ(Snapshot::render(*v), nullptr);
    const std::string path = tvapp::test::makeTempDir("snapshot") + "/empty.png";
    EXPECT_FALSE(Snapshot::writePNG(*v, path));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Half-transparent black over white blends to 127.5, so about 128, and stays opaque because the
// white root behind it is opaque.
TEST_F(SnapshotTest, TranslucentViewsBlend) {
    auto root = UIView::create(CGRectMake(0, 0, 10, 10));
    root->setBackgroundColor(UIColor::whiteColor());
    auto veil = UIView::create(CGRectMake(0, 0, 10, 10));
    veil->setBackgroundColor(UIColor::blackColor());
    veil->setAlpha(0.5);
    root->addSubview(veil);
    auto img = Snapshot::render(*root, 1);
    RGBA8 p = img->pixelAt(5, 5);
    EXPECT_NEAR(p.r, 128, 2);
    EXPECT_EQ(p.a, 255);
}

namespace {

// Grey levels along a row of a 1x picture, from x0 rightwards.
std::vector<int> greysRightOf(const CGImage& img, int x0, int y, int count) {
    // Reads red only, which stands for the grey level on the grey pictures these tests draw.
    std::vector<int> greys;
    for (int x = x0; x < x0 + count; ++x) greys.push_back(img.pixelAt(x, y).r);
    return greys;
}

TEST_F(SnapshotTest, LayerShadowsFadeOutwardOverTheirRadius) {
    // A white panel on light grey casting a black shadow of radius 6: right of the panel the
    // grey darkens next to its edge and lightens step by step back to the background; the
    // offset moves it; a shadow path casts the path's shape instead of the panel's.
    const int kBackground = 200;
    // edgeRow 50 is the middle of the panel (rows 20..79), so samples start at x = 80, the first
    // column right of the panel, and run 12 columns, twice the radius.
    struct Case {
        const char* name;
        CGSize offset;
        bool path;
        int edgeRow;  // a row through the panel's right edge
    } cases[] = {{"content", {0, 0}, false, 50}, {"offset down", {0, 8}, false, 50}, {"path", {0, 0}, true, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = UIView::create(CGRectMake(0, 0, 120, 120));
        root->setBackgroundColor(UIColor::colorWithWhite(kBackground / 255.0, 1));
        auto panel = UIView::create(CGRectMake(20, 20, 60, 60));
        panel->setBackgroundColor(UIColor::whiteColor());
        auto& layer = panel->layer();
        layer->setShadowColor(UIColor::blackColor());
        layer->setShadowOpacity(0.8);
        layer->setShadowRadius(6);
        layer->setShadowOffset(c.offset);
        if (c.path) {
            auto path = CGPath::create();
            // In panel coordinates: the path ends at x = 50 in the root, 30 columns before the
            // samples start, farther than a radius of 6 can reach.
            path->addRect(CGRectMake(0, 0, 30, 60));  // the panel's left half
            layer->setShadowPath(path);
        }
        root->addSubview(panel);
        auto img = Snapshot::render(*root, 1);
        ASSERT_TRUE(img);
        const std::vector<int> right = greysRightOf(*img, 80, c.edgeRow, 12);
        if (c.path) {
            EXPECT_EQ(right.front(), kBackground) << "the path ends inside the panel";
            continue;
        }
        // At least 40 levels darker than the background next to the edge, so below 160.
        EXPECT_LT(right[0], kBackground - 40) << "dark next to the edge";
        for (size_t i = 1; i < right.size(); ++i) EXPECT_GE(right[i], right[i - 1]) << "lighter outward, at " << i;
        EXPECT_GT(right[4], right[0]) << "a soft edge, not a sharp copy";
        // x = 91, 11 columns out, lies past the radius of 6 and must be exactly the background.
        EXPECT_EQ(right.back(), kBackground) << "nothing past the radius";
        EXPECT_EQ(img->pixelAt(50, 50).r, 255) << "the panel draws over its shadow";
        // With no offset the shadows above and below match within 2 levels; moved 8 down, the
        // lower one is darker.
        const int above = img->pixelAt(50, 17).r, below = img->pixelAt(50, 82).r;  // 3 rows out
        if (c.offset.height > 0) EXPECT_LT(below, above) << "moved down by the offset";
        else EXPECT_NEAR(below, above, 2);
    }
}

// Zero offset and a white shape on white: only blur can show the shadow beyond the shape's edge.
TEST_F(SnapshotTest, DrawnShadowsWithABlurHaveASoftEdge) {
    // The same rectangle's shadow drawn sharp (blur 0) and blurred (blur 6).
    for (double blur : {0.0, 6.0}) {
        SCOPED_TRACE(blur);
        auto ctx = CairoContext::createForUIKit(CGSizeMake(100, 60), 1);
        ctx->setRGBFillColor(1, 1, 1, 1);
        ctx->fillRect(CGRectMake(0, 0, 100, 60));
        ctx->setShadowWithColor(CGSizeMake(0, 0), blur, UIColor::blackColor());
        ctx->setRGBFillColor(1, 1, 1, 1);
        ctx->fillRect(CGRectMake(20, 10, 40, 40));
        auto img = ctx->makeImage();
        // Samples start at x = 60, the column just right of the square (x 20..59), on its middle
        // row, 30.
        const std::vector<int> right = greysRightOf(*img, 60, 30, 10);
        // With blur 0 and no offset the shadow lies exactly under the white square, so the first
        // column outside is still white.
        if (blur == 0) {
            EXPECT_EQ(right[0], 255) << "a sharp shadow hides under its shape";
        } else {
            // Blurred, the column next to the edge drops below 200, lightens outward and is pure
            // white again 10 columns out, at x = 69.
            EXPECT_LT(right[0], 200);
            EXPECT_GT(right[3], right[0]);
            EXPECT_EQ(right.back(), 255);
        }
    }
}

}  // namespace
