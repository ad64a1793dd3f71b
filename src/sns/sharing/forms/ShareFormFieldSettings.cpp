/*
 * Builds a form row's settings and reads or edits the pick list information it carries. The
 * chosen-index text is parsed by ShareOptionIndexes and turned into item texts. The option
 * provider is stored in that same dictionary inside a weak box, so the row does not keep the
 * provider alive.
 */
#include "src/sns/sharing/forms/ShareFormFieldSettings.h"

#include <charconv>

namespace sns::sharing {

namespace {

// Holds the option provider without owning it.
class ShareFormWeakProvider final : public platform::Object {
public:
    // The box holds only a weak reference, so storing it in the row's dictionary never extends the
    // provider's life.
    explicit ShareFormWeakProvider(const platform::ObjectRef& provider) : provider(provider) {}
    std::string className() const override { return "ShareFormWeakProvider"; }
    std::weak_ptr<platform::Object> provider;
};

}  // namespace

ShareFormFieldSettingsRef ShareFormFieldSettings::create(std::string label, std::string key, int type, Text start,
                                                         const platform::DictRef& optionPickerInfo) {
    ShareFormFieldSettingsRef settings(new ShareFormFieldSettings());
    settings->label_ = std::move(label);
    settings->key_ = std::move(key);
    settings->type_ = type;
    settings->start_ = std::move(start);
    // A dictionary that is not mutable is replaced by a mutable copy, because the option
    // controller later writes "curIndexes" and "itemsList" into it; a mutable one is shared as it
    // is.
    if (optionPickerInfo)
        settings->optionPickerInfo_ =
            optionPickerInfo->isMutable() ? optionPickerInfo : optionPickerInfo->mutableCopy();
    return settings;
}

std::string ShareFormFieldSettings::optionPickerValueForIndexes(std::string_view indexes) const {
    const platform::ArrayRef items =
        optionPickerInfo_ ? optionPickerInfo_->get(kShareOptionItemsList).array() : nullptr;
    std::string joined;
    bool any = false;
    // Example: items [a,b,c] with "2,0,7" give "c,a", since 7 is past the list and is skipped;
    // "-1" fails to parse as unsigned, so nothing is chosen and the result is "-1".
    for (size_t index : ShareOptionIndexes(indexes)) {
        if (!items || index >= items->count()) continue;
        if (any) joined += ",";
        joined += items->at(index).description();
        any = true;
    }
    return any ? joined : std::string(kShareOptionNone);
}

void ShareFormFieldSettings::setOptionProvider(const platform::ObjectRef& provider) {
    if (!optionPickerInfo_) optionPickerInfo_ = platform::Dictionary::make();
    // A null provider removes the entry instead of storing an empty box.
    if (provider)
        optionPickerInfo_->set(kShareOptionProvider,
                               platform::Value(std::make_shared<ShareFormWeakProvider>(provider)));
    else optionPickerInfo_->remove(kShareOptionProvider);
}

platform::ObjectRef ShareFormFieldSettings::optionProvider() const {
    if (!optionPickerInfo_) return nullptr;
    const auto box = optionPickerInfo_->get(kShareOptionProvider).as<ShareFormWeakProvider>();
    // This is null once the provider has been released elsewhere, or when the entry is not a box.
    return box ? box->provider.lock() : nullptr;
}

std::vector<size_t> ShareOptionIndexes(std::string_view curIndexes) {
    std::vector<size_t> indexes;
    while (!curIndexes.empty()) {
        const size_t comma = curIndexes.find(',');
        const std::string_view piece = curIndexes.substr(0, comma);
        size_t index = 0;
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), index);
        // One bad piece discards the whole list, so "3,x" or "2,,5" give no indexes; a trailing
        // comma just ends the loop, so "2," gives {2}.
        if (ec != std::errc() || end != piece.data() + piece.size()) return {};
        indexes.push_back(index);
        if (comma == std::string_view::npos) break;
        curIndexes.remove_prefix(comma + 1);
    }
    return indexes;
}

}  // namespace sns::sharing
