#pragma once
// WeatherProvince: a province of the bundle table "weather_province.plist" ({"china": list of
// {"key", "name", "short", "en"}}); `key` leads to its cities in "weather_city.plist". Tables
// are read afresh on every call; a missing one reads as empty. Lists are sorted by `en`.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "src/app/weather/WeatherCity.h"

namespace app::weather {

class WeatherProvince;
using WeatherProvinceRef = std::shared_ptr<WeatherProvince>;

class WeatherProvince final : public platform::Object {
public:
    using Text = std::optional<std::string>;

    static WeatherProvinceRef create() { return std::make_shared<WeatherProvince>(); }
    static WeatherProvinceRef initWithDictionary(const platform::Value& dict);

    // The provinces under "china".
    static std::vector<WeatherProvinceRef> provinces();
    // The cities listed under the province's key; empty for a province without a key.
    static std::vector<WeatherCityRef> citysOfProvince(const WeatherProvince& province);
    // The provinces whose name, else whose `en`, contains the text, case ignored. Empty text
    // finds nothing.
    static std::vector<WeatherProvinceRef> search(std::string_view text);
    static void sortByEn(std::vector<WeatherProvinceRef>& provinces);

    Text key;
    Text en;
    Text name;
    Text shortName;
    std::vector<WeatherCityRef> cities;  // filled by the province picker

    std::string className() const override { return "WeatherProvince"; }
    std::string description() const override;
};

}  // namespace app::weather
