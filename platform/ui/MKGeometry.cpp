/*
 * Converts between latitude/longitude and map points on the Web Mercator square, and between
 * regions and map rectangles through their corner and centre points. A null rectangle is marked by
 * an infinite origin.
 */
#include "platform/ui/MKGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace platform::ui {

namespace {
// Clamping to this latitude keeps sin(phi) away from ±1, where the logarithm below would be
// infinite. At the limit, y comes to about 0 in the north or the world side in the south.
constexpr double kMKGeometryMaxLatitude = 85.05112878;
}

const MKMapRect MKMapRectNull{{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
                              {0, 0}};

MKCoordinateSpan MKCoordinateSpanMake(CLLocationDegrees latitudeDelta, CLLocationDegrees longitudeDelta) {
    return {latitudeDelta, longitudeDelta};
}

MKCoordinateRegion MKCoordinateRegionMake(CLLocationCoordinate2D center, MKCoordinateSpan span) {
    return {center, span};
}

MKMapRect MKMapRectMake(double x, double y, double width, double height) { return {{x, y}, {width, height}}; }

// Only the origin is tested, so any rectangle with an infinite origin coordinate counts as null
// whatever its size.
bool MKMapRectIsNull(const MKMapRect& rect) { return std::isinf(rect.origin.x) || std::isinf(rect.origin.y); }

MKMapRect MKMapRectUnion(const MKMapRect& a, const MKMapRect& b) {
    if (MKMapRectIsNull(a)) return b;
    if (MKMapRectIsNull(b)) return a;
    // For example, (0,0,10,10) with (5,5,10,10) gives (0,0,15,15).
    const double minX = std::min(a.origin.x, b.origin.x);
    const double minY = std::min(a.origin.y, b.origin.y);
    const double maxX = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double maxY = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return MKMapRectMake(minX, minY, maxX - minX, maxY - minY);
}

bool MKMapRectContainsPoint(const MKMapRect& rect, MKMapPoint p) {
    if (MKMapRectIsNull(rect)) return false;
    // The test is half-open: the right and bottom edges are outside, so a point on an edge shared
    // by two adjacent rectangles belongs to only one of them.
    return p.x >= rect.origin.x && p.x < rect.origin.x + rect.size.width && p.y >= rect.origin.y &&
           p.y < rect.origin.y + rect.size.height;
}

MKMapPoint MKMapPointForCoordinate(CLLocationCoordinate2D c) {
    const double lat = std::clamp(c.latitude, -kMKGeometryMaxLatitude, kMKGeometryMaxLatitude);
    const double phi = lat * std::numbers::pi / 180.0;
    // Longitude −180 maps to x = 0 and longitude 0 to half the world side. Latitude 0 gives y at
    // half the side, and northern latitudes give smaller y.
    const double x = (c.longitude + 180.0) / 360.0 * kMKMapWorldSide;
    const double y =
        (0.5 - std::log((1 + std::sin(phi)) / (1 - std::sin(phi))) / (4 * std::numbers::pi)) * kMKMapWorldSide;
    return {x, y};
}

CLLocationCoordinate2D MKCoordinateForMapPoint(MKMapPoint p) {
    const double lon = p.x / kMKMapWorldSide * 360.0 - 180.0;
    const double n = std::numbers::pi * (1 - 2 * p.y / kMKMapWorldSide);
    // This inverts the projection: y = 0 gives about the clamped latitude limit.
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {lat, lon};
}

MKMapRect MKMapRectForCoordinateRegion(const MKCoordinateRegion& r) {
    const MKMapPoint nw = MKMapPointForCoordinate(
        {r.center.latitude + r.span.latitudeDelta / 2, r.center.longitude - r.span.longitudeDelta / 2});
    const MKMapPoint se = MKMapPointForCoordinate(
        {r.center.latitude - r.span.latitudeDelta / 2, r.center.longitude + r.span.longitudeDelta / 2});
    // Centred on the centre's own map point: the projection is not linear in latitude.
    const MKMapPoint c = MKMapPointForCoordinate(r.center);
    // h is positive because the northern corner has the smaller y.
    const double w = se.x - nw.x, h = se.y - nw.y;
    return MKMapRectMake(c.x - w / 2, c.y - h / 2, w, h);
}

MKCoordinateRegion MKCoordinateRegionForMapRect(const MKMapRect& rect) {
    const CLLocationCoordinate2D nw = MKCoordinateForMapPoint(rect.origin);
    const CLLocationCoordinate2D se =
        MKCoordinateForMapPoint({rect.origin.x + rect.size.width, rect.origin.y + rect.size.height});
    const CLLocationCoordinate2D center =
        MKCoordinateForMapPoint({rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2});
    // The span comes from the corners and the centre from the rectangle's middle. Latitude is not
    // linear in y, so the centre's latitude is not the average of the corners' latitudes.
    return {center, {nw.latitude - se.latitude, se.longitude - nw.longitude}};
}

}  // namespace platform::ui
