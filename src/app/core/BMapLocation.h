#pragma once
// BMapLocation: a place (address, country, province, city, district, coordinate), its
// dictionary form, and the three look-ups against outside services: where this device is by its
// network address (IpLocationURL), and forward and reverse geocoding (GeocodingURL). The
// viewer's current place and its short address text live in the registry G ("location",
// "CurrentAdress"), where posts and reports read them.
//
// Replies are read defensively: a field of the wrong type is a missing field, a reply that is
// not JSON or names no place answers no place. Look-up blocks run on the main thread; an empty
// block is simply not called. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/ui/CLLocation.h"
#include "src/common/http/HttpRequest.h"

namespace app::core {

class BMapLocation;
using BMapLocationRef = std::shared_ptr<BMapLocation>;

class BMapLocation final : public platform::Object {
public:
    using PlaceBlock = std::function<void(const BMapLocationRef& place)>;
    using FailureBlock = std::function<void(const platform::ErrorRef& error)>;

    static BMapLocationRef create();
    // The dictionary form (as dict() writes it): texts and the two numbers.
    static BMapLocationRef initWithDictionary(const platform::Value& dict);
    // One place of a geocoding reply.
    static BMapLocationRef initWithGoogleData(const platform::Value& place);

    // "address" (when set), "country", "province", "city", "district" (each when set),
    // "latitude" and "longitude" (numbers).
    platform::DictRef dict() const;

    // The viewer's place (G "location"); null when none is known.
    static BMapLocationRef currentLocation();
    // Stores the place under "location" and currentAddressText() under "CurrentAdress" in G.
    static void saveCurrentLocation(const BMapLocationRef& place);
    // Country, province and city joined, each empty when absent; the city is left out when it
    // equals the province.
    std::string currentAddressText() const;

    // GET IpLocationURL with "format=json": success gets a place with country, province, city
    // and district (null when the reply is not a JSON object); failure the request's error.
    static common::http::HttpRequestRef getLocationByIp(PlaceBlock success, FailureBlock failure);
    // GET GeocodingURL with q (the text, escaped as one query value), output=json, hl=zh_CN:
    // success gets the first place of a non-empty "Placemark" array, else null.
    static common::http::HttpRequestRef searchLocation(const std::string& text, PlaceBlock success,
                                                       FailureBlock failure);
    // searchLocation with "%f,%f" (latitude, then longitude).
    static common::http::HttpRequestRef searchCoord(platform::ui::CLLocationCoordinate2D coordinate, PlaceBlock success,
                                                    FailureBlock failure);

    std::optional<std::string> address, country, province, city, district;
    double latitude = 0;
    double longitude = 0;

    std::string className() const override { return "BMapLocation"; }
    std::string description() const override;
};

}  // namespace app::core
