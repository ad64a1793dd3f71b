/*
 * Answers sharing-configuration keys from a fixed table of built-in values, lets a setting replace
 * each text value, and picks bar tints for two share screens. appTable builds the table once,
 * sorts it with sortTable and hands the same table to every later call. valueForKey looks the key
 * up there, passes unknown keys to the default configurator, returns numbers and lists as they
 * stand, and for text asks settingValue under the name environmentNameForKey derives before
 * falling back to the built-in text. barTintForView decides by the screen's class name alone.
 */
#include "src/app/core/AppShareConfigurator.h"

#include <cctype>

#include "platform/foundation/NoDestructor.h"
#include "platform/ui/UIColor.h"
#include "src/app/core/BackendSettings.h"

namespace app::core {

using platform::Value;

namespace {

// Wraps the items in a list value, used for the favourites entries below.
Value appConfiguratorList(std::initializer_list<Value> items) { return Value(platform::Array::of(items, false)); }

// The casts to unsigned char matter: a byte above 127 passed to the <cctype> functions as a
// negative char is undefined behaviour.
bool appConfiguratorIsUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
// A digit counts like a small letter, so a capital after it starts a word: "foursquareV2APIURL"
// gives FOURSQUARE_V2_APIURL, since "A" follows "2" while "P", "I", "U", "R" and "L" sit inside a
// capital run with no small letter after them.
bool appConfiguratorIsLowerOrDigit(char c) {
    return std::islower(static_cast<unsigned char>(c)) != 0 || std::isdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

// The keys this configurator answers, with their built-in values.
const AppShareConfigurator::Table& AppShareConfigurator::appTable() {
    // The lambda runs on the first call only; every later call returns the same table without
    // rebuilding it.
    static const platform::NoDestructor<Table> table([] {
        // One list value serves the URL, image and text favourites, so all three start with the
        // same three services.
        const Value favourites =
            appConfiguratorList({Value("ShareSinaWeibo"), Value("ShareTwitter"), Value("ShareFacebook")});
        // The UseXAuth flags are numbers and the favourites are lists, so valueForKey returns them
        // without looking for a setting; only text entries can be replaced.
        Table t{
            {"appName", Value("Share Demo App")},
            {"appURL", Value("https://tvapp.example.org/share")},
            {"sinaWeiboConsumerKey", Value("5803917264")},
            {"sinaWeiboConsumerSecret", Value("4b41299b6203e7635580f1e879641888")},
            {"sinaWeiboCallbackUrl", Value("http://tvapp.example.org/share/sina-callback")},
            {"sinaWeiboUseXAuth", Value(0)},
            {"sinaWeiboScreenname", Value("tvapp_demo")},
            {"sinaWeiboUserID", Value("2718281828")},
            {"sinaWeiboShortURLBase", Value("https://api.t.sina.com.cn")},
            {"sinaWeiboApiURL", Value("https://api.t.sina.com.cn")},
            {"sinaWeiboWebDomain", Value("weibo.com")},
            {"netEaseWeiboConsumerKey", Value("Qw7eR2tY9uIoP3aS")},
            {"netEaseWeiboConsumerSecret", Value("Lk8dJ3hG5fD2sA9pO0iU7yT4rE6wQ1zX")},
            {"netEaseWeiboCallbackUrl", Value("null")},
            {"netEaseWeiboUseXAuth", Value(0)},
            {"netEaseaWeiboScreenname", Value("tvapp_demo")},
            {"netEaseWeiboUserID", Value("")},
            {"netEaseWeiboApiURL", Value("https://api.t.163.com")},
            {"netEaseWeiboWebDomain", Value("t.163.com")},
            {"tencentWeiboConsumerKey", Value("634018295")},
            {"tencentWeiboConsumerSecret", Value("a743d61e10ecc8e4f85e7660fb8cb1d9")},
            {"tencentWeiboCallbackUrl", Value("null")},
            {"tencentWeiboOpenURL", Value("http://127.0.0.1:8080/tencent")},
            {"tencentWeiboApiURL", Value("http://127.0.0.1:8080/tencent")},
            {"tencentWeiboClientInterface", Value("en0")},
            {"doubanConsumerKey", Value("b81e4d2a97c06f35e1d8a4b7c2903f6d")},
            {"doubanConsumerSecret", Value("e30c918652c53688")},
            {"doubanCallbackUrl", Value("http://tvapp.example.org/share/callback")},
            {"doubanURL", Value("https://api.douban.com")},
            {"renrenAppId", Value("580394")},
            {"renrenConsumerKey", Value("d49c2e7b10f8a3c65e2b9d4f7a016c83")},
            {"renrenConsumerSecret", Value("9e38356a6089c6ac57a3d40f030e6e2c")},
            {"renrenUaKey", Value("6e2f0c9a7b4d83e15c6a9f2d0b7e4c38")},
            {"renrenGraphURL", Value("http://127.0.0.1:8080/renren/graph")},
            {"renrenWidgetURL", Value("http://127.0.0.1:8080/renren/widget")},
            {"renrenApiURL", Value("http://127.0.0.1:8080/renren/api")},
            {"plurkConsumerKey", Value("Kx3pLm72Qz8W")},
            {"plurkConsumerSecret", Value("Tq4Zk9Wb2Nc7Yx5Hv1Mj8Ld3Gf6Rs0Pa")},
            {"plurkCallbackUrl", Value("http://tvapp.example.org/share/callback")},
            {"plurkURL", Value("https://www.plurk.com")},
            {"vkontakteAppId", Value("4193527")},
            {"vkontakteURL", Value("https://api.vk.com")},
            {"facebookAppId", Value("509183746201938")},
            {"facebookLocalAppId", Value("ugyvmujpcol")},
            {"facebookDialogURL", Value("https://m.facebook.com")},
            {"facebookGraphURL", Value("https://graph.facebook.com")},
            {"facebookRestURL", Value("https://api.facebook.com")},
            {"facebookLoginURL", Value("https://login.facebook.com")},
            {"readItLaterKey", Value("7hQ2xR9mK4vN1pL8sW3dF6gJ0bT5yC2e")},
            {"readItLaterURL", Value("https://readitlaterlist.com")},
            {"googleReaderAccountsURL", Value("https://www.google.com")},
            {"googleReaderURL", Value("https://www.google.com")},
            {"instapaperURL", Value("https://www.instapaper.com")},
            {"pinboardURL", Value("https://api.pinboard.in")},
            {"tumblrURL", Value("https://www.tumblr.com")},
            {"diigoKey", Value("2c8e5a9f0b7d3164")},
            {"diigoURL", Value("https://secure.diigo.com")},
            {"twitterConsumerKey", Value("Zr5Tn82Kq0WmXy7PbL3hJd")},
            {"twitterSecret", Value("Hb8Da6Qc1Rh8Go0Bz9Hj4Yk3Is1Uj2Ua1In9Hb9Ka1u")},
            {"twitterCallbackUrl", Value("http://tvapp.example.org/share/twitter-callback")},
            {"twitterUseXAuth", Value(0)},
            {"twitterUsername", Value("")},
            {"twitterPinPageHost", Value("api.twitter.com")},
            {"twitterApiURL", Value("https://api.twitter.com")},
            {"twitterImageHostURL", Value("https://api.twitpic.com")},
            {"twitterWebDomain", Value("twitter.com")},
            {"evernoteUserStoreURL", Value("https://sandbox.evernote.com/edam/user")},
            {"evernoteNetStoreURLBase", Value("https://sandbox.evernote.com/edam/note/")},
            {"evernoteConsumerKey", Value("tobrenalk")},
            {"evernoteSecret", Value("7b3feb30c632feee")},
            {"flickrConsumerKey", Value("c05e8b3d7a192f64e0b8d5c3a7f1e926")},
            {"flickrSecretKey", Value("4f3cfea478902402")},
            {"flickrCallbackUrl", Value("tvapp-share://flickr-auth")},
            {"flickrAPIURL", Value("https://api.flickr.com")},
            {"flickrWebURL", Value("https://www.flickr.com")},
            {"flickrUploadURL", Value("https://up.flickr.com")},
            {"bitLyLogin", Value("darbo")},
            {"bitLyKey", Value("R_8d2b6e0f4a7c19e3d5b0f8a2c6e49d17")},
            {"bitLyURL", Value("https://api-ssl.bitly.com")},
            {"linkedInConsumerKey", Value("k3w7q1z9rnbt")},
            {"linkedInSecret", Value("PfHtNqJxLsDvBmKc")},
            {"linkedInCallbackUrl", Value("http://tvapp.example.org/share/linkedin-callback")},
            {"linkedInApiURL", Value("https://api.linkedin.com")},
            {"linkedInWebURL", Value("https://www.linkedin.com")},
            {"readabilityConsumerKey", Value("gelford")},
            {"readabilitySecret", Value("Nv4Kp8Xs2Lq6Zt0Hw3Yj7Mb1Gc5Rd9Fe")},
            {"readabilityUseXAuth", Value(1)},
            {"readabilityURL", Value("https://www.readability.com")},
            {"foursquareV2ClientId", Value("QTR2HWKZ8MX1PVD5LCYN3BFJ7GS0KXE4WAN9TQL6RZMD2HUV")},
            {"foursquareV2RedirectURI", Value("tvapp-share://foursquare-auth")},
            {"foursquareV2APIURL", Value("https://api.foursquare.com")},
            {"foursquareV2WebURL", Value("https://foursquare.com")},
            {"defaultFavoriteURLSharers", favourites},
            {"defaultFavoriteImageSharers", favourites},
            {"defaultFavoriteTextSharers", favourites},
            {"defaultFavoriteFileSharers", appConfiguratorList({Value("ShareMail"), Value("ShareEvernote")})},
        };
        // Sorted once, before the table is stored, so every findInTable lookup reads the sorted
        // order.
        sortTable(t);
        return t;
    }());
    return *table;
}

// The constructor is protected, so create calls new itself; make_shared could not reach it.
std::shared_ptr<AppShareConfigurator> AppShareConfigurator::create() {
    return std::shared_ptr<AppShareConfigurator>(new AppShareConfigurator());
}

// Traced for "sinaWeiboShortURLBase": "W", "S" and "U" each follow a small letter, "R" and "L" are
// inside the capital run, and "B" is the last capital before the small "a", giving
// TVAPP_SHARE_SINA_WEIBO_SHORT_URL_BASE.
std::string AppShareConfigurator::environmentNameForKey(std::string_view key) {
    std::string name = "TVAPP_SHARE_";
    for (size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        // A word starts at a capital after a small letter or digit ("appName"), and at the last
        // capital of a run followed by a small letter ("URLBase").
        const bool wordStart = i > 0 && appConfiguratorIsUpper(c) &&
                               (appConfiguratorIsLowerOrDigit(key[i - 1]) ||
                                (i + 1 < key.size() && std::islower(static_cast<unsigned char>(key[i + 1]))));
        // The underscore goes in before the upper-cased character, so a word's first letter opens
        // the new word.
        if (wordStart) name += '_';
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

// Only keys the table holds are read from settings; any other key, even one a setting exists for,
// gets the default configurator's answer unchanged.
Value AppShareConfigurator::valueForKey(std::string_view key) const {
    const Value* builtIn = findInTable(appTable(), key);
    if (!builtIn) return DefaultShareConfigurator::valueForKey(key);
    if (!builtIn->isString()) return *builtIn;
    // A std::string copy supplies the terminated name c_str needs; the string_view need not end in
    // a null.
    const std::string name(key);
    // An empty optional from settingValue falls through to the built-in text, so a key without a
    // setting keeps its table value.
    if (auto setting = settingValue(environmentNameForKey(key).c_str(), name.c_str()))
        return Value(std::move(*setting));
    return *builtIn;
}

// Matches exact class names, so a screen whose className differs, a subclass reporting its own
// name among them, gets the empty value, meaning no tint.
Value AppShareConfigurator::barTintForView(const platform::Object& viewController) const {
    const std::string name = viewController.className();
    // Each channel is divided by 255 into the 0 to 1 range colorWithRed takes; 151.0 / 255 is
    // about 0.592, while without the ".0" integer division would give 0.
    if (name == "ShareTwitter") return Value(platform::ui::UIColor::colorWithRed(0, 151.0 / 255, 222.0 / 255, 1));
    if (name == "ShareFacebook")
        return Value(platform::ui::UIColor::colorWithRed(59.0 / 255, 89.0 / 255, 152.0 / 255, 1));
    return {};
}

}  // namespace app::core
