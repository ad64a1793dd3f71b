// The map stand-in: projection and rectangles, regions and their delegate calls, annotation
// views with reuse, selection rules and the zoom scale of the inner scroll view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/ui/MKMapView.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui {
namespace {

// A minimal annotation at a fixed coordinate; the tests compare annotations by pointer.
class Pin final : public Object, public MKAnnotation {
public:
    explicit Pin(CLLocationCoordinate2D c) : c_(c) {}
    CLLocationCoordinate2D coordinate() const override { return c_; }

private:
    CLLocationCoordinate2D c_;
};

// Logs each delegate call as a short string, with "+" marking an animated region change.
class RecordingDelegate final : public Object, public MKMapViewDelegate {
public:
    void mapViewRegionWillChangeAnimated(MKMapView&, bool animated) override {
        calls.push_back(animated ? "will+" : "will");
    }
    void mapViewRegionDidChangeAnimated(MKMapView&, bool animated) override {
        calls.push_back(animated ? "did+" : "did");
    }
    MKAnnotationViewRef mapViewViewForAnnotation(MKMapView& map, const MKAnnotationRef& a) override {
        // A view queued under "pin" is handed back with the new annotation and logged as "reuse";
        // otherwise a new pin view is made.
        if (auto v = map.dequeueReusableAnnotationViewWithIdentifier("pin")) {
            v->setAnnotation(a);
            calls.push_back("reuse");
            return v;
        }
        auto v = MKAnnotationView::makeAnnotationView<MKPinAnnotationView>(a, "pin");
        // disableNext applies only to the next newly made view and is cleared after it, so one
        // test can make a single pin unselectable.
        if (disableNext) v->setEnabled(false);
        disableNext = false;
        return v;
    }
    void mapViewDidSelectAnnotationView(MKMapView&, const MKAnnotationViewRef&) override { calls.push_back("select"); }
    void mapViewDidDeselectAnnotationView(MKMapView&, const MKAnnotationViewRef&) override {
        calls.push_back("deselect");
    }
    std::vector<std::string> calls;
    bool disableNext = false;
};

using MKMapViewTest = tvapp::test::UiTest;

TEST_F(MKMapViewTest, ProjectionMapsTheWorldOntoTheSquare) {
    struct Case {
        CLLocationCoordinate2D c;
        double x, y;
    };
    // Longitude -180 and 180 land on the left and right edges, latitude 90 and -90 on the top and
    // bottom; y gets the wider tolerance of one map point.
    const double side = kMKMapWorldSide;
    for (const Case& k : std::vector<Case>{{{0, 0}, side / 2, side / 2},
                                           {{0, -180}, 0, side / 2},
                                           {{0, 180}, side, side / 2},
                                           {{90, 0}, side / 2, 0},
                                           {{-90, 0}, side / 2, side}}) {
        const MKMapPoint p = MKMapPointForCoordinate(k.c);
        EXPECT_NEAR(p.x, k.x, 1e-3) << k.c.latitude << "," << k.c.longitude;
        EXPECT_NEAR(p.y, k.y, 1) << k.c.latitude << "," << k.c.longitude;
    }
    // A round trip through both conversions must return the coordinate within 1e-9 degrees.
    const CLLocationCoordinate2D back = MKCoordinateForMapPoint(MKMapPointForCoordinate({30.2741, 120.1301}));
    EXPECT_NEAR(back.latitude, 30.2741, 1e-9);
    EXPECT_NEAR(back.longitude, 120.1301, 1e-9);
}

TEST_F(MKMapViewTest, RectanglesAndCoordinateValidity) {
    EXPECT_TRUE(MKMapRectIsNull(MKMapRectNull));
    const MKMapRect a = MKMapRectMake(10, 20, 30, 40);
    // (10,20,30,40) joined with (100,0,10,10) spans x 10 to 110 and y 0 to 60, so width 100 and
    // height 60.
    const MKMapRect u = MKMapRectUnion(a, MKMapRectMake(100, 0, 10, 10));
    EXPECT_DOUBLE_EQ(u.origin.x, 10);
    EXPECT_DOUBLE_EQ(u.origin.y, 0);
    EXPECT_DOUBLE_EQ(u.size.width, 100);
    EXPECT_DOUBLE_EQ(u.size.height, 60);
    // The null rect adds nothing to a union; the result is the other rect.
    const MKMapRect withNull = MKMapRectUnion(MKMapRectNull, a);
    EXPECT_DOUBLE_EQ(withNull.origin.x, 10);
    EXPECT_DOUBLE_EQ(withNull.size.height, 40);
    EXPECT_FALSE(MKMapRectContainsPoint(MKMapRectNull, {0, 0}));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Latitude 90 and longitude -180, the edges of the ranges, still count as valid.
    EXPECT_TRUE(CLLocationCoordinate2DIsValid({90, -180}));
    EXPECT_FALSE(CLLocationCoordinate2DIsValid({nan, 0}));
    EXPECT_FALSE(CLLocationCoordinate2DIsValid({0, nan}));
    EXPECT_FALSE(CLLocationCoordinate2DIsValid({91, 0}));
}

TEST_F(MKMapViewTest, RegionChangesAreToldAndInvalidOnesIgnored) {
    auto map = MKMapView::create(CGRectMake(0, 0, 300, 150));
    auto delegate = std::make_shared<RecordingDelegate>();
    map->setDelegate(delegate);
    // An animated region change brings one will and one did call, both marked animated.
    map->setRegion({{30, 120}, {0.1, 0.1}}, true);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"will+", "did+"}));
    // Fitted to the 2:1 view: the longitude side grows, the centre stays.
    EXPECT_DOUBLE_EQ(map->centerCoordinate().latitude, 30);
    // The 0.1 span times the view's 2:1 shape, divided by cos 30° for the map's stretch at that
    // latitude, gives about 0.2309.
    EXPECT_NEAR(map->region().span.longitudeDelta, 0.1 * 2 / std::cos(30 * M_PI / 180), 1e-3);
    const MKMapRect visible = map->visibleMapRect();
    EXPECT_NEAR(visible.size.width / visible.size.height, 2, 1e-6);

    delegate->calls.clear();
    // A NaN centre and a zero latitude span are both rejected without any delegate call.
    map->setRegion({{std::nan(""), 0}, {1, 1}}, false);
    map->setRegion({{10, 10}, {0, 1}}, false);
    EXPECT_TRUE(delegate->calls.empty());
    // Moving only the centre is reported as an unanimated change.
    map->setCenterCoordinate({31, 121}, false);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"will", "did"}));
    EXPECT_DOUBLE_EQ(map->centerCoordinate().longitude, 121);
}

TEST_F(MKMapViewTest, ZoomScaleGrowsAsTheSpanShrinks) {
    auto map = MKMapView::create(CGRectMake(0, 0, 300, 150));
    ASSERT_TRUE(map->innerScrollView());
    double last = 0;
    // Each span is ten times smaller than the last, and the zoom scale must rise every time.
    for (double span : {40.0, 4.0, 0.4, 0.04}) {
        map->setRegion({{30, 120}, {span, span}}, false);
        const double scale = map->innerScrollView()->zoomScale();
        EXPECT_GT(scale, last) << span;
        last = scale;
    }
}

TEST_F(MKMapViewTest, AnnotationViewsArePlacedReusedAndSelectedOneAtATime) {
    auto map = MKMapView::create(CGRectMake(0, 0, 300, 300));
    auto delegate = std::make_shared<RecordingDelegate>();
    map->setDelegate(delegate);
    map->setRegion({{30, 120}, {1, 1}}, false);
    auto a = std::make_shared<Pin>(CLLocationCoordinate2D{30, 120});
    auto b = std::make_shared<Pin>(CLLocationCoordinate2D{30.2, 120.2});
    map->addAnnotation(a);
    map->addAnnotation(b);
    auto viewA = map->viewForAnnotation(a);
    ASSERT_TRUE(viewA);
    // The pin's foot (centre less its offset) stands on the map's centre.
    EXPECT_NEAR(viewA->center().x - viewA->centerOffset().x, 150, 1e-6);
    EXPECT_NEAR(viewA->center().y - viewA->centerOffset().y, 150, 1e-6);

    delegate->calls.clear();
    // Selecting b while a is selected deselects a first, so the log reads select, deselect,
    // select.
    map->selectAnnotation(a, false);
    map->selectAnnotation(b, true);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"select", "deselect", "select"}));
    ASSERT_EQ(map->selectedAnnotations().size(), 1u);
    EXPECT_EQ(map->selectedAnnotations()[0], b);
    EXPECT_FALSE(viewA->isSelected());

    delegate->calls.clear();
    // Removing a selected annotation deselects it and tells the delegate.
    map->removeAnnotation(b);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"deselect"}));
    EXPECT_TRUE(map->selectedAnnotations().empty());
    auto c = std::make_shared<Pin>(CLLocationCoordinate2D{29.9, 119.9});
    // b's view was queued for reuse when b was removed, so the delegate reuses it for c.
    map->addAnnotation(c);
    EXPECT_EQ(delegate->calls.back(), "reuse");
    EXPECT_EQ(map->viewForAnnotation(c)->annotation(), c);

    delegate->disableNext = true;
    auto d = std::make_shared<Pin>(CLLocationCoordinate2D{30.1, 120.1});
    map->removeAnnotation(c);
    // Removing c queues its view; this dequeue takes it out so d gets a new view, which
    // disableNext makes disabled.
    map->dequeueReusableAnnotationViewWithIdentifier("pin");
    map->addAnnotation(d);
    delegate->calls.clear();
    // A disabled view cannot be selected: no delegate call and no selection.
    map->selectAnnotation(d, false);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_TRUE(map->selectedAnnotations().empty());
}

TEST_F(MKMapViewTest, UserLocationShowsOnlyWhenAsked) {
    auto map = MKMapView::create(CGRectMake(0, 0, 200, 200));
    // Location updates add no annotation while showsUserLocation is off.
    map->updateUserLocation(CLLocation::create(30, 120));
    EXPECT_TRUE(map->annotations().empty());
    map->setShowsUserLocation(true);
    map->updateUserLocation(CLLocation::create(30, 120));
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(map->userLocation()->title(), "Current Location");
    // Turning it off removes the user location annotation again.
    map->setShowsUserLocation(false);
    EXPECT_TRUE(map->annotations().empty());
}

}  // namespace
}  // namespace platform::ui
