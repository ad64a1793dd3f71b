#pragma once
// NewWeatherTodayForecastView: the "today" card of one city on the forecast screen. Built by the
// nib "NewWeatherTodayForecastView" (registerWeatherNibs), which connects the five labels. It
// shows the city's name and its first forecast day: temperature, weather, wind and the date as
// "MM月dd日 EEE" in the current locale (empty without a day or a date).
#include <memory>
#include <vector>

#include "platform/ui/UIColor.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIView.h"
#include "src/app/weather/WeatherCity.h"

namespace app::weather {

inline constexpr const char* kTodayCardNib = "NewWeatherTodayForecastView";
inline constexpr const char* kTodayCardDatePattern = "MM月dd日 EEE";

class NewWeatherTodayForecastView : public platform::ui::UIView {
public:
    // A card from its nib.
    static std::shared_ptr<NewWeatherTodayForecastView> loadFromNib();

    // Keeps the city, shows its name and then its days.
    void setCity(const WeatherCityRef& city);
    // Keeps the days and shows the first one (blank labels when there is none).
    void setWeathers(std::vector<WeatherRef> days);
    // The colour of the city's name.
    void setColor(platform::ui::UIColorRef color);

    const WeatherCityRef& city() const noexcept { return city_; }
    const std::vector<WeatherRef>& weathers() const noexcept { return weathers_; }
    const platform::ui::UIColorRef& color() const noexcept { return color_; }

    // Outlets, connected by the nib.
    std::shared_ptr<platform::ui::UILabel> cityLable, tempLabel, weatherLabel, windLabel, dateLabel;

    std::string className() const override { return "NewWeatherTodayForecastView"; }

private:
    WeatherCityRef city_;
    std::vector<WeatherRef> weathers_;
    platform::ui::UIColorRef color_;
};

}  // namespace app::weather
