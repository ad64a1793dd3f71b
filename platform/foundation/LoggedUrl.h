#pragma once
// Addresses in the log: a query or a user part may carry a token or a password, so logged
// addresses keep their scheme, host, port and path and show "?…" for a query and no user part.
#include <string>
#include <string_view>

namespace platform {

// "http://host:80/a/b.m3u8?…" for "http://u:p@host:80/a/b.m3u8?token=x#f".
std::string urlForLog(std::string_view url);
// The text with every "scheme://..." address in it (up to a blank or a quote) shown as
// urlForLog shows it.
std::string hideUrlSecrets(std::string_view text);

}  // namespace platform
