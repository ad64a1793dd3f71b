/*
 * Builds a card of five stacked labels and fills them from a city and its days. setCity passes the
 * city's own days to setWeathers, which shows only the first day and clears every field when there
 * is none.
 */
#include "src/app/weather/views/WeatherTodayForecastView.h"

#include "src/common/utils/FoundationAdditions.h"
#include "src/common/utils/Functions.h"

namespace app::weather {

using namespace platform::ui;

std::shared_ptr<WeatherTodayForecastView> WeatherTodayForecastView::create(const CGRect& frame) {
    auto card = make<WeatherTodayForecastView>(frame);
    double y = 0;
    // The labels are 24 tall and 28 apart, inset 10: y is 0, 28, 56, 84 and 112 for city, date,
    // temperature, weather and wind, in that order.
    for (auto* label : {&card->cityLable, &card->dateLabel, &card->tempLabel, &card->weatherLabel, &card->windLabel}) {
        *label = UILabel::create(CGRectMake(10, y, frame.size.width - 20, 24));
        card->addSubview(*label);
        y += 28;
    }
    return card;
}

void WeatherTodayForecastView::setCity(const WeatherCityRef& city) {
    city_ = city;
    cityLable->setText(city ? city->name.value_or("") : "");
    setWeathers(city ? city->weathers : std::vector<WeatherRef>{});
}

void WeatherTodayForecastView::setWeathers(std::vector<WeatherRef> days) {
    weathers_ = std::move(days);
    // An empty list leaves first null, so the temperature, weather and wind labels all read "".
    const WeatherRef first = weathers_.empty() ? nullptr : weathers_.front();
    tempLabel->setText(first ? first->temp.value_or("") : "");
    weatherLabel->setText(first ? first->weather.value_or("") : "");
    windLabel->setText(first ? first->wind.value_or("") : "");
    std::string date;
    // The date reads the pattern's text, a space, then the calendar text; a day without a date
    // leaves the label empty.
    if (first && first->date)
        date = common::utils::format(*first->date, kOldCardDatePattern) + " " +
               common::utils::chineseCalendarDateString(first->date).value_or("");
    dateLabel->setText(date);
}

}  // namespace app::weather
