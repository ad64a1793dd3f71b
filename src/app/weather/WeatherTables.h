#pragma once
// Reading the weather module's bundle tables and ordering and matching their records.
//
// Tables are property lists in the application bundle; a missing file, one that does not parse
// and a root of another kind all read as an empty table. Text fields follow one rule: text as
// it is, a number as its decimal text, anything else absent (app::core::replyText).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace app::weather {

inline constexpr std::string_view kProvinceTableName = "weather_province.plist";
inline constexpr std::string_view kCityTableName = "weather_city.plist";
inline constexpr std::string_view kIconTableName = "weather_icon.plist";

// The table's root dictionary; null when the table is missing or its root is no dictionary.
platform::DictRef readWeatherTable(std::string_view fileName);

// Lower-cased for matching (ICU case mapping, independent of the current locale).
std::string searchFold(std::string_view text);
// Whether the folded text holds the folded query; an empty query matches nothing.
bool searchContains(const std::optional<std::string>& text, std::string_view foldedQuery);

}  // namespace app::weather
