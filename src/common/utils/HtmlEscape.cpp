/*
 * Replaces the five HTML markup characters with entities and copies every other byte unchanged, so
 * a<b becomes a&lt;b.
 */
#include "src/common/utils/HtmlEscape.h"

namespace common::utils {

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace common::utils
