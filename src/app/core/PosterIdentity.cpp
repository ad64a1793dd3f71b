/*
 * Chooses the author fields: the logged-in user's, or else the device identifier with an
 * address-based name.
 */
#include "src/app/core/PosterIdentity.h"

#include "platform/foundation/Format.h"
#include "platform/ui/UIDevice.h"
#include "src/app/core/BUser.h"
#include "src/app/core/G.h"

namespace app::core {

namespace {
constexpr const char* kAnonymousNameFormat = "%@手机网友";
}

PosterIdentity PosterIdentity::current() {
    if (BUserRef user = BUser::user()) return {user->uid.value_or(""), user->username.value_or("")};
    platform::Value address = G::valueForKey(kGCurrentAddressKey);
    // A current address that is not text leaves the name as the bare suffix.
    return {platform::ui::UIDevice::currentDevice()->uniqueIdentifier(),
            platform::fmt(kAnonymousNameFormat, address.isString() ? address.str() : std::string())};
}

}  // namespace app::core
