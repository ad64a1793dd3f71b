/*
 * Keeps one shared device object whose mutable fields are all read and written under mutex_. The
 * setters that notify update the field under the lock, return early when nothing changed, then
 * post through the default notification center after releasing it. Proximity changes post only
 * while monitoring is on, and orientation changes only while the begin/end count is above zero.
 * The identifier is read from a file in the preferences directory, or made from random bytes and
 * written there.
 */
#include "platform/ui/UIDevice.h"

#include <sys/random.h>

#include <cstdio>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"

namespace platform::ui {

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
    // A function-local static, created on the first call and returned on every later call.
    static std::shared_ptr<UIDevice> device = std::make_shared<UIDevice>();
    return device;
}

namespace {

constexpr const char* kDeviceIdentifierFile = "device-identifier";

// A version-4 UUID from the kernel's random source.
std::string randomUuidText() {
    unsigned char b[16] = {};
    // Retries until all 16 bytes are filled; a short read advances got, and a failed call adds
    // nothing.
    for (size_t got = 0; got < sizeof b;) {
        ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
    }
    // These set the version-4 nibble in byte 6 and the variant bits in byte 8.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    // 32 hex digits and 4 dashes make 36 characters, plus the terminator.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

}  // namespace

std::string UIDevice::uniqueIdentifier() const {
    // The lock spans the read and the write, so concurrent first calls in this process agree on
    // one identifier.
    std::lock_guard lock(mutex_);
    const std::string path = FileUtil::join(Paths::preferencesDirectory(), kDeviceIdentifierFile);
    std::string stored;
    // A stored value is accepted only at exactly 36 characters; anything else is replaced by a
    // fresh identifier.
    if (FileUtil::readFile(path, stored) && stored.size() == 36) return stored;
    std::string made = randomUuidText();
    // Kept for the next launch; when it cannot be written the identifier lasts this run only.
    (void)FileUtil::writeFileAtomically(path, made, 0600);
    return made;
}

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
    platform::MutexLock lock(mutex_);
    return idiom_;
}

void UIDevice::setUserInterfaceIdiomForTesting(UIUserInterfaceIdiom idiom) {
    platform::MutexLock lock(mutex_);
    idiom_ = idiom;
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
    // Turning monitoring off resets near_ without posting.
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
    // Posted after the lock is released, so an observer calling back into the device does not wait
    // on a lock still held here.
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
    // Extra end calls are ignored, so the count never goes below zero.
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
        // The new orientation is stored even when no notification is sent.
        if (orientationNotifications_ == 0) return;
    }
    NotificationCenter::defaultCenter().post(UIDeviceOrientationDidChangeNotification, selfAs<Object>());
}

}  // namespace platform::ui
