#include "src/app/weather/Weather.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "src/app/core/ReplyFields.h"

namespace app::weather {

namespace {

// Reply dates carry their own zone; the locale is fixed so that the device's calendar and
// digits cannot change how they read.
constexpr const char* kWeatherDateLocale = "en_US_POSIX@calendar=gregorian";

}  // namespace

WeatherRef Weather::initWithDictionary(const platform::Value& dict) {
    using app::core::replyText;
    WeatherRef day = create();
    day->temp = replyText(dict["temp"]);
    day->weather = replyText(dict["weather"]);
    day->wind = replyText(dict["wind"]);
    day->img = replyText(dict["img"]);
    day->img1 = replyText(dict["img1"]);
    day->img2 = replyText(dict["img2"]);
    if (const platform::Value date = dict["date"]; date.isString()) day->date = parseDate(date.str());
    return day;
}

std::optional<double> Weather::parseDate(std::string_view text) {
    // Made per call: a formatter is not shared across threads, and replies hold a few days.
    return platform::DateFormatter(kWeatherDatePattern, kWeatherDateLocale).parse(text);
}

std::string Weather::description() const {
    auto text = [](const Text& t) { return t ? platform::Value(*t) : platform::Value(); };
    return platform::fmt("<Weather: %@ %@ %@ %@>", date ? platform::Value::date(*date) : platform::Value(), text(temp),
                         text(weather), text(img1));
}

}  // namespace app::weather
