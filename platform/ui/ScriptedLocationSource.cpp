/*
 * Holds one process-wide set of scripted device state behind a mutex, together with the location
 * managers attached to it. Managers are kept by weak reference and by address. Feeding a location
 * or an error copies the attached list under the lock, then posts one task per manager to the main
 * run loop. Each task delivers only if its manager is still alive when it runs.
 * positionFromSetting parses a "latitude,longitude" setting into a location.
 */
#include "platform/ui/ScriptedLocationSource.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/RunLoop.h"

namespace platform::ui {

namespace {

// A whole decimal number, nothing before or after it.
bool positionNumber(std::string_view text, double& value) {
    // from_chars with the fixed format ignores the locale, allows a leading '-', and accepts no
    // exponent, '+' or whitespace. The whole text must be consumed: "12.5x" stops at 'x' and
    // fails. Infinity and NaN are rejected by isfinite.
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    return error == std::errc() && stop == end && std::isfinite(value);
}

}  // namespace

CLLocationRef positionFromSetting(std::string_view text) {
    const size_t comma = text.find(',');
    double latitude = 0, longitude = 0;
    if (comma == std::string_view::npos || !positionNumber(text.substr(0, comma), latitude) ||
        !positionNumber(text.substr(comma + 1), longitude) || std::fabs(latitude) > 90 || std::fabs(longitude) > 180)
        return nullptr;
    return CLLocation::create(latitude, longitude);
}

ScriptedLocationSource& ScriptedLocationSource::shared() {
    // Constructed on the first call and never destroyed.
    static NoDestructor<ScriptedLocationSource> source;  // lives as long as the process
    return *source;
}

void ScriptedLocationSource::setServicesEnabled(bool enabled) {
    MutexLock l(lock_);
    servicesEnabled_ = enabled;
}

bool ScriptedLocationSource::servicesEnabled() const {
    MutexLock l(lock_);
    return servicesEnabled_;
}

void ScriptedLocationSource::setAuthorizationStatus(CLAuthorizationStatus status) {
    MutexLock l(lock_);
    status_ = status;
}

CLAuthorizationStatus ScriptedLocationSource::authorizationStatus() const {
    MutexLock l(lock_);
    return status_;
}

void ScriptedLocationSource::setSignificantChangeAvailable(bool available) {
    MutexLock l(lock_);
    significantChangeAvailable_ = available;
}

bool ScriptedLocationSource::significantChangeAvailable() const {
    MutexLock l(lock_);
    return significantChangeAvailable_;
}

// A null location is ignored. latest_ is set under the lock, which is released before posting.
// Delivery always happens in a later main-loop task, even when feeding from the main thread.
void ScriptedLocationSource::feedLocation(const CLLocationRef& fix) {
    if (!fix) return;
    {
        MutexLock l(lock_);
        latest_ = fix;
    }
    for (auto& weak : updatingManagers())
        RunLoop::main().post([weak, fix] {
            if (auto manager = weak.lock()) manager->deliverLocation(fix);
        });
}

// Errors leave latest_ unchanged.
void ScriptedLocationSource::feedError(long code) {
    ErrorRef error = Error::make(kCLErrorDomain, code);
    for (auto& weak : updatingManagers())
        RunLoop::main().post([weak, error] {
            if (auto manager = weak.lock()) manager->deliverError(error);
        });
}

CLLocationRef ScriptedLocationSource::latestLocation() const {
    MutexLock l(lock_);
    return latest_;
}

// managers_ is not touched.
void ScriptedLocationSource::reset() {
    MutexLock l(lock_);
    servicesEnabled_ = true;
    status_ = kCLAuthorizationStatusNotDetermined;
    significantChangeAvailable_ = true;
    latest_.reset();
}

// Expired entries and any entry with this address are removed first. Attaching the same manager
// twice therefore keeps one entry, and a new manager at a dead one's address replaces that entry.
void ScriptedLocationSource::attach(const std::shared_ptr<CLLocationManager>& manager) {
    MutexLock l(lock_);
    std::erase_if(managers_, [&](const Attached& a) { return a.manager.expired() || a.address == manager.get(); });
    managers_.push_back({manager, manager.get()});
}

void ScriptedLocationSource::detach(const CLLocationManager* manager) {
    MutexLock l(lock_);
    std::erase_if(managers_, [&](const Attached& a) { return a.manager.expired() || a.address == manager; });
}

// Only live entries are counted. Expired entries remain in the list until the next attach or
// detach.
size_t ScriptedLocationSource::updatingCount() const {
    MutexLock l(lock_);
    return static_cast<size_t>(
        std::count_if(managers_.begin(), managers_.end(), [](const Attached& a) { return !a.manager.expired(); }));
}

// The weak references are copied under the lock, so that posting runs outside it. Expired entries
// are included; their posted tasks simply do nothing.
std::vector<std::weak_ptr<CLLocationManager>> ScriptedLocationSource::updatingManagers() const {
    std::vector<std::weak_ptr<CLLocationManager>> managers;
    MutexLock l(lock_);
    for (const Attached& a : managers_) managers.push_back(a.manager);
    return managers;
}

}  // namespace platform::ui
