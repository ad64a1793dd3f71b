#pragma once
// CLLocationManager: location updates for one client. Fixes come from the process's position
// source (ScriptedLocationSource: Linux has no positioning hardware the application could use),
// and reach the delegate on the main run loop, in the order they were fed.
//
// Starting updates while location services are off, or while the application's authorisation
// is denied or restricted, tells the delegate the error kCLErrorDenied (domain kCLErrorDomain)
// and starts nothing. An authorisation not yet determined starts updates as if the viewer had
// allowed them (the status becomes authorised). While updating, a fix closer than the distance
// filter to the last one delivered is not delivered; the first fix always is, together with the
// source's latest fix at the moment updates start.
//
// Significant-change monitoring (where the source offers it) is started and stopped on its own
// and delivers only fixes at least kCLSignificantChangeDistance from the last one delivered
// (the first always), whatever the distance filter.
//
// Manager operations and delegate calls: main thread.
#include <memory>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/ui/CLLocation.h"

namespace platform::ui {

inline constexpr const char* kCLErrorDomain = "kCLErrorDomain";
enum CLError : long { kCLErrorLocationUnknown = 0, kCLErrorDenied = 1, kCLErrorNetwork = 2 };

enum CLAuthorizationStatus : int {
    kCLAuthorizationStatusNotDetermined = 0,
    kCLAuthorizationStatusRestricted = 1,
    kCLAuthorizationStatusDenied = 2,
    kCLAuthorizationStatusAuthorized = 3,
};

inline constexpr CLLocationAccuracy kCLLocationAccuracyBestForNavigation = -2;
inline constexpr CLLocationAccuracy kCLLocationAccuracyBest = -1;
inline constexpr CLLocationAccuracy kCLLocationAccuracyNearestTenMeters = 10;
inline constexpr CLLocationAccuracy kCLLocationAccuracyHundredMeters = 100;
inline constexpr CLLocationAccuracy kCLLocationAccuracyKilometer = 1000;
inline constexpr CLLocationAccuracy kCLLocationAccuracyThreeKilometers = 3000;
inline constexpr CLLocationDistance kCLDistanceFilterNone = -1;
// The move that makes a significant change.
inline constexpr CLLocationDistance kCLSignificantChangeDistance = 500;

class CLLocationManager;

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class CLLocationManagerDelegate {
public:
    virtual ~CLLocationManagerDelegate() = default;
    // locationManager:didUpdateToLocation:fromLocation: (the previous fix delivered to this
    // manager, null for the first).
    virtual void locationManagerDidUpdateToLocation(CLLocationManager&, const CLLocationRef& /*newLocation*/,
                                                    const CLLocationRef& /*oldLocation*/) {}
    virtual void locationManagerDidFailWithError(CLLocationManager&, const ErrorRef& /*error*/) {}
};

class CLLocationManager final : public Object {
public:
    static std::shared_ptr<CLLocationManager> create();
    ~CLLocationManager() override;

    // Whether the device's location services are on.
    static bool locationServicesEnabled();
    // This application's authorisation.
    static CLAuthorizationStatus authorizationStatus();
    // Whether the device offers significant-change monitoring.
    static bool significantLocationChangeMonitoringAvailable();

    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& delegate) { delegate_ = delegate; }
    CLLocationDistance distanceFilter() const noexcept { return distanceFilter_; }
    void setDistanceFilter(CLLocationDistance metres) noexcept { distanceFilter_ = metres; }
    CLLocationAccuracy desiredAccuracy() const noexcept { return desiredAccuracy_; }
    void setDesiredAccuracy(CLLocationAccuracy accuracy) noexcept { desiredAccuracy_ = accuracy; }

    // The last fix delivered to this manager; null before the first.
    CLLocationRef location() const { return last_; }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const noexcept { return updating_; }
    void startMonitoringSignificantLocationChanges();
    void stopMonitoringSignificantLocationChanges();
    bool isMonitoringSignificantLocationChanges() const noexcept { return significant_; }

    // The source's side, on the main run loop: a new fix, or an error, while updating.
    void deliverLocation(const CLLocationRef& fix);
    void deliverError(const ErrorRef& error);

    std::string className() const override { return "CLLocationManager"; }

    CLLocationManager() = default;

private:
    bool passesDistanceFilter(const CLLocation& fix) const;
    // Starts `flag`'s delivery; false (the delegate told kCLErrorDenied) when not allowed.
    void begin(bool& flag);
    void end(bool& flag);
    void tellDelegateError(const ErrorRef& error);

    std::weak_ptr<Object> delegate_;
    CLLocationDistance distanceFilter_ = kCLDistanceFilterNone;
    CLLocationAccuracy desiredAccuracy_ = kCLLocationAccuracyBest;
    CLLocationRef last_;
    bool updating_ = false;
    bool significant_ = false;
};

}  // namespace platform::ui
