#pragma once
// Dates of the cloud storage requests. The stores write listing dates in UTC, so they are read
// as UTC whatever the device's time zone; the S3 request date is written in the POSIX locale
// (its formatter kept once per thread).
#include <optional>
#include <string>
#include <string_view>

namespace cloud {

// "yyyy-MM-dd'T'H:mm:ss", then an optional fraction of any length and an optional "Z", read as
// UTC: Cloud Files' "2009-02-03T05:26:32.612278" and S3's "2006-02-03T16:45:09.000Z". Seconds
// since 1970; nothing for any other text or a date that does not exist ("2009-02-30").
std::optional<double> parseListingDate(std::string_view text);

// "EEE, d MMM yyyy HH:mm:ss Z" in the POSIX locale and UTC: "Wed, 7 Mar 2007 19:36:42 +0000".
std::string formatS3RequestDate(double secondsSince1970);

}  // namespace cloud
