#pragma once
// How much of the provider's 140-character limit a text takes: each UTF-16 unit counts 1.0
// when its own UTF-8 form has three bytes (most of Chinese) and 0.5 otherwise (ASCII, two-byte
// letters, each half of a surrogate pair), and the sum is rounded up.
#include <string_view>

namespace sns::clients::sina {

inline constexpr int kSinaTextLimit = 140;

int sinaTextWeight(std::string_view text);

}  // namespace sns::clients::sina
