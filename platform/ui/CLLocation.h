#pragma once
// CLLocation: one position fix (coordinate, horizontal accuracy in metres, altitude and its
// accuracy in metres, time), and the coordinate type the location and map stand-ins share.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace platform::ui {

using CLLocationDegrees = double;
using CLLocationDistance = double;  // metres
using CLLocationAccuracy = double;  // metres; negative means "not known"

struct CLLocationCoordinate2D {
    CLLocationDegrees latitude = 0;
    CLLocationDegrees longitude = 0;
};

CLLocationCoordinate2D CLLocationCoordinate2DMake(CLLocationDegrees latitude, CLLocationDegrees longitude);
// Latitude within [-90, 90] and longitude within [-180, 180].
bool CLLocationCoordinate2DIsValid(CLLocationCoordinate2D coordinate);

class CLLocation;
using CLLocationRef = std::shared_ptr<CLLocation>;

class CLLocation final : public Object {
public:
    // initWithLatitude:longitude: (accuracy 0, altitude 0 of unknown accuracy, time now).
    static CLLocationRef create(CLLocationDegrees latitude, CLLocationDegrees longitude);
    static CLLocationRef create(CLLocationCoordinate2D coordinate, CLLocationAccuracy horizontalAccuracy,
                                double timestamp);
    // initWithCoordinate:altitude:horizontalAccuracy:verticalAccuracy:timestamp:.
    static CLLocationRef create(CLLocationCoordinate2D coordinate, CLLocationDistance altitude,
                                CLLocationAccuracy horizontalAccuracy, CLLocationAccuracy verticalAccuracy,
                                double timestamp);

    CLLocationCoordinate2D coordinate() const noexcept { return coordinate_; }
    CLLocationAccuracy horizontalAccuracy() const noexcept { return horizontalAccuracy_; }
    // Metres above sea level; its accuracy negative when the altitude is not known.
    CLLocationDistance altitude() const noexcept { return altitude_; }
    CLLocationAccuracy verticalAccuracy() const noexcept { return verticalAccuracy_; }
    // Seconds since 1970 (the platform clock's "now" when not given).
    double timestamp() const noexcept { return timestamp_; }

    // Great-circle distance in metres (mean Earth radius).
    CLLocationDistance distanceFromLocation(const CLLocation& other) const;

    std::string className() const override { return "CLLocation"; }
    // "<+30.27410000,+120.13010000> +/- 65.00m".
    std::string description() const override;

    CLLocation(CLLocationCoordinate2D coordinate, CLLocationAccuracy horizontalAccuracy, double timestamp)
        : coordinate_(coordinate), horizontalAccuracy_(horizontalAccuracy), timestamp_(timestamp) {}

private:
    CLLocationCoordinate2D coordinate_;
    CLLocationAccuracy horizontalAccuracy_;
    double timestamp_;
    CLLocationDistance altitude_ = 0;
    CLLocationAccuracy verticalAccuracy_ = -1;
};

}  // namespace platform::ui
