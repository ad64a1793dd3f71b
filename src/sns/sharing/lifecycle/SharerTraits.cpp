#include "src/sns/sharing/lifecycle/SharerTraits.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/LocalizedStrings.h"

namespace sns::sharing {

std::string sharerTraitsTitle(const SharerTraits& traits) {
    return traits.localizedTitle ? platform::ui::NSLocalizedString(traits.title) : traits.title;
}

void removeSharerUserDefault(const char* key) { platform::UserDefaults::standardUserDefaults()->removeObject(key); }

}  // namespace sns::sharing
