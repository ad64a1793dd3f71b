/*
 * Turns a check-in reply's meta into an error, and recognises the error that asks for a new login;
 * both key on code 401.
 */
#include "src/sns/services/foursquare/ShareFoursquareV2Error.h"

#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::foursquare {

using platform::Value;

namespace {

constexpr long kFoursquareUnauthorized = 401;

}  // namespace

platform::ErrorRef errorWithFoursquareMeta(const platform::DictRef& meta) {
    // A null meta gives code 0, which takes the generic message.
    const long code = meta ? meta->get("code").intValue() : 0;
    const std::string description =
        sharing::ShareLocalizedFormat(code == kFoursquareUnauthorized ? "Could not authenticate you. Please relogin."
                                                                      : "There was an error while sharing");
    const Value errorType = meta ? meta->get("errorType") : Value();
    // Listed as a nil-terminated list of pairs: nothing after the first absent value.
    platform::DictRef userInfo;
    // Without errorType the error carries no user information, not even the description: meta
    // {code: 401} gives a 401 error with no description that still asks for a relogin.
    if (errorType.present()) {
        userInfo = platform::Dictionary::make();
        userInfo->set(kShareFoursquareV2ErrorTypeKey, errorType);
        userInfo->set(kShareFoursquareV2MetaKey, Value(meta));
        userInfo->set(platform::kLocalizedDescriptionKey, Value(description));
    }
    return platform::Error::make(kShareFoursquareV2ErrorDomain, code, userInfo);
}

bool foursquareErrorAsksRelogin(const platform::ErrorRef& error) {
    // Domain and code must both match, so a 401 from another error domain does not ask for a
    // relogin.
    return error && error->domain() == kShareFoursquareV2ErrorDomain && error->code() == kFoursquareUnauthorized;
}

}  // namespace sns::services::foursquare
