#pragma once
// Pictures named by web pages, decoded only when their size is sane: a few hundred bytes of
// PNG or JPEG can announce a bitmap of gigabytes, so the announced size is read from the
// header first and pictures past the limit are not decoded (their box stays empty).
#include <optional>
#include <string_view>

#include "platform/ui/CGImage.h"
#include "platform/ui/UIImage.h"

namespace platform::ui::web_picture {

inline constexpr long long kMaximumPixels = UIImage::kMaximumPixels;

struct Dimensions {
    int width = 0;
    int height = 0;
};
// The width and height a PNG or JPEG header announces; nothing for other bytes.
std::optional<Dimensions> announcedDimensions(std::string_view bytes);

// The decoded bitmap; null for bytes that are no PNG or JPEG, or announce too many pixels.
CGImageRef decode(std::string_view bytes);

}  // namespace platform::ui::web_picture
