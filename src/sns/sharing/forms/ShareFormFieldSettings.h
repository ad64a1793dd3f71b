#pragma once
// One row of a sharing form: its label, the key its value is reported under, its kind and start
// value, and for option rows the pick list's information (a mutable dictionary):
//   "title"          the list's title
//   "itemsList"      array of item texts
//   "curIndexes"     the chosen indexes as decimal text joined by ","; "-1" for none
//   "static"         YES when "itemsList" is fixed
//   "allowMultiple"  several items may be chosen
//   "ShareFormOptionControllerOptionProvider"  who fetches the items of a list that is not
//                    static (set through setOptionProvider; kept weakly, as the provider is
//                    usually the sharer that owns the form)
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace sns::sharing {

enum ShareFormFieldType : int {
    ShareFormFieldTypeText = 0,
    ShareFormFieldTypeUsername = 1,  // no capitalisation, no autocorrection
    ShareFormFieldTypePassword = 2,
    ShareFormFieldTypeSwitch = 3,
    ShareFormFieldTypeOptionPicker = 4,
};

inline constexpr const char* kShareOptionTitle = "title";
inline constexpr const char* kShareOptionItemsList = "itemsList";
inline constexpr const char* kShareOptionCurIndexes = "curIndexes";
inline constexpr const char* kShareOptionStatic = "static";
inline constexpr const char* kShareOptionAllowMultiple = "allowMultiple";
inline constexpr const char* kShareOptionProvider = "ShareFormOptionControllerOptionProvider";
inline constexpr const char* kShareOptionNone = "-1";

class ShareFormFieldSettings;
using ShareFormFieldSettingsRef = std::shared_ptr<ShareFormFieldSettings>;

class ShareFormFieldSettings : public platform::Object {
public:
    using Text = std::optional<std::string>;

    // label:key:type:start: and label:key:type:start:optionPickerInfo:.
    static ShareFormFieldSettingsRef create(std::string label, std::string key, int type, Text start = std::nullopt,
                                            const platform::DictRef& optionPickerInfo = nullptr);

    const std::string& label() const noexcept { return label_; }
    const std::string& key() const noexcept { return key_; }
    int type() const noexcept { return type_; }
    void setType(int type) noexcept { type_ = type; }
    const Text& start() const noexcept { return start_; }
    void setStart(Text start) { start_ = std::move(start); }
    // Option rows: the pick list's information, mutable (null for other rows).
    const platform::DictRef& optionPickerInfo() const noexcept { return optionPickerInfo_; }

    bool isTextType() const noexcept { return type_ <= ShareFormFieldTypePassword; }

    // The item texts of the indexes, joined by ","; indexes outside the list are skipped, and
    // "-1" stands for none (the text "-1", or nothing left).
    std::string optionPickerValueForIndexes(std::string_view indexes) const;

    void setOptionProvider(const platform::ObjectRef& provider);
    platform::ObjectRef optionProvider() const;

    std::string className() const override { return "ShareFormFieldSettings"; }

private:
    ShareFormFieldSettings() = default;

    std::string label_;
    std::string key_;
    int type_ = ShareFormFieldTypeText;
    Text start_;
    platform::DictRef optionPickerInfo_;
};

// The chosen indexes of a "curIndexes" text, in order; empty for "-1" or any text that is not
// a list of decimal indexes.
std::vector<size_t> ShareOptionIndexes(std::string_view curIndexes);

}  // namespace sns::sharing
