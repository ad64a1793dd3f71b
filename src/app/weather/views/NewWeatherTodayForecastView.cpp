/*
 * Fills a nib-built today card. setCity keeps the city and hands its days to setWeathers, which
 * shows the first day. Every label write goes through setLabel, so outlets the nib left
 * unconnected are skipped and missing values become empty text.
 */
#include "src/app/weather/views/NewWeatherTodayForecastView.h"

#include "platform/foundation/Check.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/utils/FoundationAdditions.h"

namespace app::weather {

namespace {
void setLabel(const std::shared_ptr<platform::ui::UILabel>& label, const std::optional<std::string>& text) {
    if (label) label->setText(text.value_or(""));
}
}  // namespace

std::shared_ptr<NewWeatherTodayForecastView> NewWeatherTodayForecastView::loadFromNib() {
    auto card =
        std::dynamic_pointer_cast<NewWeatherTodayForecastView>(common::ext::loadViewFromNib(kTodayCardNib, nullptr));
    TVAPP_DCHECK(card);
    return card;
}

void NewWeatherTodayForecastView::setCity(const WeatherCityRef& city) {
    city_ = city;
    setLabel(cityLable, city ? city->name : std::nullopt);
    // A null city passes no days, which blanks every label but the name.
    setWeathers(city ? city->weathers : std::vector<WeatherRef>{});
}

void NewWeatherTodayForecastView::setWeathers(std::vector<WeatherRef> days) {
    weathers_ = std::move(days);
    // Only the first day is shown. The rest are kept for weathers().
    const WeatherRef first = weathers_.empty() ? nullptr : weathers_.front();
    setLabel(tempLabel, first ? first->temp : std::nullopt);
    setLabel(weatherLabel, first ? first->weather : std::nullopt);
    setLabel(windLabel, first ? first->wind : std::nullopt);
    std::optional<std::string> date;
    // A day without a date leaves the optional empty, so the date label goes blank.
    if (first && first->date) date = common::utils::format(*first->date, kTodayCardDatePattern);
    setLabel(dateLabel, date);
}

void NewWeatherTodayForecastView::setColor(platform::ui::UIColorRef color) {
    color_ = std::move(color);
    // Only the city label takes the colour, and the colour is kept even when that outlet is
    // missing.
    if (cityLable) cityLable->setTextColor(color_);
}

}  // namespace app::weather
