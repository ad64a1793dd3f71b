/*
 * Builds cities from the bundle table and serves them to the city list and to search. cityDict
 * reads the table on each call, turns each province's list into cities, skipping non-dictionaries,
 * and sorts each list by `en`. search walks that result with a folded query and sorts the hits
 * again, since they come from several provinces. dict writes the form stored in the queue, and
 * equality rests on the code alone.
 */
#include "src/app/weather/WeatherCity.h"

#include "platform/foundation/Format.h"
#include "src/app/core/ReplyFields.h"
#include "src/app/weather/WeatherTables.h"
#include "src/common/utils/CollatedOrder.h"

namespace app::weather {

using platform::Value;

namespace {

std::vector<WeatherCityRef> weatherCityList(const Value& entries) {
    std::vector<WeatherCityRef> cities;
    // A province whose value is not an array gives an empty list, yet its key still appears in the
    // table.
    if (!entries.isArray()) return cities;
    for (const Value& entry : *entries.array())
        if (entry.isDictionary()) cities.push_back(WeatherCity::initWithDictionary(entry));
    return cities;
}

// The name as a located place spells it: with "市" at the end.
std::optional<std::string> weatherCityNameWithSuffix(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    // Example: a name "X" is matched as "X市", while "X市" stays unchanged, so the suffix never
    // doubles.
    if (name->ends_with(kCitySuffix)) return name;
    return *name + std::string(kCitySuffix);
}

bool weatherCityMatches(const std::string& provinceKey, const WeatherCity& city, std::string_view query) {
    // The province key alone can match, so a query naming a province returns all of its cities.
    return searchContains(provinceKey, query) || searchContains(weatherCityNameWithSuffix(city.name), query) ||
           searchContains(city.en, query);
}

void weatherCityPut(platform::Dictionary& d, std::string_view key, const std::optional<std::string>& text) {
    if (text) d.set(key, *text);
}

}  // namespace

WeatherCityRef WeatherCity::initWithDictionary(const Value& dict) {
    WeatherCityRef city = create();
    city->name = app::core::replyText(dict["name"]);
    city->code = app::core::replyText(dict["code"]);
    city->en = app::core::replyText(dict["en"]);
    return city;
}

platform::DictRef WeatherCity::dict() const {
    platform::DictRef d = platform::Dictionary::make();
    // Without a code nothing is written, even when a name or `en` is present.
    if (!code) return d;
    weatherCityPut(*d, "code", code);
    weatherCityPut(*d, "name", name);
    weatherCityPut(*d, "en", en);
    return d;
}

WeatherCityTable WeatherCity::cityDict() {
    WeatherCityTable table;
    const platform::DictRef root = readWeatherTable(kCityTableName);
    if (!root) return table;
    for (const auto& entry : *root) {
        std::vector<WeatherCityRef> cities = weatherCityList(entry.value);
        sortByEn(cities);
        table.emplace_back(entry.key, std::move(cities));
    }
    return table;
}

std::vector<WeatherCityRef> WeatherCity::search(std::string_view text) {
    std::vector<WeatherCityRef> found;
    const std::string query = searchFold(text);
    // A query that folds to nothing returns before the table is read.
    if (query.empty()) return found;
    for (const auto& [provinceKey, cities] : cityDict())
        for (const WeatherCityRef& city : cities)
            if (weatherCityMatches(provinceKey, *city, query)) found.push_back(city);
    sortByEn(found);
    return found;
}

void WeatherCity::sortByEn(std::vector<WeatherCityRef>& cities) {
    std::vector<std::optional<std::string>> keys;
    keys.reserve(cities.size());
    for (const WeatherCityRef& city : cities) keys.push_back(city->en);
    std::vector<WeatherCityRef> sorted;
    sorted.reserve(cities.size());
    // collatedOrder yields indices into keys, so the cities are copied in that order rather than
    // compared directly.
    for (size_t i : common::utils::collatedOrder(keys)) sorted.push_back(cities[i]);
    cities = std::move(sorted);
}

std::string WeatherCity::description() const {
    auto text = [](const Text& t) { return t ? Value(*t) : Value(); };
    return platform::fmt("<WeatherCity: %@ %@ %@, %lu days>", text(code), text(name), text(en),
                         static_cast<unsigned long>(weathers.size()));
}

bool WeatherCity::isEqual(const platform::Object& other) const {
    const auto* city = dynamic_cast<const WeatherCity*>(&other);
    return city && sameCode(*city);
}

}  // namespace app::weather
