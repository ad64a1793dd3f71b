/*
 * Maps each ServiceEscape set to a compile-time table of the bytes it keeps, and percent-escapes
 * text with that table. Sets that keep the same bytes share one table.
 */
#include "src/sns/connectorkit/ServiceEscapes.h"

#include "src/common/utils/PercentEscape.h"

namespace sns::services {

namespace {

using common::utils::EscapeTable;

constexpr auto kServiceEscapePlatformKept = EscapeTable::alphanumericsAnd("-._~!#$&'()*+,/:;=?@");
constexpr auto kServiceEscapeUnreservedKept = EscapeTable::alphanumericsAnd("-._~");
constexpr auto kServiceEscapeRenrenValueKept = EscapeTable::alphanumericsAnd("-._~!$'()*");
constexpr auto kServiceEscapeFlickrArgumentKept = EscapeTable::alphanumericsAnd("-._~!#$'()*+,/:;=?@");
constexpr auto kServiceEscapeFlickrOAuthKept = EscapeTable::alphanumericsAnd("-._");

// The return after the switch serves only an enum value outside the listed cases, which then gets
// the unreserved-only table.
constexpr const EscapeTable& serviceEscapeTable(ServiceEscape set) {
    switch (set) {
        case ServiceEscape::PlatformUrl: return kServiceEscapePlatformKept;
        case ServiceEscape::FacebookSerializer:
        // Both serializer sets keep only letters, digits and "-._~".
        case ServiceEscape::RenrenSerializer: return kServiceEscapeUnreservedKept;
        case ServiceEscape::RenrenValue: return kServiceEscapeRenrenValueKept;
        case ServiceEscape::FlickrArgument: return kServiceEscapeFlickrArgumentKept;
        case ServiceEscape::FlickrOAuth: return kServiceEscapeFlickrOAuthKept;
    }
    return kServiceEscapeUnreservedKept;
}

}  // namespace

std::string serviceEscape(std::string_view text, ServiceEscape set) {
    return common::utils::percentEscape(text, serviceEscapeTable(set));
}

}  // namespace sns::services
