/*
 * Helpers over platform types. They delete cookies through the shared cookie storage, replace
 * nulls in a reply dictionary and its nested dictionaries, and read a web view's title by
 * evaluating script in it.
 */
#include "src/sns/sharing/plumbing/ShareAdditions.h"

#include "platform/network/HttpCookieStorage.h"
#include "platform/ui/UIWebView.h"

namespace sns::sharing {

void cookies::deleteCookiesForURL(const platform::net::Url& url) {
    platform::net::HttpCookieStorage& storage = platform::net::HttpCookieStorage::shared();
    for (const platform::net::HttpCookieRef& cookie : storage.cookiesForUrl(url)) storage.deleteCookie(*cookie);
}

void nulls::convertNSNullsToEmptyStrings(const platform::DictRef& dictionary) {
    // A null or immutable dictionary cannot take new entries and is returned from unchanged;
    // nested dictionaries reach the recursion already mutable.
    if (!dictionary || !dictionary->isMutable()) return;
    for (const std::string& key : dictionary->keys()) {
        const platform::Value value = dictionary->get(key);
        if (value.isNull()) {
            dictionary->set(key, platform::Value(""));
        } else if (value.isDictionary()) {
            // A nested dictionary that cannot change is replaced by a converted copy.
            platform::DictRef nested = value.dict()->isMutable() ? value.dict() : value.dict()->mutableCopy();
            convertNSNullsToEmptyStrings(nested);
            // Only a copy must be stored back, because a mutable nested dictionary has already
            // been converted in place.
            if (nested != value.dict()) dictionary->set(key, platform::Value(nested));
        }
    }
}

std::string webpage::pageTitle(platform::ui::UIWebView& webView) {
    return webView.stringByEvaluatingJavaScriptFromString("document.title");
}

}  // namespace sns::sharing
