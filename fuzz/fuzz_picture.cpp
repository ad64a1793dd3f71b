// Pictures from anywhere (PNG, JPEG, HEIF): decoded whole and upright, and reduced for a
// thumbnail, from memory, without crashing or running away. The budget is a page's picture
// (4096 x 4096): the library's larger one only makes each run slower, not the code it reaches.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/ImageCodec.h"
#include "platform/ui/UIImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using platform::ui::decodePicture;
    using platform::ui::UIImage;
    if (size > 1024 * 1024) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static_cast<void>(decodePicture(bytes, {UIImage::kMaximumPixels, 0, true, {}, true}));
    static_cast<void>(decodePicture(bytes, {UIImage::kMaximumPixels, 150, false, {}, true}));
    return 0;
}
