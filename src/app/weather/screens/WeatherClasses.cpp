/*
 * Registers the weather screens with the shared class registry, each under its class name as a
 * factory that calls its create(). It then registers the module's nib layouts.
 */
#include "src/app/weather/screens/WeatherClasses.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/app/weather/screens/WeatherIndexViewController.h"
#include "src/app/weather/screens/WeatherNibs.h"
#include "src/app/weather/screens/WeatherRootViewController.h"

namespace app::weather {

void registerWeatherClasses() {
    auto& registry = platform::ClassRegistry::shared();
    registry.registerClass("WeatherRootViewController", [] { return WeatherRootViewController::create(); });
    registry.registerClass("WeatherIndexViewController", [] { return WeatherIndexViewController::create(); });
    registerWeatherNibs();
}

}  // namespace app::weather
