#pragma once
// The process-wide icon table: the bundle table "weather_icon.plist" (icon key -> {"icon": image
// name}), read on first use and kept for the life of the process. A missing table reads as
// empty. Any thread.
#include <optional>
#include <string>
#include <string_view>

namespace app::weather {

class WeatherIcons {
public:
    // The image name the table gives the key; absent for an unknown key or an entry without
    // a text "icon".
    static std::optional<std::string> iconNameForKey(std::string_view key);

    // Forgets the loaded table, so that the next use reads the bundle again.
    static void resetForTesting();
};

}  // namespace app::weather
