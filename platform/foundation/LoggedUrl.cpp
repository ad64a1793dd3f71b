/*
 * Rewrites addresses for the log. urlForLog drops the user part, query and fragment of one
 * address. hideUrlSecrets finds each "://" in free text, walks back over scheme characters and
 * forward to a blank, quote or angle bracket, and replaces that span with urlForLog's form.
 */
#include "platform/foundation/LoggedUrl.h"

#include <cctype>

namespace platform {

namespace {

bool urlLoggingEndsAddress(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>';
}

// Where the scheme before "://" at `at` starts.
size_t urlLoggingSchemeStart(std::string_view text, size_t at) {
    size_t start = at;
    while (start > 0) {
        const unsigned char c = static_cast<unsigned char>(text[start - 1]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') break;
        --start;
    }
    return start;
}

}  // namespace

std::string urlForLog(std::string_view url) {
    const size_t schemeEnd = url.find("://");
    // Without "://", the whole text is treated as the authority.
    const size_t authorityStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    std::string_view rest = url.substr(authorityStart);
    const size_t cut = rest.find_first_of("?#");
    // Only a query is marked with "?…"; a bare fragment is dropped without a mark.
    const bool hidden = cut != std::string_view::npos && rest[cut] == '?';
    rest = rest.substr(0, cut);
    // A user part ends at the last "@" before the path.
    const size_t pathStart = rest.find('/');
    const size_t at = rest.substr(0, pathStart).rfind('@');
    if (at != std::string_view::npos) rest = rest.substr(at + 1);
    std::string out(url.substr(0, authorityStart));
    out += rest;
    if (hidden) out += "?\u2026";
    return out;
}

std::string hideUrlSecrets(std::string_view text) {
    std::string out;
    size_t copied = 0;
    for (size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", at + 3)) {
        const size_t start = urlLoggingSchemeStart(text, at);
        // A match with no scheme character before "://", or with a scheme reaching into an address
        // already rewritten, stays as plain text.
        if (start == at || start < copied) continue;
        size_t end = at + 3;
        while (end < text.size() && !urlLoggingEndsAddress(text[end])) ++end;
        out.append(text.substr(copied, start - copied));
        out += urlForLog(text.substr(start, end - start));
        copied = end;
        at = end - 3;  // the next search starts after this address
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace platform
