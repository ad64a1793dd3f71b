/*
 * Turns a URL into the two texts the signer needs: the URL with its query cut off, and the
 * normalised base string URI.
 */
#include "src/sns/sharing/oauth/URLAdditions.h"

#include "platform/foundation/Utf.h"

namespace sns::sharing::oauth {

std::string URLStringWithoutQuery(const platform::net::Url& url) {
    const std::string& text = url.absoluteString();
    return text.substr(0, text.find('?'));
}

std::string baseStringURI(const platform::net::Url& url) {
    const std::string scheme = url.schemeLower();
    std::string host = platform::utf::asciiLower(url.encodedHost().value_or(""));
    // A host holding ":" is an IPv6 literal, so it is put back in brackets.
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    const std::optional<int>& port = url.port();
    // Example: https on 443 gives no port part, while http on 8080 keeps ":8080"; a URL with no
    // port gets none.
    const bool defaultPort = port && ((scheme == "http" && *port == 80) || (scheme == "https" && *port == 443));
    const std::string portPart = port && !defaultPort ? ":" + std::to_string(*port) : std::string();
    const std::string& path = url.encodedPath();
    return scheme + "://" + host + portPart + (path.empty() ? "/" : path);
}

}  // namespace sns::sharing::oauth
