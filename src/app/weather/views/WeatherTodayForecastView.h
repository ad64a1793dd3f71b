#pragma once
// WeatherTodayForecastView: an older today card that no screen shows yet (it stays, as the
// weather module defines it). Like the current card,
// except the date reads "MM/dd ccc" followed by its Chinese-calendar text.
#include <memory>
#include <vector>

#include "platform/ui/UILabel.h"
#include "platform/ui/UIView.h"
#include "src/app/weather/WeatherCity.h"

namespace app::weather {

inline constexpr const char* kOldCardDatePattern = "MM/dd ccc";

class WeatherTodayForecastView : public platform::ui::UIView {
public:
    static std::shared_ptr<WeatherTodayForecastView> create(const platform::ui::CGRect& frame);
    void setCity(const WeatherCityRef& city);
    void setWeathers(std::vector<WeatherRef> days);

    std::shared_ptr<platform::ui::UILabel> cityLable, tempLabel, weatherLabel, windLabel, dateLabel;
    std::string className() const override { return "WeatherTodayForecastView"; }

private:
    WeatherCityRef city_;
    std::vector<WeatherRef> weathers_;
};

}  // namespace app::weather
