#pragma once
// Dates in HTTP header fields, as seconds since 1970 (UTC).
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// "Sun, 06 Nov 1994 08:49:37 GMT" (RFC 1123).
std::string formatHttpDate(double secondsSince1970);
// RFC 1123, RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime ("Sun Nov  6 08:49:37 1994").
std::optional<double> parseHttpDate(std::string_view text);
// The lenient cookie-date algorithm of RFC 6265 section 5.1.1 (Expires attributes).
std::optional<double> parseCookieDate(std::string_view text);

}  // namespace platform::net
