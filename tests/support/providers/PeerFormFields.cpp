/*
 * Decodes urlencoded text and splits a query or form body into decoded name and value fields. In
 * both, "+" is a blank, a bad or cut-off escape stays as written, and a later pair with the same
 * name replaces the earlier one.
 */
#include "tests/support/providers/PeerFormFields.h"

#include <algorithm>
#include <cctype>

namespace tvapp::test {

namespace {

int peerFormHexDigit(char c) {
    if (std::isdigit(static_cast<unsigned char>(c))) return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

}  // namespace

std::string peerFormDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after "%": "a%41" gives "aA", while "a%4" and "%g1" keep
        // their characters.
        const int high = text[i] == '%' && i + 2 < text.size() ? peerFormHexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? peerFormHexDigit(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            // A "+" becomes a blank, so a literal plus must arrive as "%2B".
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

PeerFields peerFormFields(std::string_view text) {
    PeerFields fields;
    while (!text.empty()) {
        // The last piece has no "&", and the min makes its end the end of the text.
        const size_t end = std::min(text.find('&'), text.size());
        const std::string_view piece = text.substr(0, end);
        const size_t eq = piece.find('=');
        // An empty piece, from "&&" or a trailing "&", adds nothing. "flag" with no "=" gives the
        // field "flag" an empty value.
        if (!piece.empty())
            fields[peerFormDecode(piece.substr(0, eq))] =
                eq == std::string_view::npos ? std::string() : peerFormDecode(piece.substr(eq + 1));
        // Removes the piece and its "&" without passing the end.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return fields;
}

}  // namespace tvapp::test
