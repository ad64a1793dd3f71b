#pragma once
// WeatherDayForecastView: an older day cell that no screen shows yet (it stays, as the weather
// module defines it): the week-day name alone, the
// icon, weather and wind, and the low and high temperatures in two labels (the high one empty
// when the text holds no "~").
#include <memory>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIView.h"
#include "src/app/weather/Weather.h"

namespace app::weather {

class WeatherDayForecastView : public platform::ui::UIView {
public:
    static std::shared_ptr<WeatherDayForecastView> create(const platform::ui::CGRect& frame);
    void setWeather(const WeatherRef& day);

    std::shared_ptr<platform::ui::UILabel> weekLabel, weatherLabel, windLabel, tempLabel1, tempLabel2;
    std::shared_ptr<platform::ui::UIImageView> imgView1;
    std::string className() const override { return "WeatherDayForecastView"; }
};

}  // namespace app::weather
