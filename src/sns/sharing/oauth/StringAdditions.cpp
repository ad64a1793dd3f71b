#include "src/sns/sharing/oauth/StringAdditions.h"

#include "platform/network/Url.h"
#include "src/common/utils/PercentEscape.h"

namespace sns::sharing::oauth {

namespace {
// RFC 3986's unreserved characters: what OAuth 1.0 leaves as it is.
constexpr auto kLeftAsTheyAre = common::utils::EscapeTable::alphanumericsAnd("-._~");
}  // namespace

std::string URLEncodedString(std::string_view text) { return common::utils::percentEscape(text, kLeftAsTheyAre); }

std::optional<std::string> URLDecodedString(std::string_view text) {
    return platform::net::replacePercentEscapes(text);
}

}  // namespace sns::sharing::oauth
