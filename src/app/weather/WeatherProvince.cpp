/*
 * Builds province records from the bundle's province table and answers the province pickers'
 * lookups. provinces() reads the table's "china" list, turns each dictionary entry into a record
 * through initWithDictionary and orders the result with sortByEn; search() then filters that list
 * by folded name or `en`. citysOfProvince finds a province's cities in the city table by the
 * province's key.
 */
#include "src/app/weather/WeatherProvince.h"

#include "platform/foundation/Format.h"
#include "src/app/core/ReplyFields.h"
#include "src/app/weather/WeatherTables.h"
#include "src/common/utils/CollatedOrder.h"

namespace app::weather {

using platform::Value;

namespace {

constexpr std::string_view kWeatherProvinceListKey = "china";

}  // namespace

// Each field goes through replyText, so a number becomes its decimal text, and any other kind or a
// missing key leaves the field absent.
WeatherProvinceRef WeatherProvince::initWithDictionary(const Value& dict) {
    WeatherProvinceRef province = create();
    province->key = app::core::replyText(dict["key"]);
    province->en = app::core::replyText(dict["en"]);
    province->name = app::core::replyText(dict["name"]);
    province->shortName = app::core::replyText(dict["short"]);
    return province;
}

std::vector<WeatherProvinceRef> WeatherProvince::provinces() {
    std::vector<WeatherProvinceRef> list;
    const platform::DictRef root = readWeatherTable(kProvinceTableName);
    // A missing or unreadable table gives a null root and so an absent "china" value, which the
    // array check below turns into an empty list.
    const Value entries = root ? root->get(kWeatherProvinceListKey) : Value();
    if (!entries.isArray()) return list;
    // Entries that are not dictionaries are skipped rather than read as empty records.
    for (const Value& entry : *entries.array())
        if (entry.isDictionary()) list.push_back(initWithDictionary(entry));
    sortByEn(list);
    return list;
}

std::vector<WeatherCityRef> WeatherProvince::citysOfProvince(const WeatherProvince& province) {
    if (!province.key) return {};
    // The first table entry whose key equals the province's key wins, and its city list is moved
    // into the result.
    for (auto& [key, cities] : WeatherCity::cityDict())
        if (key == *province.key) return std::move(cities);
    return {};
}

std::vector<WeatherProvinceRef> WeatherProvince::search(std::string_view text) {
    std::vector<WeatherProvinceRef> found;
    const std::string query = searchFold(text);
    // Folding "" gives "", so empty text returns here instead of matching every province.
    if (query.empty()) return found;
    for (const WeatherProvinceRef& province : provinces())
        if (searchContains(province->name, query) || searchContains(province->en, query)) found.push_back(province);
    return found;  // provinces() is sorted already
}

void WeatherProvince::sortByEn(std::vector<WeatherProvinceRef>& provinces) {
    // The `en` values are copied into a parallel vector; collatedOrder answers that vector's
    // indices in collated order, and the list is rebuilt in that order.
    std::vector<std::optional<std::string>> keys;
    keys.reserve(provinces.size());
    for (const WeatherProvinceRef& province : provinces) keys.push_back(province->en);
    std::vector<WeatherProvinceRef> sorted;
    sorted.reserve(provinces.size());
    for (size_t i : common::utils::collatedOrder(keys)) sorted.push_back(provinces[i]);
    provinces = std::move(sorted);
}

std::string WeatherProvince::description() const {
    // An absent field is printed as an empty Value rather than skipped, so all three slots always
    // appear.
    auto text = [](const Text& t) { return t ? Value(*t) : Value(); };
    return platform::fmt("<WeatherProvince: %@ %@ %@>", text(key), text(name), text(en));
}

}  // namespace app::weather
