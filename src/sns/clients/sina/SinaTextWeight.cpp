#include "src/sns/clients/sina/SinaTextWeight.h"

#include <cmath>

#include "platform/foundation/Utf.h"

namespace sns::clients::sina {

namespace {

// A unit alone is three UTF-8 bytes from U+0800 up, surrogate halves aside (they have no form).
bool sinaTextUnitIsThreeBytes(char16_t unit) { return unit >= 0x800 && (unit < 0xD800 || unit > 0xDFFF); }

}  // namespace

int sinaTextWeight(std::string_view text) {
    double sum = 0;
    for (char16_t unit : platform::utf::toUtf16(text)) sum += sinaTextUnitIsThreeBytes(unit) ? 1.0 : 0.5;
    return static_cast<int>(std::ceil(sum));
}

}  // namespace sns::clients::sina
