#pragma once
// The geocoders: the map's reverse geocoder (delegate style) and the location framework's
// geocoder (block style). This headless device has no geocoding service: every lookup fails,
// on the main run loop, with "not available" (kCLErrorDomain, kCLErrorNetwork).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/ui/CLLocation.h"

namespace platform::ui {

// A place found for a position.
class CLPlacemark final : public Object {
public:
    std::optional<std::string> locality, subLocality, thoroughfare;
    CLLocationRef location;
    std::string className() const override { return "CLPlacemark"; }
};
using CLPlacemarkRef = std::shared_ptr<CLPlacemark>;

class CLGeocoder final : public Object {
public:
    using CompletionHandler = std::function<void(const std::vector<CLPlacemarkRef>&, const ErrorRef&)>;
    static std::shared_ptr<CLGeocoder> create() { return std::make_shared<CLGeocoder>(); }
    // One lookup at a time: a second while one runs is ignored.
    void reverseGeocodeLocation(const CLLocationRef& location, CompletionHandler completion);
    // The running lookup's handler is not called.
    void cancelGeocode();
    bool isGeocoding() const noexcept { return pending_ != 0; }
    std::string className() const override { return "CLGeocoder"; }

private:
    uint64_t pending_ = 0;
};

class MKReverseGeocoder;
class MKReverseGeocoderDelegate {
public:
    virtual ~MKReverseGeocoderDelegate() = default;
    virtual void reverseGeocoderDidFindPlacemark(MKReverseGeocoder&, const CLPlacemarkRef&) {}
    virtual void reverseGeocoderDidFailWithError(MKReverseGeocoder&, const ErrorRef&) {}
};

class MKReverseGeocoder final : public Object {
public:
    static std::shared_ptr<MKReverseGeocoder> create(CLLocationCoordinate2D coordinate);
    CLLocationCoordinate2D coordinate() const noexcept { return coordinate_; }
    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& d) { delegate_ = d; }
    void start();
    void cancel();
    bool isQuerying() const noexcept { return pending_ != 0; }
    std::string className() const override { return "MKReverseGeocoder"; }

private:
    CLLocationCoordinate2D coordinate_{};
    std::weak_ptr<Object> delegate_;
    uint64_t pending_ = 0;
};

// The error every lookup ends with here.
ErrorRef geocoderNotAvailableError();

}  // namespace platform::ui
