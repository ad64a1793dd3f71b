#pragma once
// The process's position source behind CLLocationManager: its state (location services on or
// off, the application's authorisation, the latest fix) is set by hand — by tests and demos —
// and each fed fix or error goes to every manager that is updating, on the main run loop.
//
// Thread-safe: a fix may be fed from any thread; delivery always happens on the main loop.
#include <memory>
#include <string_view>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "platform/ui/CLLocation.h"
#include "platform/ui/CLLocationManager.h"

namespace platform::ui {

// A fixed position as a setting writes it (TVAPP_POSITION of the program): "latitude,longitude"
// in decimal degrees with a dot, whatever the locale; null for any other text or a point off the
// globe.
CLLocationRef positionFromSetting(std::string_view text);

class ScriptedLocationSource {
public:
    static ScriptedLocationSource& shared();

    // ---- the device's side ----
    void setServicesEnabled(bool enabled);
    bool servicesEnabled() const;
    void setAuthorizationStatus(CLAuthorizationStatus status);
    CLAuthorizationStatus authorizationStatus() const;
    // Whether significant-change monitoring is offered (it is unless set otherwise).
    void setSignificantChangeAvailable(bool available);
    bool significantChangeAvailable() const;
    // Becomes the latest fix and is posted to every updating manager.
    void feedLocation(const CLLocationRef& fix);
    // An error of kCLErrorDomain with this code, posted to every updating manager.
    void feedError(long code);
    CLLocationRef latestLocation() const;
    // Services on, authorisation not determined, significant changes offered, no fix; managers
    // stay attached.
    void reset();

    // ---- the managers' side ----
    void attach(const std::shared_ptr<CLLocationManager>& manager);
    void detach(const CLLocationManager* manager);
    // Managers updating now.
    size_t updatingCount() const;

private:
    std::vector<std::weak_ptr<CLLocationManager>> updatingManagers() const;

    mutable Mutex lock_;  // guards everything below
    bool servicesEnabled_ GUARDED_BY(lock_) = true;
    CLAuthorizationStatus status_ GUARDED_BY(lock_) = kCLAuthorizationStatusNotDetermined;
    bool significantChangeAvailable_ GUARDED_BY(lock_) = true;
    CLLocationRef latest_ GUARDED_BY(lock_);
    // Matched by address while the manager lives, never through a strong reference: one taken
    // while another thread lets the manager go would end it here, and its destructor detaches.
    struct Attached {
        std::weak_ptr<CLLocationManager> manager;
        const CLLocationManager* address;
    };
    std::vector<Attached> managers_ GUARDED_BY(lock_);
};

}  // namespace platform::ui
