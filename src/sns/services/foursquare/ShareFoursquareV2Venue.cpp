/*
 * Turns one venue dictionary from a search reply into a ShareFoursquareV2Venue, keeping each field
 * only when its value is a string.
 */
#include "src/sns/services/foursquare/ShareFoursquareV2Venue.h"

namespace sns::services::foursquare {

using platform::Value;

namespace {

ShareFoursquareV2Venue::Text foursquareVenueText(const Value& value) {
    return value.isString() ? ShareFoursquareV2Venue::Text(value.str()) : std::nullopt;
}

// The icon of the first primary category.
ShareFoursquareV2Venue::Text foursquareVenueIcon(const Value& categories) {
    if (!categories.isArray()) return std::nullopt;
    // Only the first category whose "primary" is true counts. If its "icon" is not a string, the
    // venue has no icon, even when a later primary category does have one.
    for (const Value& category : *categories.array())
        if (category.isDictionary() && category.dict()->get("primary").boolValue())
            return foursquareVenueText(category.dict()->get("icon"));
    return std::nullopt;
}

}  // namespace

ShareFoursquareV2VenueRef ShareFoursquareV2Venue::create(Text venueId, Text name, Text address, Text icon) {
    ShareFoursquareV2VenueRef venue(new ShareFoursquareV2Venue());
    venue->venueId_ = std::move(venueId);
    venue->name_ = std::move(name);
    venue->address_ = std::move(address);
    venue->icon_ = std::move(icon);
    return venue;
}

ShareFoursquareV2VenueRef ShareFoursquareV2Venue::venueFromDictionary(const platform::DictRef& dictionary) {
    // A null dictionary, such as an array element that was not a dictionary, gives a null venue,
    // which callers skip.
    if (!dictionary) return nullptr;
    const Value location = dictionary->get("location");
    return create(foursquareVenueText(dictionary->get("id")), foursquareVenueText(dictionary->get("name")),
                  location.isDictionary() ? foursquareVenueText(location.dict()->get("address")) : std::nullopt,
                  foursquareVenueIcon(dictionary->get("categories")));
}

}  // namespace sns::services::foursquare
