#pragma once
// The weather module's rows of the persistent queue: one row per user city, domain "weather",
// queue "user_city", `data` the city's code, `data2` the city as JSON text, `data3` the raw text
// of its last good forecast reply (NULL until the first one). Rows are inserted and listed
// through BQueue; these two statements keep them up to date. Main thread only.
#include <optional>
#include <string>
#include <string_view>

namespace app::weather {

inline constexpr std::string_view kWeatherQueueDomain = "weather";
inline constexpr std::string_view kWeatherQueueName = "user_city";

class BQueueWeather {
public:
    // Sets `data3` of every row of that code to the reply text. Logs "add queue state:%d".
    // NO when the file cannot be opened or the statement fails; a code with no row is a
    // successful statement that changes nothing. An absent code matches no row.
    [[nodiscard]] static bool updateWeather(std::string_view replyText, const std::optional<std::string>& cityCode);
    // Deletes every row of that code, duplicates too. Logs "remove queue state:%d".
    [[nodiscard]] static bool removeCityWithCode(const std::optional<std::string>& cityCode);
};

}  // namespace app::weather
