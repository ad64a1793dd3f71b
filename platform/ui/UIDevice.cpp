#include "platform/ui/UIDevice.h"

#include "platform/foundation/NotificationCenter.h"

namespace platform::ui {

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
    static std::shared_ptr<UIDevice> device = std::make_shared<UIDevice>();
    return device;
}

bool UIDevice::isMultitaskingSupported() const {
    platform::MutexLock lock(mutex_);
    return multitasking_;
}

void UIDevice::setMultitaskingSupported(bool supported) {
    platform::MutexLock lock(mutex_);
    multitasking_ = supported;
}

bool UIDevice::isProximityMonitoringEnabled() const {
    platform::MutexLock lock(mutex_);
    return proximityMonitoring_;
}

void UIDevice::setProximityMonitoringEnabled(bool enabled) {
    platform::MutexLock lock(mutex_);
    proximityMonitoring_ = enabled;
    if (!enabled) near_ = false;
}

bool UIDevice::proximityState() const {
    platform::MutexLock lock(mutex_);
    return near_;
}

void UIDevice::setProximityState(bool near) {
    {
        platform::MutexLock lock(mutex_);
        if (!proximityMonitoring_ || near_ == near) return;
        near_ = near;
    }
    NotificationCenter::defaultCenter().post(UIDeviceProximityStateDidChangeNotification, selfAs<Object>());
}

UIDeviceOrientation UIDevice::orientation() const {
    platform::MutexLock lock(mutex_);
    return orientation_;
}

void UIDevice::beginGeneratingDeviceOrientationNotifications() {
    platform::MutexLock lock(mutex_);
    ++orientationNotifications_;
}

void UIDevice::endGeneratingDeviceOrientationNotifications() {
    platform::MutexLock lock(mutex_);
    if (orientationNotifications_ > 0) --orientationNotifications_;
}

bool UIDevice::isGeneratingDeviceOrientationNotifications() const {
    platform::MutexLock lock(mutex_);
    return orientationNotifications_ > 0;
}

void UIDevice::setOrientation(UIDeviceOrientation orientation) {
    {
        platform::MutexLock lock(mutex_);
        if (orientation_ == orientation) return;
        orientation_ = orientation;
        if (orientationNotifications_ == 0) return;
    }
    NotificationCenter::defaultCenter().post(UIDeviceOrientationDidChangeNotification, selfAs<Object>());
}

}  // namespace platform::ui
