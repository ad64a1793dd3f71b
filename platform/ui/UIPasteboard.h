#pragma once
// UIPasteboard: the general pasteboard, holding one text (absent until something is copied).
// Main thread only, like the platform's.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace platform::ui {

class UIPasteboard : public Object {
public:
    static std::shared_ptr<UIPasteboard> generalPasteboard();

    const std::optional<std::string>& string() const noexcept { return string_; }
    void setString(std::optional<std::string> text) { string_ = std::move(text); }

    std::string className() const override { return "UIPasteboard"; }

private:
    std::optional<std::string> string_;
};

}  // namespace platform::ui
