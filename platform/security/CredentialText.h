#pragma once
// Tokens, token secrets, user ids and account names as a service's reply carries them: a few KB
// of UTF-8 text with no NUL. A value that is anything else is no credential (a broken or
// hostile reply) and is not taken: kept, a huge one would make every later keychain access
// slow, and one with a NUL or stray bytes would not read back as the text it was.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::security {

inline constexpr size_t kCredentialTextMaxBytes = 4096;

bool isCredentialText(std::string_view text);
// The text when it is credential text; none (logged with the field's name only) otherwise.
std::optional<std::string> credentialText(std::string_view text, std::string_view field);

}  // namespace platform::security
