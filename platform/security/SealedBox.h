#pragma once
// Seals small secrets for storage at rest: AES-256-GCM under a device key kept in the
// keychain folder (a 0600 file made on first use from secure random bytes; processes making it
// at the same time end up sharing one). The folder and key are used only when they are the
// user's own (KeychainFolder). A key file of the wrong size is moved aside to ".seal-key.corrupt"
// (or the next free name) and a new key made, once, with a log line: what the old key sealed no
// longer opens. A sealed text carries its own nonce and tag, so a changed or truncated one does
// not open. Optional associated data (a format version, say) is authenticated but not stored: a
// text opens only with the same associated data.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Secret.h"

namespace platform::security {

class SealedBox {
public:
    // Whether the device key can be read or made: when it can, a text that does not open was not
    // sealed with it (or was changed), rather than left unread.
    static bool hasDeviceKey();
    // Empty when the device key cannot be read or made.
    static std::optional<std::string> seal(const Secret& plain, std::string_view associatedData = {});
    // Empty when the text was not sealed with this device's key and this associated data, or
    // was changed.
    static std::optional<Secret> open(std::string_view sealed, std::string_view associatedData = {});
};

}  // namespace platform::security
