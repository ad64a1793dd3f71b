/*
 * Reads unsigned decimals strictly, turning every failure into 0.
 */
#include "src/cloud/CloudNumbers.h"

#include <charconv>
#include <limits>

namespace cloud {

namespace {

std::string_view trimmed(std::string_view text) {
    // Only space, tab, newline and carriage return are trimmed, from both ends.
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

uint64_t parseUnsigned64(std::string_view text) {
    text = trimmed(text);
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, a sign, any non-digit, or a value past 64 bits makes from_chars fail or stop
    // early, and all of these read as 0.
    if (ec != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

uint32_t parseUnsigned32(std::string_view text) {
    const uint64_t value = parseUnsigned64(text);
    // "4294967296" fits 64 bits but not 32, so it reads as 0.
    return value > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(value);
}

}  // namespace cloud
