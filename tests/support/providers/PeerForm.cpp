/*
 * Parses a query or urlencoded form body into a map of decoded names and values. A later pair with
 * the same name replaces the earlier one.
 */
#include "tests/support/providers/PeerForm.h"

#include <cctype>

namespace tvapp::test {

namespace {

int peerFormHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Gives -1 for anything that is not a hex digit, in either case.
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

std::string peerFormDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the "%", so "%4" at the end or "%zz" stays as
        // written, while "%2B" decodes to "+".
        const int high = text[i] == '%' && i + 2 < text.size() ? peerFormHexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? peerFormHexDigit(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            // A literal "+" becomes a blank.
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

}  // namespace

std::map<std::string, std::string> peerFormValues(std::string_view text) {
    std::map<std::string, std::string> values;
    while (!text.empty()) {
        // With no "&" left, find gives npos and the min turns it into the end of the text.
        const size_t end = std::min(text.find('&'), text.size());
        const std::string_view item = text.substr(0, end);
        const size_t equals = item.find('=');
        // Empty items, as between "&&", are skipped. An item without "=" maps its name to an empty
        // value.
        if (!item.empty())
            values[peerFormDecoded(item.substr(0, equals))] =
                equals == std::string_view::npos ? std::string() : peerFormDecoded(item.substr(equals + 1));
        // Skips the "&" too, but never past the end.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return values;
}

}  // namespace tvapp::test
