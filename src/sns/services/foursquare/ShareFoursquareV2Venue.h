#pragma once
// ShareFoursquareV2Venue: one place of the venue search, as the check-in list shows it.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace sns::services::foursquare {

class ShareFoursquareV2Venue;
using ShareFoursquareV2VenueRef = std::shared_ptr<ShareFoursquareV2Venue>;

class ShareFoursquareV2Venue : public platform::Object {
public:
    using Text = std::optional<std::string>;

    static ShareFoursquareV2VenueRef create(Text venueId, Text name, Text address, Text icon);
    // venueFromDictionary: "id", "name", "location"."address", and the "icon" of the first
    // category whose "primary" is true (none when no category is). Fields of another kind are
    // left absent.
    static ShareFoursquareV2VenueRef venueFromDictionary(const platform::DictRef& dictionary);

    const Text& venueId() const noexcept { return venueId_; }
    const Text& name() const noexcept { return name_; }
    const Text& address() const noexcept { return address_; }
    const Text& icon() const noexcept { return icon_; }

    std::string className() const override { return "ShareFoursquareV2Venue"; }

private:
    ShareFoursquareV2Venue() = default;

    Text venueId_, name_, address_, icon_;
};

}  // namespace sns::services::foursquare
