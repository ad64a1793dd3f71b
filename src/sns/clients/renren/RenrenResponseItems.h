/*
 * Wraps each kind of Renren answer record in a typed item that keeps the answer dictionary and
 * reads fields on demand. The field accessors made by the macro all go through valueForItemKey, so
 * each returns text or none. The album item adds numeric readers, and the user item builds nested
 * items. The static helpers turn a list answer into items of one type, as a platform array or a
 * vector, and both pass each element through dictOf so a malformed element still yields an item.
 */
#pragma once
// The typed records of the Renren answers. Each keeps the answer's dictionary and reads its
// fields from it: the entry as text (a number as its decimal text), none when missing.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace sns::clients::renren {

// Fields are never cached: every accessor looks its key up again in the kept dictionary.
class RenrenResponseItem : public platform::Object {
public:
    explicit RenrenResponseItem(platform::DictRef dictionary);

    std::optional<std::string> valueForItemKey(std::string_view key) const;
    const platform::DictRef& responseDictionary() const noexcept { return responseDictionary_; }
    // The raw "result" entry as a Value, not passed through valueForItemKey, so its type is kept.
    platform::Value result() const { return responseDictionary_->get("result"); }
    std::string className() const override { return "RenrenResponseItem"; }

    // One item of type T per element of a list answer, in its order (non-dictionaries give
    // an item over an empty dictionary).
    template <class T>
    static platform::ArrayRef itemsFromArray(const platform::Value& list) {
        auto items = platform::Array::make();
        // Anything that is not an array gives an empty array rather than failing. For example, a
        // three-element list holding one number yields three items, the number's built over an
        // empty dictionary.
        if (list.isArray())
            for (const auto& element : *list.array()) items->add(platform::Value(std::make_shared<T>(dictOf(element))));
        return items;
    }
    template <class T>
    static std::vector<std::shared_ptr<T>> vectorFromArray(const platform::Value& list) {
        std::vector<std::shared_ptr<T>> items;
        // Same walk as itemsFromArray, but into a typed vector, so callers get T's accessors
        // without casting.
        if (list.isArray())
            for (const auto& element : *list.array()) items.push_back(std::make_shared<T>(dictOf(element)));
        return items;
    }

protected:
    // Protected so that subclasses such as the user item can wrap nested entries the same way.
    static platform::DictRef dictOf(const platform::Value& value);

private:
    platform::DictRef responseDictionary_;
};

// Expands to a const getter name() returning valueForItemKey(key); it is undefined again at the
// end of the file so it does not leak to includers.
#define RENREN_ITEM_FIELD(name, key) \
    std::optional<std::string> name() const { return valueForItemKey(key); }

class RenrenUserHometownItem : public RenrenResponseItem {
public:
    using RenrenResponseItem::RenrenResponseItem;
    RENREN_ITEM_FIELD(country, "country")
    RENREN_ITEM_FIELD(province, "province")
    RENREN_ITEM_FIELD(city, "city")
};

class RenrenUserWorkInfoItem : public RenrenResponseItem {
public:
    using RenrenResponseItem::RenrenResponseItem;
    RENREN_ITEM_FIELD(companyName, "company_name")
    // The service spells the key so. (`description` is every object's printed form, hence the name.)
    RENREN_ITEM_FIELD(descriptionText, "desription")
    RENREN_ITEM_FIELD(startDate, "start_date")
    RENREN_ITEM_FIELD(endDate, "end_date")
};

class RenrenUserUniversityInfoItem : public RenrenResponseItem {
public:
    using RenrenResponseItem::RenrenResponseItem;
    RENREN_ITEM_FIELD(name, "name")
    RENREN_ITEM_FIELD(year, "year")
    RENREN_ITEM_FIELD(department, "department")
};

class RenrenUserHighSchoolInfoItem : public RenrenResponseItem {
public:
    using RenrenResponseItem::RenrenResponseItem;
    RENREN_ITEM_FIELD(name, "name")
    RENREN_ITEM_FIELD(gradYear, "grad_year")
};

// Flat fields are read as text; the hometown and the three history lists are built as new nested
// items on each call.
class RenrenUserResponseItem : public RenrenResponseItem {
public:
    using RenrenResponseItem::RenrenResponseItem;
    RENREN_ITEM_FIELD(userId, "uid")
    RENREN_ITEM_FIELD(name, "name")
    RENREN_ITEM_FIELD(sex, "sex")
    RENREN_ITEM_FIELD(starUser, "star")
    RENREN_ITEM_FIELD(vipUser, "zidou")
    RENREN_ITEM_FIELD(vipLevel, "vip")
    // The service spells the key so.
    RENREN_ITEM_FIELD(brithday, "brithday")
    RENREN_ITEM_FIELD(emailHash, "email_hash")
    RENREN_ITEM_FIELD(tinyUrl, "tinyurl")
    RENREN_ITEM_FIELD(headUrl, "headurl")
    RENREN_ITEM_FIELD(mainUrl, "mainurl")
    // None without "hometown_location".
    std::shared_ptr<RenrenUserHometownItem> hometownLocation() const;
    // Each returns an empty vector when its key is missing or not a list.
    std::vector<std::shared_ptr<RenrenUserWorkInfoItem>> workHistory() const;
    std::vector<std::shared_ptr<RenrenUserUniversityInfoItem>> universityHistory() const;
    std::vector<std::shared_ptr<RenrenUserHighSchoolInfoItem>> highSchoolHistory() const;
    std::string className() const override { return "RenrenUserResponseItem"; }
};

class RenrenPublishPhotoResponseItem : public RenrenResponseItem {
public:
    using RenrenResponseItem::RenrenResponseItem;
    RENREN_ITEM_FIELD(photoId, "pid")
    RENREN_ITEM_FIELD(albumId, "aid")
    RENREN_ITEM_FIELD(userId, "uid")
    RENREN_ITEM_FIELD(srcUrl, "src")
    RENREN_ITEM_FIELD(srcSmallUrl, "src_small")
    RENREN_ITEM_FIELD(srcBigUrl, "src_big")
    RENREN_ITEM_FIELD(caption, "caption")
    std::string className() const override { return "RenrenPublishPhotoResponseItem"; }
};

// Text fields, plus four numeric counters that skip the text path and read the entry as an
// unsigned number.
class RenrenAlbumResponseItem : public RenrenResponseItem {
public:
    using RenrenResponseItem::RenrenResponseItem;
    RENREN_ITEM_FIELD(albumId, "aid")
    RENREN_ITEM_FIELD(coverUrl, "url")
    RENREN_ITEM_FIELD(userId, "uid")
    RENREN_ITEM_FIELD(name, "name")
    RENREN_ITEM_FIELD(createTime, "create_time")
    RENREN_ITEM_FIELD(updateTime, "update_time")
    RENREN_ITEM_FIELD(descriptionText, "description")
    RENREN_ITEM_FIELD(location, "location")
    unsigned long size() const { return unsignedField("size"); }
    unsigned long visibleType() const { return unsignedField("visible"); }
    unsigned long commentCount() const { return unsignedField("comment_count"); }
    unsigned long type() const { return unsignedField("type"); }

private:
    // Shared reader for size, visible, comment_count and type.
    unsigned long unsignedField(std::string_view key) const;
};

class RenrenCreateAlbumResponseItem : public RenrenResponseItem {
public:
    using RenrenResponseItem::RenrenResponseItem;
    RENREN_ITEM_FIELD(albumId, "aid")
};

// Friend records carry the user id under "id", unlike the "uid" read by the user, photo and album
// items.
class RenrenFriendResponseItem : public RenrenResponseItem {
public:
    using RenrenResponseItem::RenrenResponseItem;
    RENREN_ITEM_FIELD(userId, "id")
    RENREN_ITEM_FIELD(name, "name")
    RENREN_ITEM_FIELD(headUrl, "headurl")
    RENREN_ITEM_FIELD(tinyUrl, "tinyurl")
    RENREN_ITEM_FIELD(headLogoUrl, "headurl_with_logo")
    RENREN_ITEM_FIELD(tinyLogoUrl, "tinyurl_with_logo")
};

#undef RENREN_ITEM_FIELD

}  // namespace sns::clients::renren
