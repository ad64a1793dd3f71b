#pragma once
// UIPasteboard: the general pasteboard, holding one item: a text or an image (absent until
// something is copied; putting one replaces the other). Main thread only, like the platform's.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace platform::ui {

class UIImage;

class UIPasteboard : public Object {
public:
    static std::shared_ptr<UIPasteboard> generalPasteboard();

    const std::optional<std::string>& string() const noexcept { return string_; }
    void setString(std::optional<std::string> text) {
        string_ = std::move(text);
        image_.reset();
    }
    const std::shared_ptr<UIImage>& image() const noexcept { return image_; }
    void setImage(std::shared_ptr<UIImage> image) {
        image_ = std::move(image);
        string_.reset();
    }

    std::string className() const override { return "UIPasteboard"; }

private:
    std::optional<std::string> string_;
    std::shared_ptr<UIImage> image_;
};

}  // namespace platform::ui
