#pragma once
// Adding the city a picker chose, the same in the province and the city picker: a stored add
// shows "Aadded OK!" and pops back to the city manager, where the new tile arrives by the
// manager's notification; a city already listed shows "This city has been added!" and a failed
// insert "Added fail!", and the picker stays.
#include "src/app/weather/WeatherCity.h"

namespace platform::ui {
class UIViewController;
}

namespace app::weather {

// The texts keep their spelling: they are the localization keys.
inline constexpr const char* kAddedOkText = "Aadded OK!";
inline constexpr const char* kAlreadyAddedText = "This city has been added!";
inline constexpr const char* kAddFailedText = "Added fail!";

// Answers whether the city was added.
bool addPickedCity(platform::ui::UIViewController& picker, const WeatherCityRef& city);

// The table cells of both pickers: bold 16 name; the province picker's right detail.
inline constexpr double kPickerFontSize = 16;

}  // namespace app::weather
