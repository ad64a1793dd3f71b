/*
 * Takes a reply value as credential text only when it fits the byte limit, holds no NUL and is
 * valid UTF-8; any other value is logged by field name and refused.
 */
#include "platform/security/CredentialText.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Utf.h"

namespace platform::security {

bool isCredentialText(std::string_view text) {
    return text.size() <= kCredentialTextMaxBytes && text.find('\0') == std::string_view::npos &&
           utf::isValidUtf8(text);
}

std::optional<std::string> credentialText(std::string_view text, std::string_view field) {
    if (isCredentialText(text)) return std::string(text);
    // The log line names the field and the limit but never the refused value.
    logf("Credentials: the reply's %@ is not text of at most %@ bytes; not taken", std::string(field),
         static_cast<long long>(kCredentialTextMaxBytes));
    return std::nullopt;
}

}  // namespace platform::security
