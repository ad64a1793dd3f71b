/*
 * Answers configuration keys from one built-in table of defaults. defaultTable builds that table
 * on its first call from the listed pairs plus credential keys that each get an empty string. It
 * then sorts the table by key and keeps it for the life of the process. valueForKey looks a key up
 * in it by binary search through findInTable. sortTable and findInTable are protected so
 * subclasses can keep their own tables in the same sorted form, and a table must go through
 * sortTable before findInTable is used on it.
 */
#include "src/sns/sharing/lifecycle/DefaultShareConfigurator.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/foundation/NoDestructor.h"

namespace sns::sharing {

using platform::Value;

namespace {

// Wraps the given values in a platform array value, used for the list defaults below.
Value defaultConfiguratorList(std::initializer_list<Value> items) { return Value(platform::Array::of(items, false)); }

}  // namespace

// Every key with its default.
const DefaultShareConfigurator::Table& DefaultShareConfigurator::defaultTable() {
    // A function-local static is initialised once, on the first call, and the language makes that
    // initialisation safe when several threads call at once, which is what lets configurators be
    // asked from any thread; NoDestructor keeps the table from being torn down at exit.
    static const platform::NoDestructor<Table> table([] {
        // The keys are string_views over string literals, which live for the whole program, so the
        // table never points at freed text.
        Table t{
            {"appName", Value("My App Name")},
            {"appURL", Value("https://tvapp.example.org/")},
            {"sinaWeiboUseXAuth", Value(0)},
            {"netEaseWeiboCallbackUrl", Value("null")},
            {"netEaseWeiboUseXAuth", Value(0)},
            {"facebookListOfPermissions", defaultConfiguratorList({Value("publish_stream"), Value("offline_access")})},
            {"forcePreIOS5TwitterAccess", Value(false)},
            {"twitterUseXAuth", Value(0)},
            // The host whose authorise page shows a PIN when no callback address is set.
            {"twitterPinPageHost", Value("api.twitter.com")},
            {"flickrCallbackUrl", Value("tvapp-share://flickr-auth")},
            {"readabilityUseXAuth", Value(1)},
            {"barStyle", Value("UIBarStyleDefault")},
            {"modalPresentationStyle", Value("UIModalPresentationFormSheet")},
            {"modalTransitionStyle", Value("UIModalTransitionStyleCoverVertical")},
            {"shareMenuAlphabeticalOrder", Value(0)},
            {"sharedWithSignature", Value(0)},
            {"sharersPlistName", Value("Sharers.plist")},
            {"showActionSheetMoreButton", Value(true)},
            {"defaultFavoriteURLSharers",
             defaultConfiguratorList({Value("ShareTwitter"), Value("ShareFacebook"), Value("ShareReadability"),
                                      Value("ShareReadItLater"), Value("ShareVkontakte")})},
            {"defaultFavoriteImageSharers", defaultConfiguratorList({Value("ShareMail"), Value("ShareFacebook"),
                                                                     Value("ShareCopy"), Value("ShareVkontakte")})},
            {"defaultFavoriteTextSharers",
             defaultConfiguratorList({Value("ShareMail"), Value("ShareTwitter"), Value("ShareFacebook"),
                                      Value("ShareVkontakte"), Value("ShareLinkedIn")})},
            {"defaultFavoriteFileSharers", defaultConfiguratorList({Value("ShareMail"), Value("ShareEvernote")})},
            {"autoOrderFavoriteSharers", Value(true)},
            {"usePlaceholders", Value(false)},
            {"maxFavCount", Value(3)},
            {"favsPrefixKey", Value("SHARE_FAVS_")},
            {"authPrefix", Value("SHARE_AUTH_")},
            {"allowOffline", Value(true)},
            {"allowAutoShare", Value(true)},
            // The services' addresses (scheme, host and any base path), so tests and the
            // fixture backend can stand in for them.
            {"diigoURL", Value("https://secure.diigo.com")},
            {"doubanURL", Value("https://api.douban.com")},
            {"flickrAPIURL", Value("https://api.flickr.com")},
            {"flickrWebURL", Value("https://www.flickr.com")},
            {"flickrUploadURL", Value("https://up.flickr.com")},
            {"sinaWeiboShortURLBase", Value("https://api.t.sina.com.cn")},
            {"sinaWeiboApiURL", Value("https://api.t.sina.com.cn")},
            {"sinaWeiboWebDomain", Value("weibo.com")},
            {"netEaseWeiboApiURL", Value("https://api.t.163.com")},
            {"netEaseWeiboWebDomain", Value("t.163.com")},
            {"plurkURL", Value("https://www.plurk.com")},
            {"twitterApiURL", Value("https://api.twitter.com")},
            {"twitterImageHostURL", Value("https://api.twitpic.com")},
            {"twitterWebDomain", Value("twitter.com")},
            {"bitLyURL", Value("https://api-ssl.bitly.com")},
            {"googleReaderAccountsURL", Value("https://www.google.com")},
            {"googleReaderURL", Value("https://www.google.com")},
            {"instapaperURL", Value("https://www.instapaper.com")},
            {"pinboardURL", Value("https://api.pinboard.in")},
            {"readItLaterURL", Value("https://readitlaterlist.com")},
            {"tumblrURL", Value("https://www.tumblr.com")},
            {"foursquareV2APIURL", Value("https://api.foursquare.com")},
            {"foursquareV2WebURL", Value("https://foursquare.com")},
        };
        // The service credentials and addresses, empty until an application sets them.
        for (std::string_view key : {"sinaWeiboConsumerKey",
                                     "sinaWeiboConsumerSecret",
                                     "sinaWeiboCallbackUrl",
                                     "sinaWeiboScreenname",
                                     "sinaWeiboUserID",
                                     "netEaseWeiboConsumerKey",
                                     "netEaseWeiboConsumerSecret",
                                     "netEaseaWeiboScreenname",
                                     "netEaseWeiboUserID",
                                     "tencentWeiboConsumerKey",
                                     "tencentWeiboConsumerSecret",
                                     "tencentWeiboCallbackUrl",
                                     "doubanConsumerKey",
                                     "doubanConsumerSecret",
                                     "doubanCallbackUrl",
                                     "renrenAppId",
                                     "renrenConsumerKey",
                                     "renrenConsumerSecret",
                                     "plurkConsumerKey",
                                     "plurkConsumerSecret",
                                     "plurkCallbackUrl",
                                     "vkontakteAppId",
                                     "facebookAppId",
                                     "facebookLocalAppId",
                                     "readItLaterKey",
                                     "diigoKey",
                                     "twitterConsumerKey",
                                     "twitterSecret",
                                     "twitterCallbackUrl",
                                     "twitterUsername",
                                     "evernoteUserStoreURL",
                                     "evernoteNetStoreURLBase",
                                     "evernoteConsumerKey",
                                     "evernoteSecret",
                                     "flickrConsumerKey",
                                     "flickrSecretKey",
                                     "bitLyLogin",
                                     "bitLyKey",
                                     "linkedInConsumerKey",
                                     "linkedInSecret",
                                     "linkedInCallbackUrl",
                                     "readabilityConsumerKey",
                                     "readabilitySecret",
                                     "foursquareV2ClientId",
                                     "foursquareV2RedirectURI"})
            t.emplace_back(key, Value(""));
        // Entries are added out of order, with the credential keys appended last, so this sort is
        // needed for findInTable's binary search; on an unsorted table, lookups could miss keys
        // that are present.
        sortTable(t);
        return t;
    }());
    return *table;
}

// The constructor is protected, so std::make_shared cannot reach it; the object is made with new
// inside the class and then handed to shared_ptr.
std::shared_ptr<DefaultShareConfigurator> DefaultShareConfigurator::create() {
    return std::shared_ptr<DefaultShareConfigurator>(new DefaultShareConfigurator());
}

// Returns a copy of the stored value, or a default-constructed Value that callers see as absent
// when the table lacks the key. For example, "maxFavCount" gives the number 3, while "maxFav"
// gives an absent value.
Value DefaultShareConfigurator::valueForKey(std::string_view key) const {
    const Value* value = findInTable(defaultTable(), key);
    return value ? *value : Value();
}

// No tint is configured by default, whatever screen is passed.
Value DefaultShareConfigurator::barTintForView(const platform::Object&) const { return {}; }

// Orders by the keys' bytes, so the order is case-sensitive and every uppercase letter sorts
// before every lowercase one. std::sort is not stable, so which of two equal keys comes first is
// unspecified.
void DefaultShareConfigurator::sortTable(Table& table) {
    std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Uses std::lower_bound, which needs the table sorted with the same comparison sortTable uses; it
// yields the first entry whose key is not less than the one sought, and equality then confirms the
// match. Tracing "maxFav": lower_bound stops at "maxFavCount", which differs, so the result is
// null. The pointer points into the table and stays valid only while that table lives unchanged.
const Value* DefaultShareConfigurator::findInTable(const Table& table, std::string_view key) {
    const auto it = std::lower_bound(table.begin(), table.end(), key,
                                     [](const auto& entry, std::string_view k) { return entry.first < k; });
    return it != table.end() && it->first == key ? &it->second : nullptr;
}

}  // namespace sns::sharing
