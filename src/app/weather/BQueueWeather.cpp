/*
 * Runs the two statements that keep the weather rows of the queue table current: one writes a
 * reply's text into data3, the other deletes a city's rows. Each call opens the shared connection,
 * binds domain, queue name and city code, runs one statement, closes the connection and logs 1 or
 * 0.
 */
#include "src/app/weather/BQueueWeather.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "src/app/core/Dao.h"
#include "src/app/core/MainThread.h"

namespace app::weather {

using app::core::Dao;
using platform::Value;

namespace {

constexpr const char* kBQueueWeatherUpdateSql = "update queue set data3=? WHERE domain=? AND qid=? AND data=?";
constexpr const char* kBQueueWeatherRemoveSql = "DELETE FROM queue WHERE domain=? AND qid=? AND data=?";

// An absent code binds SQL NULL, and `data=NULL` is never true, so it matches no row.
Value bQueueWeatherCode(const std::optional<std::string>& code) { return code ? Value(*code) : Value(); }

// Runs one statement on the shared connection; NO when the file cannot be opened.
template <class... A>
bool bQueueWeatherUpdate(std::string_view sql, const A&... args) {
    const common::sqldb::SqlDatabaseRef db = Dao::openDatabase();
    if (!db) return false;
    const bool ok = db->executeUpdate(sql, args...);
    // Closed on success and failure alike; the result is kept before closing.
    Dao::close(db);
    return ok;
}

}  // namespace

bool BQueueWeather::updateWeather(std::string_view replyText, const std::optional<std::string>& cityCode) {
    TVAPP_DCHECK_MAIN_THREAD();
    const bool ok = bQueueWeatherUpdate(kBQueueWeatherUpdateSql, Value(replyText), Value(kWeatherQueueDomain),
                                        Value(kWeatherQueueName), bQueueWeatherCode(cityCode));
    platform::logf("add queue state:%d", ok ? 1 : 0);
    return ok;
}

bool BQueueWeather::removeCityWithCode(const std::optional<std::string>& cityCode) {
    TVAPP_DCHECK_MAIN_THREAD();
    const bool ok = bQueueWeatherUpdate(kBQueueWeatherRemoveSql, Value(kWeatherQueueDomain), Value(kWeatherQueueName),
                                        bQueueWeatherCode(cityCode));
    platform::logf("remove queue state:%d", ok ? 1 : 0);
    return ok;
}

}  // namespace app::weather
