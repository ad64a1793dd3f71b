/*
 * Loads the weather module's bundle property lists and supplies the lower-casing and substring
 * test that the province and city searches share.
 */
#include "src/app/weather/WeatherTables.h"

#include <string_view>

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Utf.h"
#include "src/common/utils/Functions.h"

namespace app::weather {

platform::DictRef readWeatherTable(std::string_view fileName) {
    const std::optional<std::string> path = common::utils::bundleFilePath(fileName);
    // No bundle path returns null without a log line; only a file that exists but does not parse,
    // or whose root is another kind, is logged.
    if (!path) return nullptr;
    platform::ErrorRef error;
    const platform::Value root = platform::PropertyList::readFile(*path, &error);
    if (root.isDictionary()) return root.dict();
    platform::logf("weather table %@ unreadable: %@", fileName,
                   error ? error->localizedDescription() : std::string("root is no dictionary"));
    return nullptr;
}

std::string searchFold(std::string_view text) { return platform::utf::toLower(text); }

bool searchContains(const std::optional<std::string>& text, std::string_view foldedQuery) {
    // An absent field never matches and an empty query matches nothing, so callers can pass folded
    // text straight through.
    if (!text || foldedQuery.empty()) return false;
    return searchFold(*text).find(foldedQuery) != std::string::npos;
}

}  // namespace app::weather
