/*
 * Builds a menu entry from a dictionary value, and builds a dictionary from the entry's fields
 * when none was kept.
 */
#include "src/common/ext/BDropMenuItem.h"

namespace common::ext {

namespace {
// Absent and null stay absent; text as it is; anything else by its description.
std::optional<std::string> dropMenuItemText(const platform::Value& v) {
    if (!v.present() || v.isNull()) return std::nullopt;
    if (v.isString()) return v.str();
    return v.description();
}
}  // namespace

std::shared_ptr<BDropMenuItem> BDropMenuItem::create(const platform::Value& dictionary) {
    auto item = create();
    const platform::DictRef& d = dictionary.dict();
    // A value that is not a dictionary leaves the entry with no name, no value and no dictionary.
    if (!d) return item;
    item->name_ = dropMenuItemText(d->get("name"));
    item->value_ = dropMenuItemText(d->get("value"));
    item->dict_ = d;
    return item;
}

platform::DictRef BDropMenuItem::dict() {
    // A kept dictionary is answered unchanged, so later setName or setValue calls do not show in
    // it.
    if (dict_) return dict_;
    dict_ = platform::Dictionary::make();
    // Absent fields are left out of the new dictionary.
    if (name_) dict_->set("name", platform::Value(*name_));
    if (value_) dict_->set("value", platform::Value(*value_));
    return dict_;
}

}  // namespace common::ext
