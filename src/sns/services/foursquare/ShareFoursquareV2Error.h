#pragma once
// The check-in service's errors: domain "ShareFoursquareV2ErrorDomain", the reply meta's "code"
// as the code, and the user information the meta gives: its "errorType", the whole meta and the
// description, listed only up to the first one absent (a meta without "errorType" gives an error
// without user information). A code of 401 asks for a new login.
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace sns::services::foursquare {

inline constexpr const char* kShareFoursquareV2ErrorDomain = "ShareFoursquareV2ErrorDomain";
inline constexpr const char* kShareFoursquareV2ErrorTypeKey = "ShareFoursquareV2ErrorTypeKey";
inline constexpr const char* kShareFoursquareV2MetaKey = "ShareFoursquareV2MetaKey";

// errorWithFoursquareMeta: "Could not authenticate you. Please relogin." for 401, else "There
// was an error while sharing" (localised). A null meta gives code 0.
platform::ErrorRef errorWithFoursquareMeta(const platform::DictRef& meta);
// getFoursquareRelogin: an error of the domain with code 401.
bool foursquareErrorAsksRelogin(const platform::ErrorRef& error);

}  // namespace sns::services::foursquare
