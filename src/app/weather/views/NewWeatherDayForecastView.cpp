/*
 * Fills a nib-built day cell. loadFromNib casts the nib's view to this class, and setWeather
 * writes the date, icon, weather text and temperature range into whichever outlets the nib
 * connected.
 */
#include "src/app/weather/views/NewWeatherDayForecastView.h"

#include "platform/foundation/Check.h"
#include "src/app/weather/WeatherMgr.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/utils/FoundationAdditions.h"

namespace app::weather {

std::shared_ptr<NewWeatherDayForecastView> NewWeatherDayForecastView::loadFromNib() {
    auto cell =
        std::dynamic_pointer_cast<NewWeatherDayForecastView>(common::ext::loadViewFromNib(kDayCellNib, nullptr));
    // The cast yields null when the nib's view is of another class. The check flags that, and the
    // null is still returned.
    TVAPP_DCHECK(cell);
    return cell;
}

std::string NewWeatherDayForecastView::temperatureRange(const std::optional<std::string>& temp) {
    const std::string text = temp.value_or("");
    const size_t tilde = text.find('~');
    // Without a tilde the dash is only appended, so "12" gives "12-" while "3~10" gives "3-10".
    if (tilde == std::string::npos) return text + "-";
    return text.substr(0, tilde) + "-" + text.substr(tilde + 1);
}

void NewWeatherDayForecastView::setWeather(const WeatherRef& day) {
    weather_ = day;
    std::string week;
    if (day && day->date)
        week = common::utils::format(*day->date, kDayCellDatePattern) + " " + common::utils::weekName(*day->date);
    if (weekLabel) weekLabel->setText(week);
    if (imgView1) imgView1->setImage(day ? WeatherMgr::imageForKey(day->img1) : nullptr);
    if (weatherLabel) weatherLabel->setText(day ? day->weather.value_or("") : "");
    // windLabel receives the temperature range, and the day's wind is not shown.
    if (windLabel) windLabel->setText(day ? temperatureRange(day->temp) : "");
}

}  // namespace app::weather
