/*
 * Out-of-line helpers for DescribedSharerClass: choosing the looked-up or plain title, and
 * removing a standard user default.
 */
#include "src/sns/sharing/lifecycle/SharerTraits.h"

#include "platform/foundation/UserDefaults.h"

namespace sns::sharing {

std::string sharerTraitsTitle(const SharerTraits& traits) {
    return traits.localizedTitle ? traits.localizedTitle() : traits.title;
}

void removeSharerUserDefault(const char* key) { platform::UserDefaults::standardUserDefaults()->removeObject(key); }

}  // namespace sns::sharing
