// ShareCenter: the favourite sharers of each share type.
#include "src/sns/sharing/lifecycle/ShareCenter.h"

#include <functional>

#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"

namespace sns::sharing {

using platform::Value;

namespace {

// The user-defaults key of a type's list is the configured "favsPrefixKey" text followed by the
// type number, so each type keeps a list of its own.
std::string shareFavoritesKey(int type) { return platform::format("%@%i", {setting("favsPrefixKey"), Value(type)}); }

// The configured list a type starts with.
platform::ArrayRef shareFavoritesDefault(int type) {
    // Only the four content types have a configured default; any other type, ShareTypeUserInfo for
    // one, gets no key and so starts with an empty list.
    const char* key = type == ShareTypeURL     ? "defaultFavoriteURLSharers"
                      : type == ShareTypeText  ? "defaultFavoriteTextSharers"
                      : type == ShareTypeImage ? "defaultFavoriteImageSharers"
                      : type == ShareTypeFile  ? "defaultFavoriteFileSharers"
                                               : nullptr;
    const platform::ArrayRef list = key ? setting(key).array() : nullptr;
    // A mutable copy lets the caller edit the list without touching the configured array; when the
    // setting holds no array, a new empty one is used.
    return list ? list->mutableCopy() : platform::Array::make();
}

// Whether any list of the sharers list names the id.
bool shareFavoritesIsListed(const Value& sharerId) {
    // Each value of the sharers dictionary is tried as an array of ids; values that are not arrays
    // are passed over.
    const platform::DictRef sharers = ShareCenter::sharersDictionary();
    for (const auto& category : *sharers)
        if (const platform::ArrayRef& ids = category.value.array(); ids && ids->contains(sharerId)) return true;
    return false;
}

// The ids the user hid: an array, or the keys of a dictionary.
bool shareFavoritesIsExcluded(const Value& sharerId) {
    // In the dictionary form only a string id can match a key, so a numeric id is never excluded
    // that way.
    const Value excluded = platform::UserDefaults::standardUserDefaults()->objectForKey(kShareExcludedKey);
    if (const platform::ArrayRef& ids = excluded.array()) return ids->contains(sharerId);
    if (const platform::DictRef& ids = excluded.dict()) return sharerId.isString() && ids->has(sharerId.str());
    return false;
}

// Walks from the end so that removing index i leaves the indexes still to visit unchanged: for
// three entries it tests 2, then 1, then 0.
void shareFavoritesRemoveIf(platform::Array& list, const std::function<bool(const Value&)>& drop) {
    for (size_t i = list.count(); i-- > 0;)
        if (drop(list.at(i))) list.removeAt(i);
}

}  // namespace

// Reads the stored list, or stores the configured default on first use, then drops ids the sharers
// list no longer names and then ids the user hid, saving after each step so the stored list
// matches the mutable list returned.
platform::ArrayRef ShareCenter::favoriteSharersForType(int type) {
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    const std::string key = shareFavoritesKey(type);
    platform::ArrayRef favorites;
    if (const platform::ArrayRef stored = defaults->arrayForKey(key)) {
        favorites = stored->mutableCopy();
    } else {
        favorites = shareFavoritesDefault(type);
        // Storing the default at once makes later calls read the stored list instead of the
        // configuration.
        setFavorites(favorites, type);
    }
    // Runs on every call, so a sharer taken out of the sharers list leaves the favourites the next
    // time they are read.
    shareFavoritesRemoveIf(*favorites, [](const Value& id) { return !shareFavoritesIsListed(id); });
    setFavorites(favorites, type);
    if (defaults->objectForKey(kShareExcludedKey).present()) {
        shareFavoritesRemoveIf(*favorites, shareFavoritesIsExcluded);
        setFavorites(favorites, type);
    }
    return favorites;
}

// Moves the id to the front and trims to "maxFavCount": with [a, b, c] and a maximum of 3, pushing
// d gives [d, a, b] and pushing b gives [b, a, c].
void ShareCenter::pushOnFavorites(std::string_view sharerId, int type) {
    const Value id{std::string(sharerId)};
    // With auto-ordering off, or the id hidden by the user, the stored list is left as it is.
    if (!settingFlag("autoOrderFavoriteSharers") || shareFavoritesIsExcluded(id)) return;
    platform::ArrayRef favorites = favoriteSharersForType(type);
    shareFavoritesRemoveIf(*favorites, [&](const Value& v) { return v == id; });
    favorites->insert(id, 0);
    // A maximum of 0 empties the list, since the loop removes entries while any remain.
    const unsigned long long maxCount = setting("maxFavCount").unsignedLongLongValue();
    while (favorites->count() > maxCount) favorites->removeLast();
    setFavorites(favorites, type);
}

// A null list is written as an absent value under the type's key.
void ShareCenter::setFavorites(const platform::ArrayRef& favorites, int type) {
    platform::UserDefaults::standardUserDefaults()->setObject(shareFavoritesKey(type),
                                                              favorites ? Value(favorites) : Value());
}

}  // namespace sns::sharing
