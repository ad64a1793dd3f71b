#pragma once
// Escaping text for HTML markup, for every module that writes a page or an e-mail body.
#include <string>
#include <string_view>

namespace common::utils {

// Text and attribute values in HTML: the five characters that could end or open markup.
std::string htmlEscape(std::string_view text);

}  // namespace common::utils
