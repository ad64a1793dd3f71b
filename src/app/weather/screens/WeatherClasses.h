#pragma once
// The weather module's screens by class name and its layouts: "WeatherRootViewController"
// (the home grid's module), "WeatherIndexViewController" and the nibs (registerWeatherNibs).
namespace app::weather {

void registerWeatherClasses();

}  // namespace app::weather
