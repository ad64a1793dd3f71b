#pragma once
// The weather module's layouts, registered as nib factories: "WeatherForecastViewController",
// "NewWeatherTodayForecastView", "NewWeatherDayForecastView", "ChooseProvinceViewController"
// and "ChooseCityViewController". Registering again replaces them.
namespace app::weather {

void registerWeatherNibs();

}  // namespace app::weather
