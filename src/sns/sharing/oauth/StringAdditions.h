#pragma once
// The one percent-encoding of texts for the whole program: the OAuth library, the sharers and
// the microblog client.
#include <optional>
#include <string>
#include <string_view>

namespace sns::sharing::oauth {

// The UTF-8 bytes with every byte written as "%XX" (upper case) except the ASCII letters, the
// digits and "-", ".", "_", "~".
std::string URLEncodedString(std::string_view text);
// Every escape decoded as UTF-8 ("+" stays "+"); empty when an escape is malformed or the
// bytes are not UTF-8.
std::optional<std::string> URLDecodedString(std::string_view text);

}  // namespace sns::sharing::oauth
