/*
 * Makes the weather screens creatable by name through the process class registry, each name
 * returning a fresh controller, then registers the module's layouts.
 */
#include "src/app/weather/WeatherClasses.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/app/weather/WeatherIndexViewController.h"
#include "src/app/weather/WeatherNibs.h"
#include "src/app/weather/WeatherRootViewController.h"

namespace app::weather {

void registerWeatherClasses() {
    auto& registry = platform::ClassRegistry::shared();
    registry.registerClass("WeatherRootViewController", [] { return WeatherRootViewController::create(); });
    registry.registerClass("WeatherIndexViewController", [] { return WeatherIndexViewController::create(); });
    registerWeatherNibs();
}

}  // namespace app::weather
