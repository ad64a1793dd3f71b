#pragma once
// Weather: one day of a forecast reply. Texts follow the reply's keys ("temp", "weather",
// "wind", "img", "img1", "img2"): text as it is, a number as its decimal text, JSON null and
// any other kind absent. "date" is text "yyyy-MM-dd HH:mm:ss Z", read with a POSIX locale and
// the Gregorian calendar whatever the device's settings; text that does not match the whole
// pattern (a missing zone, say) gives no date. The life indices are set only on the first day
// of a reply, by the weather manager.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "src/app/weather/WeatherIndex.h"

namespace app::weather {

class Weather;
using WeatherRef = std::shared_ptr<Weather>;

inline constexpr std::string_view kWeatherDatePattern = "yyyy-MM-dd HH:mm:ss Z";

class Weather final : public platform::Object {
public:
    using Text = std::optional<std::string>;

    static WeatherRef create() { return std::make_shared<Weather>(); }
    // From one day object; anything that is not a dictionary gives an empty day.
    static WeatherRef initWithDictionary(const platform::Value& dict);
    // The typed read of a reply entry: none for anything but a dictionary.
    static WeatherRef from(const platform::Value& dict) {
        return dict.isDictionary() ? initWithDictionary(dict) : nullptr;
    }
    // Seconds since 1970 of a reply date text; absent when it does not match the pattern.
    static std::optional<double> parseDate(std::string_view text);

    Text temp;     // "low~high", as the reply writes it
    Text weather;  // description
    Text wind;
    Text img, img1, img2;  // icon keys (WeatherMgr::imageForKey)
    std::optional<double> date;
    WeatherIndexRef index;

    std::string className() const override { return "Weather"; }
    std::string description() const override;
};

}  // namespace app::weather
