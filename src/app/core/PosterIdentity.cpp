#include "src/app/core/PosterIdentity.h"

#include "platform/foundation/Format.h"
#include "platform/ui/UIDevice.h"
#include "src/app/core/G.h"

namespace app::core {

namespace {
constexpr const char* kAnonymousNameFormat = "%@手机网友";
}

PosterIdentity PosterIdentity::current() {
    platform::Value user = G::valueForKey(kGUserKey);
    if (auto* poster = dynamic_cast<const PosterUser*>(user.object().get()))
        return {poster->posterUid(), poster->posterUsername()};
    platform::Value address = G::valueForKey(kGCurrentAddressKey);
    return {platform::ui::UIDevice::currentDevice()->uniqueIdentifier(),
            platform::fmt(kAnonymousNameFormat, address.isString() ? address.str() : std::string())};
}

}  // namespace app::core
