#pragma once
// NewWeatherDayForecastView: one of the six day cells under the today cards, built by the nib
// of its class name. A day shows "M月d日 <weekday>", its icon, its weather and the range
// "low-high" split from "low~high" (the whole text, "-" and nothing when there is no "~").
// Nil clears the texts and the icon.
#include <memory>
#include <string>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIView.h"
#include "src/app/weather/Weather.h"

namespace app::weather {

inline constexpr const char* kDayCellNib = "NewWeatherDayForecastView";
inline constexpr const char* kDayCellDatePattern = "M月d日";

class NewWeatherDayForecastView : public platform::ui::UIView {
public:
    static std::shared_ptr<NewWeatherDayForecastView> loadFromNib();

    void setWeather(const WeatherRef& day);
    const WeatherRef& weather() const noexcept { return weather_; }

    // "low-high" of a "low~high" text.
    static std::string temperatureRange(const std::optional<std::string>& temp);

    // Outlets, connected by the nib.
    std::shared_ptr<platform::ui::UILabel> weekLabel, weatherLabel, windLabel;
    std::shared_ptr<platform::ui::UIImageView> imgView1;

    std::string className() const override { return "NewWeatherDayForecastView"; }

private:
    WeatherRef weather_;
};

}  // namespace app::weather
