/*
 * Converts longitude and latitude to and from a global Mercator pixel space at zoom level 20. It
 * uses that space to derive the span a map view shows at a given level, and to read a level back
 * from the map's current span. It also finds the map's inner scroll view by walking its subviews.
 */
#include "src/app/report/map/MapZoomLevel.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/MKMapView.h"
#include "platform/ui/UIScrollView.h"

namespace app::report::zoomlevel {

namespace {

constexpr double kMapZoomPi = 3.141592653589793;
constexpr double kMapZoomMaxLatitude = 85.05112878;

double nearest(double v) { return std::round(v); }

}  // namespace

double longitudeToPixelSpaceX(double longitude) {
    // Longitudes of -180°, 0° and 180° map to 0, 2^28 and 2^29.
    return nearest(kPixelOffset + kPixelRadius * longitude * kMapZoomPi / 180.0);
}

double latitudeToPixelSpaceY(double latitude) {
    // At ±90 the quotient is 0 or infinite; the clamp keeps the result finite.
    const double lat = std::clamp(latitude, -kMapZoomMaxLatitude, kMapZoomMaxLatitude);
    // The sine, quotient and logarithm are taken in single precision before the result is widened
    // back to double.
    const float sine = std::sin(static_cast<float>(lat * kMapZoomPi / 180.0));
    const float quotient = (1.0f + sine) / (1.0f - sine);
    const float logarithm = std::log(quotient);
    return nearest(kPixelOffset - kPixelRadius * static_cast<double>(logarithm) / 2.0);
}

double pixelSpaceXToLongitude(double pixelX) {
    return ((nearest(pixelX) - kPixelOffset) / kPixelRadius) * 180.0 / kMapZoomPi;
}

double pixelSpaceYToLatitude(double pixelY) {
    return (kMapZoomPi / 2.0 - 2.0 * std::atan(std::exp((nearest(pixelY) - kPixelOffset) / kPixelRadius))) * 180.0 /
           kMapZoomPi;
}

platform::ui::MKCoordinateSpan coordinateSpanWithMapView(const platform::ui::MKMapView& mapView,
                                                         platform::ui::CLLocationCoordinate2D center,
                                                         double zoomLevel) {
    const double cx = longitudeToPixelSpaceX(center.longitude);
    const double cy = latitudeToPixelSpaceY(center.latitude);
    // At level 20 one map point is one pixel; each level below doubles that, so level 18 gives a
    // scale of 4.
    const double scale = std::pow(2.0, 20.0 - zoomLevel);
    const platform::ui::CGSize size = mapView.bounds().size;
    const double w = size.width * scale;
    const double h = size.height * scale;
    const double left = cx - w / 2;
    const double top = cy - h / 2;
    const double longitudeDelta = pixelSpaceXToLongitude(left + w) - pixelSpaceXToLongitude(left);
    // Pixel y grows southward, so the latitude at the bottom edge is the smaller one, and the
    // difference is negated to come out positive.
    const double latitudeDelta = -(pixelSpaceYToLatitude(top + h) - pixelSpaceYToLatitude(top));
    return platform::ui::MKCoordinateSpanMake(latitudeDelta, longitudeDelta);
}

void setCenterCoordinate(platform::ui::MKMapView& mapView, platform::ui::CLLocationCoordinate2D center,
                         double zoomLevel, bool animated) {
    // Only the upper bound is applied.
    const double level = std::min(zoomLevel, kMaxZoomLevel);
    const platform::ui::MKCoordinateSpan span = coordinateSpanWithMapView(mapView, center, level);
    mapView.setRegion(platform::ui::MKCoordinateRegionMake(center, span), animated);
}

int getZoomLevel(const platform::ui::MKMapView& mapView) {
    const double width = mapView.bounds().size.width;
    const double longitudeDelta = mapView.region().span.longitudeDelta;
    // The log2 term recovers 20 minus the level the span was set with, so a map set to level 10
    // reads 21 - 10 = 11.
    return static_cast<int>(21 - nearest(std::log2(longitudeDelta * kPixelRadius * kMapZoomPi / (180.0 * width))));
}

std::shared_ptr<platform::ui::UIScrollView> getMapScrollView(const platform::ui::UIView& view) {
    for (const auto& sub : view.subviews()) {
        // Each subview is tested before its own subviews are searched.
        if (auto scroll = std::dynamic_pointer_cast<platform::ui::UIScrollView>(sub)) return scroll;
        if (auto found = getMapScrollView(*sub)) return found;
    }
    return nullptr;
}

std::shared_ptr<platform::ui::UIScrollView> scrollView(const platform::ui::MKMapView& mapView) {
    return getMapScrollView(mapView);
}

double zoomScale(const platform::ui::MKMapView& mapView) {
    auto scroll = scrollView(mapView);
    return scroll ? scroll->zoomScale() : -1.0;
}

}  // namespace app::report::zoomlevel
