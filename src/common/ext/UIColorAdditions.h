#pragma once
// Colours from hexadecimal text ("#1ba1e2", "FF1BA1E2"), as the backend configuration and the
// navigation bars give them.
#include "platform/foundation/Value.h"
#include "platform/ui/UIColor.h"

namespace common::ext {

// Anything that is not usable text gives black. The text is trimmed of white space and line
// breaks; one leading "#" is dropped; 6 digits are RRGGBB, 8 digits are ..RRGGBB (the first
// pair is skipped). A pair that is not hexadecimal reads its leading hex digits ("1G" is 1,
// "GG" is 0). Alpha is always 1.
platform::ui::UIColorRef colorFromString(const platform::Value& text);

}  // namespace common::ext
