/*
 * Finds an address's scheme and resolves links by slicing strings: the base's origin (up to the
 * first '/' after "//"), path and query are cut out, and the href is joined to the matching piece.
 */
#include "platform/ui/WebURL.h"

#include <cctype>

#include "platform/foundation/Utf.h"

namespace platform::ui::web_url {

std::string schemeOf(const std::string& url) {
    size_t i = 0;
    while (i < url.size() &&
           (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' || url[i] == '.'))
        ++i;
    // The scheme must start with a letter and end at a ':', so "1a:b" and "abc" have none.
    if (i == 0 || i >= url.size() || url[i] != ':' || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
    return utf::asciiLower(url.substr(0, i));
}

std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

std::string keepingFragment(const std::string& next, const std::string& before) {
    const size_t hash = before.find('#');
    if (next.find('#') != std::string::npos || hash == std::string::npos) return next;
    return next + before.substr(hash);
}

std::string resolve(const std::string& base, const std::string& href) {
    if (href.empty()) return base;
    if (!schemeOf(href).empty()) return href;
    if (href[0] == '#') return withoutFragment(base) + href;
    std::string scheme = schemeOf(base);
    size_t authStart = base.find("//");
    size_t pathStart = authStart == std::string::npos ? std::string::npos : base.find('/', authStart + 2);
    std::string origin =
        pathStart == std::string::npos ? withoutFragment(base.substr(0, base.find('?'))) : base.substr(0, pathStart);
    if (href.rfind("//", 0) == 0) return scheme + ":" + href;
    if (href[0] == '/') return origin + href;
    std::string noQuery = withoutFragment(base).substr(0, withoutFragment(base).find('?'));
    if (href[0] == '?') return noQuery + href;
    if (pathStart == std::string::npos) return origin + "/" + href;
    return noQuery.substr(0, noQuery.rfind('/') + 1) + href;
}

}  // namespace platform::ui::web_url
