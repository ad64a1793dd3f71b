#pragma once
// WeatherCity: a city of the weather module, identified by its code (two cities are the same
// city when their codes are equal text; a city without a code equals none). `weathers` holds
// its latest forecast days, set by the weather manager.
//
// The class operations read the bundle table "weather_city.plist" (province key -> list of
// {"name", "code", "en"}) afresh on every call; a missing table reads as empty, entries that are
// not dictionaries are skipped. Lists of cities are sorted by `en` (collatedOrder).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "src/app/weather/Weather.h"

namespace app::weather {

class WeatherCity;
using WeatherCityRef = std::shared_ptr<WeatherCity>;

// Province key and its cities, in the table's order.
using WeatherCityTable = std::vector<std::pair<std::string, std::vector<WeatherCityRef>>>;

// Appended to a city's name for matching, when the name does not end in it already.
inline constexpr std::string_view kCitySuffix = "市";

class WeatherCity final : public platform::Object {
public:
    using Text = std::optional<std::string>;

    static WeatherCityRef create() { return std::make_shared<WeatherCity>(); }
    // From {"name", "code", "en"}; anything that is not a dictionary gives an empty city.
    static WeatherCityRef initWithDictionary(const platform::Value& dict);

    // The stored form {"code", "name", "en"} (absent fields left out); empty without a code.
    platform::DictRef dict() const;
    bool sameCode(const WeatherCity& other) const { return code && other.code && *code == *other.code; }

    // Every province key of the table with its cities sorted by `en`.
    static WeatherCityTable cityDict();
    // The cities whose province key, name (with "市" added when missing) or `en` contains the
    // text, case ignored; one entry per occurrence in the table, sorted by `en`. Empty text
    // finds nothing.
    static std::vector<WeatherCityRef> search(std::string_view text);
    // The cities sorted by `en`; ties keep their order.
    static void sortByEn(std::vector<WeatherCityRef>& cities);

    Text name;
    Text code;
    Text en;
    std::vector<WeatherRef> weathers;

    std::string className() const override { return "WeatherCity"; }
    std::string description() const override;
    bool isEqual(const platform::Object& other) const override;
};

}  // namespace app::weather
