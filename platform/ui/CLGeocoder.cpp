/*
 * Each geocoder schedules a zero-delay task on the main run loop that clears pending_ and then
 * reports geocoderNotAvailableError. While that task waits, pending_ holds its id: isGeocoding and
 * isQuerying read it, cancel uses it to drop the task, and a second request is ignored. Neither
 * object ever reports a placemark.
 */
#include "platform/ui/CLGeocoder.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/CLLocationManager.h"

namespace platform::ui {

ErrorRef geocoderNotAvailableError() {
    return Error::make(kCLErrorDomain, kCLErrorNetwork, std::string("not available"));
}

void CLGeocoder::reverseGeocodeLocation(const CLLocationRef& location, CompletionHandler completion) {
    if (pending_ || !location) return;
    // The task holds the geocoder weakly, so a geocoder released before the run loop reaches the
    // task reports nothing.
    std::weak_ptr<CLGeocoder> weak = selfAs<CLGeocoder>();
    pending_ = RunLoop::main().performAfter(0, [weak, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the handler runs, so the handler itself may start a new lookup.
        self->pending_ = 0;
        if (completion) completion({}, geocoderNotAvailableError());
    });
}

void CLGeocoder::cancelGeocode() {
    if (pending_) RunLoop::main().cancelPerform(pending_);
    pending_ = 0;
}

std::shared_ptr<MKReverseGeocoder> MKReverseGeocoder::create(CLLocationCoordinate2D coordinate) {
    auto g = std::make_shared<MKReverseGeocoder>();
    g->coordinate_ = coordinate;
    return g;
}

void MKReverseGeocoder::start() {
    if (pending_) return;
    std::weak_ptr<MKReverseGeocoder> weak = selfAs<MKReverseGeocoder>();
    pending_ = RunLoop::main().performAfter(0, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->pending_ = 0;
        auto d = self->delegate_.lock();
        if (auto* role = dynamic_cast<MKReverseGeocoderDelegate*>(d.get()))
            role->reverseGeocoderDidFailWithError(*self, geocoderNotAvailableError());
    });
}

void MKReverseGeocoder::cancel() {
    if (pending_) RunLoop::main().cancelPerform(pending_);
    pending_ = 0;
}

}  // namespace platform::ui
