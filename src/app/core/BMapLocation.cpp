/*
 * Builds places from three inputs (a stored dictionary, an IP-location reply and a geocoding
 * reply) and turns them back into a dictionary and a short address text. All three look-ups go
 * through bMapLocationLookUp. It gives AsyncLoader's JSON reply to a reader function and passes
 * the result, which may be null, to the success block. The current place is shared through G under
 * two keys. saveCurrentLocation writes both keys together and currentLocation reads the place
 * back.
 */
#include "src/app/core/BMapLocation.h"

#include "platform/foundation/Format.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/BackendSettings.h"
#include "src/app/core/G.h"
#include "src/app/core/ReplyFields.h"

namespace app::core {

using platform::Value;

namespace {

// The three texts are joined with no separator, so country "A", province "B" and city "C" read
// "ABC".
constexpr const char* kCurrentAddressFormat = "%@%@%@";
constexpr const char* kCoordinateQueryFormat = "%f,%f";

// Writes the key only when the text is present, so absent fields are left out of the dictionary
// rather than stored as empty.
void bMapLocationPut(platform::Dictionary& d, std::string_view key, const std::optional<std::string>& text) {
    if (text) d.set(key, *text);
}

double bMapLocationNumber(const Value& v) { return v.isNumber() ? v.doubleValue() : 0.0; }

// "LocalityName" may be a list of names: the first one when it is text.
std::optional<std::string> bMapLocationCityName(const Value& name) {
    // An empty list, or one whose first entry is not text, gives no city; later entries are never
    // looked at.
    if (name.isArray()) {
        const platform::ArrayRef& names = name.array();
        return names->empty() || !names->get(0).isString() ? std::nullopt : replyText(names->get(0));
    }
    return replyText(name);
}

// The locality may sit directly under the area or one level down under SubAdministrativeArea; the
// direct one wins when it is a dictionary.
Value bMapLocationLocality(const Value& area) {
    Value locality = replyValueAtPath(area, {"Locality"});
    if (locality.isDictionary()) return locality;
    return replyValueAtPath(area, {"SubAdministrativeArea", "Locality"});
}

// Only the four region texts are read, so the address stays absent and both coordinates stay 0.
BMapLocationRef bMapLocationFromIpReply(const Value& reply) {
    if (!reply.isDictionary()) return nullptr;
    BMapLocationRef place = BMapLocation::create();
    place->country = replyText(reply["country"]);
    place->province = replyText(reply["province"]);
    place->city = replyText(reply["city"]);
    place->district = replyText(reply["district"]);
    return place;
}

BMapLocationRef bMapLocationFromGeocodingReply(const Value& reply) {
    Value places = replyValueAtPath(reply, {"Placemark"});
    // Only the first placemark is used; a missing, non-array or empty list gives null.
    if (!places.isArray() || places.array()->empty()) return nullptr;
    return BMapLocation::initWithGoogleData(places.array()->get(0));
}

common::http::HttpRequestRef bMapLocationLookUp(const std::string& service, const platform::DictRef& query,
                                                std::function<BMapLocationRef(const Value&)> read,
                                                BMapLocation::PlaceBlock success, BMapLocation::FailureBlock failure) {
    // The reader runs only when a success block exists, and its null result is passed on as is, so
    // success may receive a null place.
    auto deliver = [read = std::move(read), success = std::move(success)](const Value& reply) {
        if (success) success(read(reply));
    };
    return AsyncLoader::loadJSONData(service, query, deliver, std::move(failure));
}

}  // namespace

BMapLocationRef BMapLocation::create() { return std::make_shared<BMapLocation>(); }

BMapLocationRef BMapLocation::initWithDictionary(const Value& dict) {
    BMapLocationRef place = create();
    place->address = replyText(dict["address"]);
    place->country = replyText(dict["country"]);
    place->province = replyText(dict["province"]);
    place->city = replyText(dict["city"]);
    place->district = replyText(dict["district"]);
    // A missing or non-numeric coordinate becomes 0, so a round trip through dict() restores the
    // numbers but cannot tell 0 from unknown.
    place->latitude = bMapLocationNumber(dict["latitude"]);
    place->longitude = bMapLocationNumber(dict["longitude"]);
    return place;
}

BMapLocationRef BMapLocation::initWithGoogleData(const Value& data) {
    if (!data.isDictionary()) return nullptr;
    BMapLocationRef place = create();
    place->address = replyText(data["address"]);
    Value coordinates = replyValueAtPath(data, {"Point", "coordinates"});
    // Coordinates are read only when both of the first two entries are numbers, longitude first:
    // [116.4, 39.9] sets longitude 116.4 and latitude 39.9.
    if (coordinates.isArray() && coordinates.array()->count() >= 2 && coordinates[0].isNumber() &&
        coordinates[1].isNumber()) {
        place->longitude = coordinates[0].doubleValue();
        place->latitude = coordinates[1].doubleValue();
    }
    Value country = replyValueAtPath(data, {"AddressDetails", "Country"});
    Value area = replyValueAtPath(country, {"AdministrativeArea"});
    Value locality = bMapLocationLocality(area);
    place->country = replyText(replyValueAtPath(country, {"CountryName"}));
    place->province = replyText(replyValueAtPath(area, {"AdministrativeAreaName"}));
    place->city = bMapLocationCityName(replyValueAtPath(locality, {"LocalityName"}));
    place->district = replyText(replyValueAtPath(locality, {"DependentLocality", "DependentLocalityName"}));
    return place;
}

platform::DictRef BMapLocation::dict() const {
    platform::DictRef d = platform::Dictionary::make();
    bMapLocationPut(*d, "address", address);
    bMapLocationPut(*d, "country", country);
    bMapLocationPut(*d, "city", city);
    bMapLocationPut(*d, "district", district);
    bMapLocationPut(*d, "province", province);
    // Coordinates are always written, as 0 when never set, while absent texts are omitted.
    d->set("latitude", latitude);
    d->set("longitude", longitude);
    return d;
}

BMapLocationRef BMapLocation::currentLocation() { return G::object<BMapLocation>(kGLocationKey); }

void BMapLocation::saveCurrentLocation(const BMapLocationRef& place) {
    // A null place clears both keys; otherwise the place and its address text are written
    // together, so readers of either key see the same place.
    G::setValue(place ? Value(place) : Value(), kGLocationKey);
    G::setValue(place ? Value(place->currentAddressText()) : Value(), kGCurrentAddressKey);
}

std::string BMapLocation::currentAddressText() const {
    // The city is dropped only when both are present and equal: "China", "Beijing", "Beijing"
    // gives "ChinaBeijing". A city with no province is kept.
    const std::string cityText = city && city != province ? *city : std::string();
    return platform::fmt(kCurrentAddressFormat, country.value_or(""), province.value_or(""), cityText);
}

common::http::HttpRequestRef BMapLocation::getLocationByIp(PlaceBlock success, FailureBlock failure) {
    // The reader turns any JSON object into a place, so an object with none of the four fields
    // still gives a non-null, empty place.
    return bMapLocationLookUp(IpLocationURL(), platform::Dictionary::of({{"format", "json"}}), bMapLocationFromIpReply,
                              std::move(success), std::move(failure));
}

common::http::HttpRequestRef BMapLocation::searchLocation(const std::string& text, PlaceBlock success,
                                                          FailureBlock failure) {
    platform::DictRef query = platform::Dictionary::of({{"q", text}, {"output", "json"}, {"hl", "zh_CN"}});
    return bMapLocationLookUp(GeocodingURL(), query, bMapLocationFromGeocodingReply, std::move(success),
                              std::move(failure));
}

common::http::HttpRequestRef BMapLocation::searchCoord(platform::ui::CLLocationCoordinate2D coordinate,
                                                       PlaceBlock success, FailureBlock failure) {
    // A coordinate is looked up as its text, latitude first, through the same forward search.
    return searchLocation(platform::fmt(kCoordinateQueryFormat, coordinate.latitude, coordinate.longitude),
                          std::move(success), std::move(failure));
}

std::string BMapLocation::description() const {
    return platform::fmt("<BMapLocation: %@ (%f, %f)>", Value(dict()), latitude, longitude);
}

}  // namespace app::core
