/*
 * Reads typed fields out of a Renren answer dictionary. The base item falls back to an empty
 * dictionary, so a lookup on a null or non-dictionary answer simply finds nothing. The user item
 * builds nested items for its hometown and its history lists from the same dictionary.
 */
#include "src/sns/clients/renren/RenrenResponseItems.h"

namespace sns::clients::renren {

using platform::Value;

// A null dictionary becomes an empty one, so responseDictionary() never returns null and the
// getters need no null check.
RenrenResponseItem::RenrenResponseItem(platform::DictRef dictionary)
    : responseDictionary_(dictionary ? std::move(dictionary) : platform::Dictionary::make()) {}

platform::DictRef RenrenResponseItem::dictOf(const Value& value) {
    return value.isDictionary() ? value.dict() : platform::Dictionary::make();
}

std::optional<std::string> RenrenResponseItem::valueForItemKey(std::string_view key) const {
    const Value value = responseDictionary_->get(key);
    // An absent key gives none; any present value gives its description text, so a number comes
    // back as text.
    if (value.isAbsent()) return std::nullopt;
    return value.description();
}

std::shared_ptr<RenrenUserHometownItem> RenrenUserResponseItem::hometownLocation() const {
    const Value hometown = responseDictionary()->get("hometown_location");
    // A present value that is not a dictionary still yields an item, built over an empty
    // dictionary by dictOf.
    return hometown.present() ? std::make_shared<RenrenUserHometownItem>(dictOf(hometown)) : nullptr;
}

std::vector<std::shared_ptr<RenrenUserWorkInfoItem>> RenrenUserResponseItem::workHistory() const {
    return vectorFromArray<RenrenUserWorkInfoItem>(responseDictionary()->get("work_history"));
}

std::vector<std::shared_ptr<RenrenUserUniversityInfoItem>> RenrenUserResponseItem::universityHistory() const {
    return vectorFromArray<RenrenUserUniversityInfoItem>(responseDictionary()->get("university_history"));
}

std::vector<std::shared_ptr<RenrenUserHighSchoolInfoItem>> RenrenUserResponseItem::highSchoolHistory() const {
    return vectorFromArray<RenrenUserHighSchoolInfoItem>(responseDictionary()->get("hs_history"));
}

unsigned long RenrenAlbumResponseItem::unsignedField(std::string_view key) const {
    return static_cast<unsigned long>(responseDictionary()->get(key).unsignedLongLongValue());
}

}  // namespace sns::clients::renren
