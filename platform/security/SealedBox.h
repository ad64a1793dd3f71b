#pragma once
// Seals small secrets for storage at rest: AES-256-GCM under a device key kept in the
// keychain folder (a 0600 file made on first use from secure random bytes; processes making it
// at the same time end up sharing one). A sealed text carries its own nonce and tag, so a
// changed or truncated one does not open. Optional associated data (a format version, say) is
// authenticated but not stored: a text opens only with the same associated data.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Secret.h"

namespace platform::security {

class SealedBox {
public:
    // Empty when the device key cannot be read or made.
    static std::optional<std::string> seal(const Secret& plain, std::string_view associatedData = {});
    // Empty when the text was not sealed with this device's key and this associated data, or
    // was changed.
    static std::optional<Secret> open(std::string_view sealed, std::string_view associatedData = {});
};

}  // namespace platform::security
