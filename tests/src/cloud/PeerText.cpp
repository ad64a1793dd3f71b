#include "tests/src/cloud/PeerText.h"

namespace cloud_test {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percentDecode(const std::string& text, bool plusIsBlank) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (plusIsBlank && text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::map<std::string, std::string> parseQuery(const std::string& query, bool plusIsBlank) {
    std::map<std::string, std::string> items;
    size_t start = 0;
    while (!query.empty() && start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(start, end - start);
        const size_t eq = item.find('=');
        if (!item.empty())
            items[percentDecode(item.substr(0, eq), plusIsBlank)] =
                eq == std::string::npos ? std::string() : percentDecode(item.substr(eq + 1), plusIsBlank);
        start = end + 1;
    }
    return items;
}

std::string xmlEscape(const std::string& text) { return tvapp::test::markupEscape(text); }

std::string rawPath(const tvapp::test::TestRequest& request) {
    const size_t q = request.target.find('?');
    return q == std::string::npos ? request.target : request.target.substr(0, q);
}

}  // namespace cloud_test
