/*
 * Builds and posts the device-registration form, taking the version from the bundle's info
 * dictionary and the owner from the current user.
 */
#include "src/app/core/App.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/BUser.h"
#include "src/app/core/Endpoints.h"

namespace app::core {

namespace {

std::string appDeviceOwner(const std::string& deviceIdentifier) {
    BUserRef user = BUser::user();
    // A logged-in user without a name counts as no user, so the device identifier is sent in its
    // place.
    return user && user->username ? *user->username : deviceIdentifier;
}

}  // namespace

std::string App::applicationVersion() {
    platform::DictRef info = platform::Bundle::infoDictionary();
    platform::Value shortVersion = info ? info->get("CFBundleShortVersionString") : platform::Value();
    // A short version that is missing, not text or empty falls through to CFBundleVersion's
    // description. With no info dictionary at all the result is empty text.
    if (shortVersion.isString() && !shortVersion.str().empty()) return shortVersion.str();
    return info ? info->get("CFBundleVersion").description() : std::string();
}

common::http::HttpFormDataRequestRef App::addDevice(const std::string& deviceIdentifier,
                                                    const std::optional<std::string>& deviceToken, JsonBlock success,
                                                    FailureBlock failure) {
    // Without a token no form is built and no request is made.
    if (!deviceToken) return nullptr;
    platform::DictRef form = platform::Dictionary::of({{"username", appDeviceOwner(deviceIdentifier)},
                                                       {"platform", platform::Bundle::bundleIdentifier()},
                                                       {"version", applicationVersion()},
                                                       {"udid", deviceIdentifier},
                                                       {"deviceToken", *deviceToken}});
    return AsyncLoader::post(endpoints::device(), form, std::move(success), std::move(failure));
}

}  // namespace app::core
