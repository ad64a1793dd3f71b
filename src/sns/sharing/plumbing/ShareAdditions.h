#pragma once
// Small additions the sharers use on platform types: forgetting one address's cookies,
// replacing nulls in a reply dictionary, and a web page's title. (The MD5 digest of bytes is
// common::utils::md5.)
#include <string>

#include "platform/foundation/Value.h"
#include "platform/network/Url.h"

namespace platform::ui {
class UIWebView;
}

namespace sns::sharing {

namespace cookies {
// Deletes every cookie the shared cookie storage would send to the URL.
void deleteCookiesForURL(const platform::net::Url& url);
}  // namespace cookies

namespace nulls {
// Every null value becomes ""; values that are dictionaries are converted the same way, in
// place (an immutable nested one is replaced by a converted mutable copy). An immutable
// dictionary passed in is left as it is.
void convertNSNullsToEmptyStrings(const platform::DictRef& dictionary);
}  // namespace nulls

namespace webpage {
// The page's "document.title".
std::string pageTitle(platform::ui::UIWebView& webView);
}  // namespace webpage

}  // namespace sns::sharing
