#pragma once
// Address helpers of the web view: the scheme of an address and a link resolved against the
// page it sits in.
#include <string>

namespace platform::ui::web_url {

// The scheme in lower case ("http"), or "" when the text has none.
std::string schemeOf(const std::string& url);
// The address without its fragment.
std::string withoutFragment(const std::string& url);
// The address a redirect led to, with the fragment of the address before it when it has none
// of its own (as browsers keep it across redirects).
std::string keepingFragment(const std::string& next, const std::string& before);
// `href` resolved against the page address `base` (an absolute href stays as it is).
std::string resolve(const std::string& base, const std::string& href);

}  // namespace platform::ui::web_url
