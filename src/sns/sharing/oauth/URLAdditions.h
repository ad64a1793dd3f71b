#pragma once
// URL additions of the OAuth library.
#include <string>

#include "platform/network/Url.h"

namespace sns::sharing::oauth {

// The URL's absolute text up to, not including, the first "?".
std::string URLStringWithoutQuery(const platform::net::Url& url);

}  // namespace sns::sharing::oauth
