#pragma once
// The texts the platform itself shows (system bar items, the back button, the "More" list, the
// mail composer, the media picker and the movie player's controls), in
// the first preferred language (LocalizedStrings::preferredLanguages): Chinese for "zh", else
// English.
#include <string>
#include <string_view>

namespace platform::ui {

std::string systemText(std::string_view english);

}  // namespace platform::ui
