/*
 * Builds the older day cell in code and fills its labels and icon from one day.
 */
#include "src/app/weather/views/WeatherDayForecastView.h"

#include "src/app/weather/WeatherMgr.h"
#include "src/common/utils/FoundationAdditions.h"

namespace app::weather {

using namespace platform::ui;

std::shared_ptr<WeatherDayForecastView> WeatherDayForecastView::create(const CGRect& frame) {
    auto cell = make<WeatherDayForecastView>(frame);
    double y = 0;
    // Five 18-point labels are stacked 20 apart at y 0, 20, 40, 60 and 80. The 40x40 icon then
    // goes at y 100.
    for (auto* label :
         {&cell->weekLabel, &cell->weatherLabel, &cell->windLabel, &cell->tempLabel1, &cell->tempLabel2}) {
        *label = UILabel::create(CGRectMake(0, y, frame.size.width, 18));
        cell->addSubview(*label);
        y += 20;
    }
    cell->imgView1 = UIImageView::create(CGRectMake(0, y, 40, 40));
    cell->addSubview(cell->imgView1);
    return cell;
}

void WeatherDayForecastView::setWeather(const WeatherRef& day) {
    weekLabel->setText(day && day->date ? common::utils::weekName(*day->date) : "");
    imgView1->setImage(day ? WeatherMgr::imageForKey(day->img1) : nullptr);
    weatherLabel->setText(day ? day->weather.value_or("") : "");
    windLabel->setText(day ? day->wind.value_or("") : "");
    const std::string temp = day ? day->temp.value_or("") : "";
    const size_t tilde = temp.find('~');
    // substr with npos keeps the whole text, so "25" gives a low of "25" and an empty high, while
    // "18~25" gives "18" and "25".
    tempLabel1->setText(temp.substr(0, tilde));
    tempLabel2->setText(tilde == std::string::npos ? "" : temp.substr(tilde + 1));
}

}  // namespace app::weather
