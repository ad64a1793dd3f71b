#pragma once
// WeatherMgr: the one owner of the viewer's city list and the only part that asks the backend
// for forecasts. It lives in the registry G under "WeatherMgr" (its only strong owner).
//
// At creation it loads the stored cities ("weather"/"user_city" rows, in the order they were
// added) with the days of their last stored reply, so forecasts show at once and offline. It
// adds and removes cities on disk and in memory and fetches forecasts: GET ApiBaseURL
// "/mod/weather?code=CODE" through the shared download cache (falling back to the stored copy
// when the load fails). Only a 2xx reply that is a JSON object holding a "weather" array is
// stored in the city's row, installed and announced; anything else (an error object, another
// status, no "weather", not JSON, a failed load with nothing cached) is logged and leaves the
// stored forecast and the shown days as they were.
//
// Notifications, on the default centre with the manager as object:
//   "weather_forcast"     {"city", "weathers"}  a reply was installed
//   "weather_city_Add"    {"city"}              addCity succeeded
//   "weather_city_remove" {"city"}              removeCity took a city out of the list
//
// Main thread only; replies arrive on the main thread. Requests of updateAllWeather run on the
// manager's own queue, at most two at once; the others on the HTTP client's shared queue.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "src/app/weather/Weather.h"
#include "src/app/weather/WeatherCity.h"

namespace platform {
class OperationQueue;
using OperationQueueRef = std::shared_ptr<OperationQueue>;
}  // namespace platform

namespace platform::ui {
class UIImage;
using UIImageRef = std::shared_ptr<UIImage>;
}  // namespace platform::ui

namespace common::http {
class HttpRequest;
using HttpRequestRef = std::shared_ptr<HttpRequest>;
}  // namespace common::http

namespace app::core {
class BackendReply;
}

namespace app::weather {

inline constexpr std::string_view kWeatherForecastNotification = "weather_forcast";
inline constexpr std::string_view kWeatherCityAddNotification = "weather_city_Add";
inline constexpr std::string_view kWeatherCityRemoveNotification = "weather_city_remove";
inline constexpr int kWeatherQueueWidth = 2;
// Follows the three announcements above for a screen that shows cities. The callbacks stop
// when the returned tokens go, so a screen keeps them beside itself.
std::vector<platform::NotificationCenter::Token> observeWeatherChanges(
    platform::NotificationCenter::Callback forecast, platform::NotificationCenter::Callback cityAdded,
    platform::NotificationCenter::Callback cityRemoved);

// Domain of the causes addCity keeps.
inline constexpr const char* kWeatherMgrErrorDomain = "WeatherMgrErrorDomain";

class WeatherMgr;
using WeatherMgrRef = std::shared_ptr<WeatherMgr>;

class WeatherMgr final : public platform::Object {
public:
    // The registry's manager (G, "WeatherMgr"), created from disk and registered when there is
    // none. Main thread only (checked in debug builds).
    static WeatherMgrRef shared();
    // The same, under the module's own name.
    static WeatherMgrRef defaultMgr();
    static void runInBackground();
    // Drops the registry's manager; the next defaultMgr() builds a fresh one from disk.
    static void stopRunInBackground();

    // A new manager holding the stored cities; not registered.
    static WeatherMgrRef create();
    WeatherMgr();
    // Cancels the requests still waiting on or running in its queue.
    ~WeatherMgr() override;

    // NO when a user city has the same code, and when the row cannot be inserted (then
    // lastAddCityError() says why and nothing changed). Otherwise appends the city, starts its
    // request, posts "weather_city_Add" and answers YES.
    [[nodiscard]] bool addCity(const WeatherCityRef& city);
    // Why the last addCity answered NO after a failed insert; null after any other outcome.
    const platform::ErrorRef& lastAddCityError() const { return lastAddCityError_; }
    // Deletes the city's rows, then takes the first user city of that code out of the list and
    // posts "weather_city_remove"; posts nothing when the list has no such city.
    void removeCity(const WeatherCityRef& city);

    // Starts the city's request on the HTTP client's shared queue.
    void updateCityWeather(const WeatherCityRef& city);
    // One request per user city, in list order, on the manager's queue.
    void updateAllWeather();
    // The configured, unstarted request for the city's forecast.
    common::http::HttpRequestRef createRequestWithCity(const WeatherCityRef& city);
    // One day per element of the reply's "weather" array, in order; the first day gets the
    // reply's "index". No "weather" array gives no days.
    static std::vector<WeatherRef> createWeatherWithDictionary(const platform::Value& reply);
    // Sets the days on the city when the list holds a city of its code, then posts
    // "weather_forcast" either way.
    void didUpdateWeather(const std::vector<WeatherRef>& days, const WeatherCityRef& city);

    // The bundle image the icon table names for the key; null for an absent or unknown key.
    static platform::ui::UIImageRef imageForKey(const std::optional<std::string>& key);

    const platform::OperationQueueRef& queue() const { return queue_; }
    const std::vector<WeatherCityRef>& userCities() const { return userCities_; }

    std::string className() const override { return "WeatherMgr"; }

private:
    void loadStoredCities();
    void installReply(const app::core::BackendReply& reply, const WeatherCityRef& city);
    void post(std::string_view name, const platform::DictRef& userInfo);

    platform::OperationQueueRef queue_;
    std::vector<WeatherCityRef> userCities_;
    platform::ErrorRef lastAddCityError_;
};

}  // namespace app::weather
