#pragma once
// BDropMenuItem: one entry of a drop-down menu: a label, the value a screen acts on, and the
// dictionary it came from (backend JSON). A value that is not text is kept as its description;
// an absent or null value stays absent.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace common::ext {

class BDropMenuItem : public platform::Object {
public:
    static std::shared_ptr<BDropMenuItem> create() { return std::make_shared<BDropMenuItem>(); }
    // initWithDictionary: "name" and "value"; the dictionary is kept as `dict`. Anything but a
    // dictionary gives an empty entry.
    static std::shared_ptr<BDropMenuItem> create(const platform::Value& dictionary);

    const std::optional<std::string>& name() const noexcept { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    const std::optional<std::string>& value() const noexcept { return value_; }
    void setValue(std::optional<std::string> value) { value_ = std::move(value); }
    // The dictionary it was made from; without one, {"name", "value"} built now and kept.
    platform::DictRef dict();
    void setDict(platform::DictRef dict) { dict_ = std::move(dict); }

    std::string className() const override { return "BDropMenuItem"; }

private:
    std::optional<std::string> name_;
    std::optional<std::string> value_;
    platform::DictRef dict_;
};

using BDropMenuItemRef = std::shared_ptr<BDropMenuItem>;

}  // namespace common::ext
