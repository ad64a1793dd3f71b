// The map callouts on a real map view in a window: the bubble keeps inside the map, its size
// follows the texts and picture, its drawn path and three-step animation, and the taps it
// reports for the parent pin.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGPath.h"
#include "platform/ui/RecordingContext.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/app/report/map/BCalloutMapAnnotationView.h"
#include "src/app/report/map/BMapAnnotation.h"
#include "src/app/report/map/MapZoomLevel.h"
#include "src/common/ext/BPhotoScrollView.h"
#include "tests/support/VirtualClock.h"

namespace app::report::test {
namespace {

using namespace platform::ui;

// The map view's size in points. TheBubbleKeepsInsideTheMap expects the bubble at half this width,
// 160. SizeFollowsTheTextsAndPicture allows any width from 0.5 to 0.8 of it, so 160 to 256.
constexpr double kMapWidth = 320;
constexpr double kMapHeight = 300;

// Opens a report callout over a selected pin, closes it on deselection, and keeps the taps.
class CalloutHost final : public platform::Object, public MKMapViewDelegate {
public:
    // The bubble is wired to the map and to the pin view that mapViewDidSelectAnnotationView
    // stored, and then kept in callout. The tests read callout right after selectAnnotation and
    // assert that it is set, so it is in place by then.
    MKAnnotationViewRef mapViewViewForAnnotation(MKMapView& map, const MKAnnotationRef& annotation) override {
        // Pins carry the callout's data too: only the open callout gets a bubble.
        if (annotation != calloutAnnotation) return nullptr;
        auto view = MKAnnotationView::makeAnnotationView<BCalloutMapAnnotationView>(annotation, "callout");
        view->setMapView(map.selfAs<MKMapView>());
        view->setParentAnnotationView(selectedPin);
        view->setAnnotation(annotation);
        callout = view;
        return view;
    }
    // A selection of the bubble itself returns early. Otherwise it would overwrite selectedPin and
    // add a second callout annotation built from the callout. For a pin, the pin view is stored
    // before addAnnotation, because mapViewViewForAnnotation reads selectedPin when it makes the
    // bubble.
    void mapViewDidSelectAnnotationView(MKMapView& map, const MKAnnotationViewRef& view) override {
        if (view->annotation() == calloutAnnotation) return;
        selectedPin = view;
        // The callout annotation is a new copy of the pin's data: title, subtitle, pictures and
        // video, as MapZoomLevelTest checks. It is not the pin itself, so the pin's own view and
        // the bubble stay separate annotations.
        calloutAnnotation = BCalloutMapAnnotation::initWithAnnotation(*view->annotation());
        map.addAnnotation(calloutAnnotation);
    }
    // Any deselection removes the current callout annotation and drops the view. The next
    // selection therefore starts with no callout. Each loop case deselects and removes its pin
    // before the next case.
    void mapViewDidDeselectAnnotationView(MKMapView& map, const MKAnnotationViewRef&) override {
        map.removeAnnotation(calloutAnnotation);
        callout.reset();
    }
    void mapViewAnnotationViewCalloutAccessoryControlTapped(MKMapView&, const MKAnnotationViewRef& view,
                                                            const std::shared_ptr<UIView>& control) override {
        // A null control is recorded as tag -1. Tags and parent views are appended in pairs, so
        // index i of both vectors describes the same tap. Both vectors only grow during a test.
        tappedTags.push_back(control ? control->tag() : -1);
        tappedParents.push_back(view);
    }
    // This is the pin view the open bubble is attached to. It is replaced on each pin selection
    // and not cleared on deselection.
    MKAnnotationViewRef selectedPin;
    std::shared_ptr<BCalloutMapAnnotation> calloutAnnotation;
    std::shared_ptr<BCalloutMapAnnotationView> callout;
    std::vector<int> tappedTags;
    std::vector<MKAnnotationViewRef> tappedParents;
};

class CalloutTest : public ::testing::Test {
protected:
    // The animation log is cleared first, so TheDrawnBubbleAndItsAnimation sees only the steps its
    // own selection starts. The map is centred at zoom level 14 without animation, so the view
    // points that pinAt converts map to fixed coordinates.
    void SetUp() override {
        AnimationLog::clearForTesting();
        root_ = UIViewController::create();
        window_ = Automation::showRootViewController(root_);
        map_ = MKMapView::create(CGRectMake(0, 0, kMapWidth, kMapHeight));
        root_->view()->addSubview(map_);
        host_ = std::make_shared<CalloutHost>();
        map_->setDelegate(host_);
        zoomlevel::setCenterCoordinate(*map_, {30.27, 120.13}, 14, false);
    }
    void TearDown() override {
        // Pending run-loop work is run before the window is released.
        platform::RunLoop::current().drain();
        window_.reset();
    }
    // A pin whose point lies at (x, y) of the map, with the callout's data.
    std::shared_ptr<BCalloutMapAnnotation> pinAt(double x, double y, const std::string& title,
                                                 const std::string& subtitle = "",
                                                 std::optional<std::string> smallPic = std::nullopt,
                                                 std::optional<std::string> video = std::nullopt) {
        // The coordinate comes from the map's current region. pointOf gives back (x, y) only while
        // the map has not moved. A selection can shift the map, and TheBubbleKeepsInsideTheMap
        // measures that shift.
        auto pin = BCalloutMapAnnotation::initWithAnnotation(
            *BMapAnnotation::initWithCoordinate(map_->convertPointToCoordinateFromView({x, y}, nullptr)));
        pin->setTitle(title);
        // An empty subtitle leaves the subtitle unset rather than setting it to an empty string.
        if (!subtitle.empty()) pin->setSubtitle(subtitle);
        pin->smallPic = std::move(smallPic);
        // The big picture always mirrors the small one, so the callout never sees a pin with only
        // one of them.
        pin->bigPic = pin->smallPic;
        pin->video = std::move(video);
        map_->addAnnotation(pin);
        return pin;
    }
    // The pin's point on the map now.
    CGPoint pointOf(const MKAnnotationRef& pin) const {
        return map_->convertCoordinateToPointToView(pin->coordinate(), nullptr);
    }

    // The tests move animations forward only with clock_.advance followed by a run-loop drain. The
    // callout's three-step animation is timed this way.
    tvapp::test::VirtualClock clock_;
    UIViewControllerRef root_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<MKMapView> map_;
    std::shared_ptr<CalloutHost> host_;
};

TEST_F(CalloutTest, TheBubbleKeepsInsideTheMap) {
    // The report callout is half the map wide here, at the map's left edge: the map moves so
    // that the pin stands at least 38 points inside the bubble, and the bubble 7 points below
    // the map's top and the pin 10 points above its bottom.
    const double bubble = kMapWidth / 2;
    struct Case {
        const char* name;
        double x, y;
        double pinX;         // where the pin ends, from the bubble's left
        const char* margin;  // "top", "bottom" or ""
    };
    for (const Case& c : std::vector<Case>{
             {"pin near the left edge", 10, 200, 38, ""},
             {"pin beyond the bubble's right part", bubble - 10, 200, bubble - 38, ""},
             {"pin far right", kMapWidth - 10, 200, bubble - 38, ""},
             {"pin well inside", 100, 200, 100, ""},
             {"pin near the top", 100, 40, 100, "top"},
             {"pin near the bottom", 100, kMapHeight - 2, 100, "bottom"},
         }) {
        SCOPED_TRACE(c.name);
        // The map is re-centred for every case, because the previous case's selection may have
        // moved it.
        zoomlevel::setCenterCoordinate(*map_, {30.27, 120.13}, 14, false);
        // Worked cases. The pin at x 10 ends 38 points into the bubble, so the map moves by 28.
        // The pin at 150 (bubble minus 10) ends at 160 minus 38, which is 122, so the map moves by
        // -28. The pin at 310 also ends at 122, a shift of -188. The pin at 100 already fits and
        // stays put.
        auto pin = pinAt(c.x, c.y, "A report");
        const CGPoint before = pointOf(pin);
        map_->selectAnnotation(pin, false);
        auto callout = host_->callout;
        ASSERT_TRUE(callout);
        // One second of virtual time is more than the whole opening animation. A transform scale
        // of 1 afterwards shows that the bubble is back at full size before its frame is measured.
        clock_.advance(1);
        platform::RunLoop::current().drain();
        ASSERT_NEAR(callout->transform().a, 1, 1e-9) << "the animation has ended";
        const CGPoint after = pointOf(pin);
        // In the first case the check is after.x - before.x = 38 - 10 = 28.
        EXPECT_NEAR(after.x - before.x, c.pinX - c.x, 0.01) << "the map's shift";
        // In every case the bubble starts at the map's left edge and is exactly half the map wide.
        // The pin's distance from the bubble's left edge is then the same as its x on the map
        // after the shift.
        EXPECT_NEAR(callout->frame().origin.x, 0, 0.01);
        EXPECT_NEAR(callout->frame().size.width, bubble, 0.01);
        EXPECT_NEAR(after.x - callout->frame().origin.x, c.pinX, 0.01);
        auto pinView = map_->viewForAnnotation(pin);
        const double height = callout->frame().size.height;
        if (std::string(c.margin) == "top") {
            EXPECT_NEAR(pinView->frame().origin.y - height + 6, 7, 0.05);
        }
        if (std::string(c.margin) == "bottom") {
            EXPECT_NEAR(kMapHeight - pinView->frame().origin.y - pinView->frame().size.height, 10, 0.05);
        }
        // With no margin case, the map may only move sideways, so the pin's y must not change.
        if (c.margin[0] == '\0') {
            EXPECT_NEAR(after.y, before.y, 0.01);
        }
        map_->deselectAnnotation(pin, false);
        map_->removeAnnotation(pin);
    }
}

TEST_F(CalloutTest, SizeFollowsTheTextsAndPicture) {
    struct Case {
        const char* name;
        std::string title, subtitle;
        std::optional<std::string> smallPic;
        double contentHeight;
    };
    for (const Case& c : std::vector<Case>{
             {"short title", "Hi", "", std::nullopt, 24},
             {"long title", std::string(200, 'W'), "", std::nullopt, 24},
             {"with a subtitle", "Title", "A subtitle", std::nullopt, 48},
             {"http picture", "Title", "", "http://127.0.0.1:9/small.jpg", 48},
             {"https picture", "Title", "", "HTTPS://127.0.0.1:9/small.jpg", 48},
             {"local picture", "Title", "", "/var/pic.jpg", 24},
         }) {
        SCOPED_TRACE(c.name);
        auto pin = pinAt(160, 200, c.title, c.subtitle, c.smallPic);
        map_->selectAnnotation(pin, false);
        auto callout = host_->callout;
        ASSERT_TRUE(callout);
        EXPECT_EQ(callout->contentHeight, c.contentHeight);
        EXPECT_GE(callout->bounds().size.width, 0.5 * kMapWidth - 0.01);
        EXPECT_LE(callout->bounds().size.width, 0.8 * kMapWidth + 0.01);
        // The bubble's height is the content height plus 14 and 16 more. For example, 48 + 14 + 16
        // = 78.
        EXPECT_EQ(callout->bounds().size.height, c.contentHeight + 14 + 16);
        // The photo is hidden when there is no web picture (height 24), and also when a subtitle
        // is present. So a picture is only shown on a pin without a subtitle.
        EXPECT_EQ(callout->photoView->isHidden(), c.contentHeight == 24 || c.subtitle.size() > 0);
        EXPECT_EQ(callout->titleLabel->text(), c.title);
        map_->deselectAnnotation(pin, false);
        map_->removeAnnotation(pin);
    }
}

TEST_F(CalloutTest, PhotoAndPlayMarkFollowTheAddresses) {
    struct Case {
        std::optional<std::string> video;
        bool mark, fullScreen;
    };
    // With a web picture always set, a web video (http or https) shows the play mark and turns off
    // full-screen viewing. No video, or a local path, leaves the plain full-screen photo.
    for (const Case& c : std::vector<Case>{{std::nullopt, false, true},
                                           {"http://127.0.0.1:9/v.mp4", true, false},
                                           {"https://127.0.0.1:9/v.mp4", true, false},
                                           {"/var/v.mp4", false, true}}) {
        SCOPED_TRACE(c.video.value_or("no video"));
        auto pin = pinAt(160, 200, "Title", "", "http://127.0.0.1:9/small.jpg", c.video);
        map_->selectAnnotation(pin, false);
        auto callout = host_->callout;
        ASSERT_TRUE(callout);
        EXPECT_FALSE(callout->photoView->isHidden());
        // The photo keeps a fixed width of 42 points, whatever the video case.
        EXPECT_EQ(callout->photoView->frame().size.width, 42);
        EXPECT_EQ(callout->videoIndicator->isHidden(), !c.mark);
        EXPECT_EQ(callout->photoCanFullScreen(), c.fullScreen);
        map_->deselectAnnotation(pin, false);
        map_->removeAnnotation(pin);
    }
}

TEST_F(CalloutTest, TheDrawnBubbleAndItsAnimation) {
    auto pin = pinAt(100, 200, "Title", "Subtitle");
    map_->selectAnnotation(pin, false);
    auto callout = host_->callout;
    ASSERT_TRUE(callout);
    // This is the pin's x measured from the bubble's left edge. A pin at 100 on a bubble that did
    // not need to move gives about 100.
    const double r = callout->relativeParentXPosition();
    EXPECT_NEAR(r, 100, 0.01);

    // The draw is recorded rather than rendered. The counts check that the bubble is one filled
    // path and one stroked path, and the log is printed if either count is off.
    auto rec = RecordingContext::recordDrawRect(*callout);
    const auto fills = rec->ops(DrawOp::Fill);
    const auto strokes = rec->ops(DrawOp::Stroke);
    ASSERT_EQ(fills.size(), 1u) << rec->log();
    ASSERT_EQ(strokes.size(), 1u) << rec->log();
    const CGRect box = fills[0].path.boundingBox();
    const CGSize size = callout->bounds().size;
    // The filled shape is inset 7.5 points on the left and the right and 0.5 from the top. Its
    // bottom edge is the pointer tip, not the bounds.
    EXPECT_NEAR(box.origin.x, 7.5, 0.01);
    EXPECT_NEAR(box.origin.x + box.size.width, size.width - 7.5, 0.01);
    EXPECT_NEAR(box.origin.y, 0.5, 0.01);
    EXPECT_NEAR(fills[0].color.a, 0.9, 1e-6);
    EXPECT_NEAR(fills[0].color.r, 0.96, 1e-6);
    EXPECT_EQ(fills[0].shadowBlur, 2);
    EXPECT_EQ(fills[0].shadowOffset.height, CalloutMapAnnotationView::yShadowOffset());
    EXPECT_EQ(strokes[0].lineWidth, 1);
    EXPECT_EQ(strokes[0].color.r, 1);
    // The pointer's tip is the lowest point, under the pin.
    const double tipY = box.origin.y + box.size.height;
    // Two points above the tip, the path contains the pin's x but not a point 14 to its right.
    // This shows that the pointer is narrow and centred under the pin.
    EXPECT_TRUE(fills[0].path.containsPoint({r, tipY - 2}));
    EXPECT_FALSE(fills[0].path.containsPoint({r + 14, tipY - 2}));

    // Three steps, each started when the one before ends.
    for (int i = 0; i < 3; ++i) {
        clock_.advance(0.2);
        platform::RunLoop::current().drain();
    }
    std::vector<std::pair<std::string, double>> steps;
    for (const auto& a : AnimationLog::all())
        if (a.context.rfind("animateIn", 0) == 0) steps.emplace_back(a.context, a.duration);
    EXPECT_EQ(steps, (std::vector<std::pair<std::string, double>>{
                         {"animateIn", 0.075}, {"animateInStepTwo", 0.1}, {"animateInStepThree", 0.075}}));
    EXPECT_NEAR(callout->transform().a, 1.0, 1e-9);
}

TEST_F(CalloutTest, TapsReportTheParentPin) {
    auto pin = pinAt(160, 200, "Title", "", "http://127.0.0.1:9/small.jpg", "http://127.0.0.1:9/v.mp4");
    map_->selectAnnotation(pin, false);
    auto callout = host_->callout;
    ASSERT_TRUE(callout);
    auto pinView = map_->viewForAnnotation(pin);
    // Work queued by the selection is run first, then one second lets the opening animation end,
    // so the taps land on the full-sized bubble.
    platform::RunLoop::current().drain();
    clock_.advance(1);
    platform::RunLoop::current().drain();

    ASSERT_TRUE(Automation::tapView(callout->photoView));
    ASSERT_EQ(host_->tappedTags, std::vector<int>{kCalloutPhotoTag});
    EXPECT_EQ(host_->tappedParents[0], pinView);
    // A photo tap reports the photo tag with the parent pin's view and leaves the pin selected.
    EXPECT_EQ(map_->selectedAnnotations().size(), 1u) << "a photo tap keeps the callout";

    ASSERT_TRUE(Automation::tapView(callout->titleLabel));
    ASSERT_EQ(host_->tappedTags, (std::vector<int>{kCalloutPhotoTag, kCalloutContentTag}));
    EXPECT_EQ(host_->tappedParents[1], pinView);
    // A content tap, here on the title, reports the content tag and the same pin view, and then
    // deselects the pin.
    EXPECT_TRUE(map_->selectedAnnotations().empty()) << "a content tap closes the callout";

    // After the content tap has closed the callout, reselectAnnotation selects the annotation
    // again, so exactly one annotation is selected.
    callout->reselectAnnotation();
    EXPECT_EQ(map_->selectedAnnotations().size(), 1u);
}

}  // namespace
}  // namespace app::report::test
