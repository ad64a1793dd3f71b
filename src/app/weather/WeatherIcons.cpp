/*
 * Loads the icon table at most once per process under a mutex and answers lookups from the loaded
 * dictionary. The lock covers only the load and the copy of the table pointer; the lookup runs on
 * that copy outside the lock.
 */
#include "src/app/weather/WeatherIcons.h"

#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/Value.h"
#include "src/app/weather/WeatherTables.h"

namespace app::weather {

namespace {

struct WeatherIconState {
    platform::Mutex lock;
    bool loaded GUARDED_BY(lock) = false;
    platform::DictRef table GUARDED_BY(lock);  // null when the bundle has none
};

// Never destroyed: the table lives for the process.
WeatherIconState& weatherIconState() {
    static platform::NoDestructor<WeatherIconState> state;
    return *state;
}

}  // namespace

std::optional<std::string> WeatherIcons::iconNameForKey(std::string_view key) {
    WeatherIconState& state = weatherIconState();
    platform::DictRef table;
    {
        platform::MutexLock hold(state.lock);
        if (!state.loaded) {
            state.table = readWeatherTable(kIconTableName);
            // Set even when the read gives null, so a missing table is not read again until
            // resetForTesting.
            state.loaded = true;
        }
        table = state.table;
    }
    if (!table) return std::nullopt;
    const platform::Value icon = table->get(key)["icon"];
    if (!icon.isString()) return std::nullopt;
    return icon.str();
}

void WeatherIcons::resetForTesting() {
    WeatherIconState& state = weatherIconState();
    platform::MutexLock hold(state.lock);
    state.loaded = false;
    state.table = nullptr;
}

}  // namespace app::weather
