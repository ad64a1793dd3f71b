// Zoom-level arithmetic on the map: the pixel space, spans per level, the level read back, the
// inner scroll view's zoom scale; and the annotations the report maps use.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/ui/MKMapView.h"
#include "src/app/report/map/BMapAnnotation.h"
#include "src/app/report/map/MapZoomLevel.h"

namespace app::report::test {
namespace {

using namespace app::report::zoomlevel;
using platform::ui::CGRectMake;
using platform::ui::MKMapView;

TEST(MapZoomLevel, PixelSpaceOfLongitudeAndLatitude) {
    struct Case {
        double degrees;
        double x;
    };
    for (const Case& k : std::vector<Case>{{0, 268435456}, {180, 536870912}, {-180, 0}})
        EXPECT_EQ(longitudeToPixelSpaceX(k.degrees), k.x) << k.degrees;

    EXPECT_EQ(latitudeToPixelSpaceY(0), 268435456);
    EXPECT_LT(latitudeToPixelSpaceY(30), latitudeToPixelSpaceY(0));
    EXPECT_GT(latitudeToPixelSpaceY(-30), latitudeToPixelSpaceY(0));
    for (double pole : {90.0, -90.0, 89.9999}) {
        const double y = latitudeToPixelSpaceY(pole);
        EXPECT_TRUE(std::isfinite(y)) << pole;
        // Single-precision sine and logarithm: within a few hundred units of the edge.
        EXPECT_NEAR(y, pole > 0 ? 0 : 536870912, 1000) << pole;
    }
    EXPECT_EQ(latitudeToPixelSpaceY(90), latitudeToPixelSpaceY(85.05112878));
}

TEST(MapZoomLevel, PixelSpaceRoundTrips) {
    for (double x : {0.0, 1.0, 123456789.0, 268435456.0, 536870912.0})
        EXPECT_EQ(longitudeToPixelSpaceX(pixelSpaceXToLongitude(x)), x) << x;
    EXPECT_NEAR(pixelSpaceYToLatitude(latitudeToPixelSpaceY(30.27)), 30.27, 1e-4);
    // Halves round away from zero before converting.
    EXPECT_EQ(pixelSpaceXToLongitude(268435456.5), pixelSpaceXToLongitude(268435457));
    EXPECT_EQ(pixelSpaceXToLongitude(-0.5), pixelSpaceXToLongitude(-1));
}

TEST(MapZoomLevel, SpansLevelsAndTheLevelReadBack) {
    auto map = MKMapView::create(CGRectMake(0, 0, 300, 200));
    const platform::ui::CLLocationCoordinate2D centre{30.27, 120.13};

    // At level 20 the span covers the map's size in pixel units.
    const auto span20 = coordinateSpanWithMapView(*map, centre, 20);
    const double left = pixelSpaceXToLongitude(longitudeToPixelSpaceX(centre.longitude) - 150);
    EXPECT_NEAR(longitudeToPixelSpaceX(left + span20.longitudeDelta) - longitudeToPixelSpaceX(left), 300, 1);
    const double top = latitudeToPixelSpaceY(centre.latitude) - 100;
    EXPECT_NEAR(latitudeToPixelSpaceY(pixelSpaceYToLatitude(top) - span20.latitudeDelta) - top, 200, 2);

    // Each level down doubles the span.
    const auto span19 = coordinateSpanWithMapView(*map, centre, 19);
    EXPECT_NEAR(span19.longitudeDelta / span20.longitudeDelta, 2, 0.02);

    setCenterCoordinate(*map, centre, 12, false);
    EXPECT_EQ(getZoomLevel(*map), 13);  // 21 where setting uses 20
    EXPECT_DOUBLE_EQ(map->centerCoordinate().latitude, centre.latitude);

    setCenterCoordinate(*map, centre, 30, false);
    const double at30 = map->region().span.longitudeDelta;
    setCenterCoordinate(*map, centre, 28, false);
    EXPECT_DOUBLE_EQ(map->region().span.longitudeDelta, at30);
}

TEST(MapZoomLevel, ZoomScaleComesFromTheInnerScrollView) {
    auto map = MKMapView::create(CGRectMake(0, 0, 300, 200));
    setCenterCoordinate(*map, {30, 120}, 12, false);
    const double at12 = zoomScale(*map);
    EXPECT_GT(at12, 0);
    EXPECT_EQ(scrollView(*map), map->innerScrollView());
    setCenterCoordinate(*map, {30, 120}, 10, false);
    EXPECT_LT(zoomScale(*map), at12);

    // Depth first, in order: the first scroll view wins over a later one.
    auto plain = platform::ui::UIView::create(CGRectMake(0, 0, 100, 100));
    auto holder = platform::ui::UIView::create();
    auto inner = platform::ui::UIScrollView::create();
    auto later = platform::ui::UIScrollView::create();
    holder->addSubview(inner);
    plain->addSubview(holder);
    plain->addSubview(later);
    EXPECT_EQ(getMapScrollView(*plain), inner);

    // A map with no inner scroll view answers -1.
    map->innerScrollView()->removeFromSuperview();
    EXPECT_EQ(zoomScale(*map), -1.0);
}

TEST(MapZoomLevel, CalloutAnnotationCopiesAllButTheObject) {
    auto pin = BMapAnnotation::initWithLatitude(30, 120);
    pin->setTitle("t");
    pin->setSubtitle("s");
    pin->object = std::make_shared<platform::Object>();
    pin->setCoordinate({31, 121});
    EXPECT_DOUBLE_EQ(pin->latitude, 31);
    auto base = BCalloutMapAnnotation::initWithAnnotation(*pin);
    base->smallPic = "http://h/s.jpg";
    base->video = "http://h/v.mp4";
    auto copy = BCalloutMapAnnotation::initWithAnnotation(*base);
    EXPECT_DOUBLE_EQ(copy->longitude, 121);
    EXPECT_EQ(copy->title(), "t");
    EXPECT_EQ(copy->subtitle(), "s");
    EXPECT_EQ(copy->smallPic, base->smallPic);
    EXPECT_EQ(copy->video, base->video);
    EXPECT_FALSE(copy->object);
    EXPECT_FALSE(base->object);
}

}  // namespace
}  // namespace app::report::test
