/*
 * Each manager keeps two flags, updating_ and significant_, and stays attached to the shared
 * ScriptedLocationSource while either is set. begin and end change one flag at a time, attaching
 * on the first set and detaching on the last clear. The source feeds fixes through
 * deliverLocation. That method filters each fix by its distance from last_, stores it, and hands
 * the new and previous fixes to a weakly held delegate found by dynamic_cast.
 */
#include "platform/ui/CLLocationManager.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ScriptedLocationSource.h"

namespace platform::ui {

std::shared_ptr<CLLocationManager> CLLocationManager::create() { return std::make_shared<CLLocationManager>(); }

CLLocationManager::~CLLocationManager() {
    // Only a manager still attached through either flag is detached.
    if (updating_ || significant_) ScriptedLocationSource::shared().detach(this);
}

bool CLLocationManager::locationServicesEnabled() { return ScriptedLocationSource::shared().servicesEnabled(); }

CLAuthorizationStatus CLLocationManager::authorizationStatus() {
    return ScriptedLocationSource::shared().authorizationStatus();
}

bool CLLocationManager::significantLocationChangeMonitoringAvailable() {
    return ScriptedLocationSource::shared().significantChangeAvailable();
}

void CLLocationManager::startUpdatingLocation() { begin(updating_); }
void CLLocationManager::stopUpdatingLocation() { end(updating_); }
void CLLocationManager::startMonitoringSignificantLocationChanges() { begin(significant_); }
void CLLocationManager::stopMonitoringSignificantLocationChanges() { end(significant_); }

void CLLocationManager::begin(bool& flag) {
    auto& source = ScriptedLocationSource::shared();
    const CLAuthorizationStatus status = source.authorizationStatus();
    if (!source.servicesEnabled() || status == kCLAuthorizationStatusDenied ||
        status == kCLAuthorizationStatusRestricted) {
        std::weak_ptr<CLLocationManager> weak = selfAs<CLLocationManager>();
        // The denial is posted rather than called, so the delegate hears it after the start call
        // returns. A manager released in between is skipped.
        RunLoop::main().post([weak] {
            if (auto manager = weak.lock()) manager->tellDelegateError(Error::make(kCLErrorDomain, kCLErrorDenied));
        });
        return;
    }
    // This runs before the flag check, so a repeated start also settles an undetermined
    // authorisation.
    if (status == kCLAuthorizationStatusNotDetermined) source.setAuthorizationStatus(kCLAuthorizationStatusAuthorized);
    if (flag) return;
    // Read before the flag is set. If it is true, the other kind of delivery already attached this
    // manager to the source.
    const bool attached = updating_ || significant_;
    flag = true;
    auto self = selfAs<CLLocationManager>();
    if (!attached) source.attach(self);
    // The latest fix is posted and still passes deliverLocation's filter, so it can be dropped if
    // it is close to last_.
    if (CLLocationRef latest = source.latestLocation()) {
        std::weak_ptr<CLLocationManager> weak = self;
        RunLoop::main().post([weak, latest] {
            if (auto manager = weak.lock()) manager->deliverLocation(latest);
        });
    }
}

void CLLocationManager::end(bool& flag) {
    if (!flag) return;
    flag = false;
    if (!updating_ && !significant_) ScriptedLocationSource::shared().detach(this);
}

bool CLLocationManager::passesDistanceFilter(const CLLocation& fix) const {
    if (!last_) return true;
    const double moved = last_->distanceFromLocation(fix);
    // Example: with a 100 m filter, a fix 80 m from the last is dropped while updating. Under
    // significant monitoring alone, it must be at least 500 m away. A filter of 0 or less passes
    // every fix.
    if (updating_ && (distanceFilter_ <= 0 || moved >= distanceFilter_)) return true;
    return significant_ && moved >= kCLSignificantChangeDistance;
}

void CLLocationManager::deliverLocation(const CLLocationRef& fix) {
    if (!(updating_ || significant_) || !fix || !passesDistanceFilter(*fix)) return;
    CLLocationRef previous = std::exchange(last_, fix);
    auto delegate = delegate_.lock();
    if (auto* d = dynamic_cast<CLLocationManagerDelegate*>(delegate.get()))
        d->locationManagerDidUpdateToLocation(*this, fix, previous);
}

void CLLocationManager::deliverError(const ErrorRef& error) {
    if (updating_ || significant_) tellDelegateError(error);
}

void CLLocationManager::tellDelegateError(const ErrorRef& error) {
    auto delegate = delegate_.lock();
    if (auto* d = dynamic_cast<CLLocationManagerDelegate*>(delegate.get()))
        d->locationManagerDidFailWithError(*this, error);
}

}  // namespace platform::ui
