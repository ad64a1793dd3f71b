#pragma once
// URL additions of the OAuth library.
#include <string>

#include "platform/network/Url.h"

namespace sns::sharing::oauth {

// The URL's absolute text up to, not including, the first "?".
std::string URLStringWithoutQuery(const platform::net::Url& url);
// The URL as a signature base string names it: scheme and host lower-cased, the port only
// when it is not the scheme's default (80 for http, 443 for https), the path as written ("/"
// when empty); no user-info, query or fragment, which a provider never sees in that form.
std::string baseStringURI(const platform::net::Url& url);

}  // namespace sns::sharing::oauth
