#pragma once
// The e-mail a detail screen shares, in one form for every module: backend texts are escaped
// before they go into markup, and the frame names the application's maker with a link.
#include <string>
#include <string_view>

#include "src/common/utils/HtmlEscape.h"

namespace app::media {

// The web address of the application's maker, linked at the head of every shared e-mail.
inline constexpr const char* kMakerWebAddress = "https://www.example.com/";

using common::utils::htmlEscape;

// "<a href='<maker>'><small>Share via VardaForiPhone:</small></a><p><b><title></b></p><body>":
// the label and the title are escaped here; the body is markup the caller built (and escaped).
std::string shareEmailFrame(std::string_view title, std::string_view bodyHtml);

}  // namespace app::media
