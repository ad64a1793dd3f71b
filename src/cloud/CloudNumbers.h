#pragma once
// Unsigned numbers from the stores' listings and headers: decimal digits, surrounding blanks
// allowed; anything else, or a value past the type, reads as 0.
#include <cstdint>
#include <string_view>

namespace cloud {

uint64_t parseUnsigned64(std::string_view text);
uint32_t parseUnsigned32(std::string_view text);

}  // namespace cloud
