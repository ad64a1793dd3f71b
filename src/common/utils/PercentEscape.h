#pragma once
// One percent-escape for every escaping rule of the program: each byte outside a table of
// bytes left as they are becomes "%" and two upper-case hexadecimal digits. Each caller keeps
// its own table (the OAuth encoding, the sharing escapes, the connectors, the cloud requests),
// so the rules stay visible where they are used and the escaping itself is written once.
#include <array>
#include <string>
#include <string_view>

namespace common::utils {

// The bytes an escape leaves as they are.
class EscapeTable {
public:
    // The ASCII letters and digits, and every byte of `extra`.
    static constexpr EscapeTable alphanumericsAnd(std::string_view extra) {
        EscapeTable t;
        for (unsigned c = 0; c < 256; ++c)
            t.keep_[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        for (char c : extra) t.keep_[static_cast<unsigned char>(c)] = true;
        return t;
    }

    constexpr bool keeps(unsigned char byte) const { return keep_[byte]; }

private:
    std::array<bool, 256> keep_{};
};

// The bytes with every byte the table does not keep written as "%XX" (upper case).
std::string percentEscape(std::string_view bytes, const EscapeTable& keep);

}  // namespace common::utils
