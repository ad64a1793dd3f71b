/*
 * Writes each byte the table keeps as it is, and every other byte as '%' followed by its high and
 * low nibbles as hex digits, so 0x2F becomes %2F.
 */
#include "src/common/utils/PercentEscape.h"

namespace common::utils {

std::string percentEscape(std::string_view bytes, const EscapeTable& keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (keep.keeps(byte)) {
            out += c;
            continue;
        }
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

}  // namespace common::utils
