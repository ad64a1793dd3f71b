#pragma once
// UIDevice: the phone the stand-in plays: an upright iPhone that supports multitasking and has
// a proximity sensor. Tests move the proximity state; while monitoring is on, each change posts
// "UIDeviceProximityStateDidChangeNotification" with the device as object.
#include <memory>
#include <string>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/Object.h"
#include "platform/ui/UIOrientation.h"

namespace platform::ui {

inline constexpr const char* UIDeviceProximityStateDidChangeNotification =
    "UIDeviceProximityStateDidChangeNotification";
inline constexpr const char* UIDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

enum UIUserInterfaceIdiom : int {
    UIUserInterfaceIdiomPhone = 0,
    UIUserInterfaceIdiomPad = 1,
};

class UIDevice : public Object {
public:
    static std::shared_ptr<UIDevice> currentDevice();

    std::string name() const { return "iPhone"; }
    std::string model() const { return "iPhone"; }
    std::string localizedModel() const { return "iPhone"; }
    std::string systemName() const { return "iPhone OS"; }
    std::string systemVersion() const { return "6.1"; }
    // A random identifier made on first use and kept in the application data folder, so it
    // lasts as long as the installation (upper-case UUID text). Never a hardware id.
    std::string uniqueIdentifier() const;
    // Portrait until the device side (tests, tools) turns it.
    UIDeviceOrientation orientation() const;
    // Orientation-change notifications are posted only while generating (counted, as the
    // platform counts begin/end pairs).
    void beginGeneratingDeviceOrientationNotifications();
    void endGeneratingDeviceOrientationNotifications();
    bool isGeneratingDeviceOrientationNotifications() const;
    // The device's side (tests, tools): turns it; posts the change while generating.
    void setOrientation(UIDeviceOrientation orientation);

    // A phone unless a test plays a tablet.
    UIUserInterfaceIdiom userInterfaceIdiom() const;
    void setUserInterfaceIdiomForTesting(UIUserInterfaceIdiom idiom);

    bool isMultitaskingSupported() const;
    void setMultitaskingSupported(bool supported);  // tests

    bool isProximityMonitoringEnabled() const;
    void setProximityMonitoringEnabled(bool enabled);
    // YES while something is near the sensor.
    bool proximityState() const;
    // The sensor's side (tests): changes the state; notifies while monitoring is on.
    void setProximityState(bool near);

    std::string className() const override { return "UIDevice"; }

private:
    mutable platform::Mutex mutex_;
    bool multitasking_ GUARDED_BY(mutex_) = true;
    UIUserInterfaceIdiom idiom_ GUARDED_BY(mutex_) = UIUserInterfaceIdiomPhone;
    bool proximityMonitoring_ GUARDED_BY(mutex_) = false;
    bool near_ GUARDED_BY(mutex_) = false;
    UIDeviceOrientation orientation_ GUARDED_BY(mutex_) = UIDeviceOrientationPortrait;
    int orientationNotifications_ GUARDED_BY(mutex_) = 0;
};

}  // namespace platform::ui
