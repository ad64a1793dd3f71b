/*
 * Builds CLLocation fixes and measures how far apart two fixes are with the haversine formula on a
 * sphere of mean Earth radius. description prints signed coordinates to eight decimals and the
 * horizontal accuracy to two.
 */
#include "platform/ui/CLLocation.h"

#include <cmath>
#include <numbers>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"

namespace platform::ui {

namespace {
constexpr double kCLLocationEarthRadiusMetres = 6371008.8;

double clLocationRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }
}  // namespace

CLLocationCoordinate2D CLLocationCoordinate2DMake(CLLocationDegrees latitude, CLLocationDegrees longitude) {
    return {latitude, longitude};
}

bool CLLocationCoordinate2DIsValid(CLLocationCoordinate2D c) {
    // The bounds are inclusive, so (90, 180) is valid. A NaN in either field fails, because every
    // comparison with NaN is false.
    return c.latitude >= -90 && c.latitude <= 90 && c.longitude >= -180 && c.longitude <= 180;
}

CLLocationRef CLLocation::create(CLLocationDegrees latitude, CLLocationDegrees longitude) {
    // This form gives horizontal accuracy 0. Altitude stays at 0 and vertical accuracy at -1, the
    // member defaults.
    return create({latitude, longitude}, 0, Clock::now());
}

CLLocationRef CLLocation::create(CLLocationCoordinate2D coordinate, CLLocationAccuracy horizontalAccuracy,
                                 double timestamp) {
    return std::make_shared<CLLocation>(coordinate, horizontalAccuracy, timestamp);
}

CLLocationRef CLLocation::create(CLLocationCoordinate2D coordinate, CLLocationDistance altitude,
                                 CLLocationAccuracy horizontalAccuracy, CLLocationAccuracy verticalAccuracy,
                                 double timestamp) {
    auto location = std::make_shared<CLLocation>(coordinate, horizontalAccuracy, timestamp);
    // Altitude and its accuracy are not constructor arguments, so they are set on the object after
    // it is made.
    location->altitude_ = altitude;
    location->verticalAccuracy_ = verticalAccuracy;
    return location;
}

// Haversine: stable for the short distances a distance filter compares.
CLLocationDistance CLLocation::distanceFromLocation(const CLLocation& other) const {
    const double lat1 = clLocationRadians(coordinate_.latitude), lat2 = clLocationRadians(other.coordinate_.latitude);
    const double dLat = lat2 - lat1;
    const double dLng = clLocationRadians(other.coordinate_.longitude - coordinate_.longitude);
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dLng / 2) * std::sin(dLng / 2);
    // For nearly opposite points, rounding can push sqrt(h) just above 1, where asin gives NaN.
    // The clamp holds it at 1, which yields half the circumference, about 20015 km.
    return 2 * kCLLocationEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(h)));
}

std::string CLLocation::description() const {
    return fmt("<%+.8f,%+.8f> +/- %.2fm", coordinate_.latitude, coordinate_.longitude, horizontalAccuracy_);
}

}  // namespace platform::ui
