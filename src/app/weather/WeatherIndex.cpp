/*
 * Reads and looks up the twelve life-index texts through a table of member pointers kept parallel
 * to kKeys, so one loop fills or finds any field by its reply key.
 */
#include "src/app/weather/WeatherIndex.h"

#include "src/app/core/ReplyFields.h"

namespace app::weather {

namespace {

using WeatherIndexField = WeatherIndex::Text WeatherIndex::*;

// In the order of WeatherIndex::kKeys.
constexpr std::array<WeatherIndexField, 12> kWeatherIndexFields = {
    &WeatherIndex::index,    &WeatherIndex::index_d,  &WeatherIndex::index_uv,  &WeatherIndex::index_tr,
    &WeatherIndex::index_xc, &WeatherIndex::index_co, &WeatherIndex::index_cl,  &WeatherIndex::index_ls,
    &WeatherIndex::index_ag, &WeatherIndex::index48,  &WeatherIndex::index48_d, &WeatherIndex::index48_uv};

}  // namespace

WeatherIndexRef WeatherIndex::initWithDictionary(const platform::Value& dict) {
    WeatherIndexRef record = create();
    // Index i pairs kKeys[i] with kWeatherIndexFields[i]; reordering one array without the other
    // would store texts under the wrong field.
    for (size_t i = 0; i < kKeys.size(); ++i) (*record).*kWeatherIndexFields[i] = app::core::replyText(dict[kKeys[i]]);
    return record;
}

WeatherIndex::Text WeatherIndex::valueForKey(std::string_view key) const {
    for (size_t i = 0; i < kKeys.size(); ++i)
        if (kKeys[i] == key) return this->*kWeatherIndexFields[i];
    return std::nullopt;
}

}  // namespace app::weather
