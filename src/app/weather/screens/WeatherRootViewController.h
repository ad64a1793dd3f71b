#pragma once
// WeatherRootViewController: the weather module's entry, opened by class name from the home
// grid. On top of the forecast screen it locates the device once and offers to add the located
// city ("We located you in <name>?"), unless the city is listed already or not in the city
// table; and without a network it says so once while the stored forecasts stay on screen.
//
// One reverse look-up at a time: fixes that arrive while one runs start none. A failed look-up
// lets the next fix try again; any answer stops the updates, so the offer comes at most once.
#include <memory>

#include "platform/ui/CLLocationManager.h"
#include "src/app/weather/screens/WeatherForecastViewController.h"

namespace app::weather {

inline constexpr double kRootLocationDistanceFilter = 100.0;

class WeatherRootViewController : public WeatherForecastViewController, public platform::ui::CLLocationManagerDelegate {
public:
    static std::shared_ptr<WeatherRootViewController> create();
    ~WeatherRootViewController() override;
    void viewDidLoad() override;

    // Keeps the city and offers it unless a user city has its code.
    void setSearchedCity(const WeatherCityRef& city);

    void locationManagerDidUpdateToLocation(platform::ui::CLLocationManager& manager,
                                            const platform::ui::CLLocationRef& newLocation,
                                            const platform::ui::CLLocationRef& oldLocation) override;
    void alertViewClickedButtonAtIndex(platform::ui::UIAlertView& alert, int buttonIndex) override;

    const std::shared_ptr<platform::ui::CLLocationManager>& locMgr() const noexcept { return locMgr_; }
    const WeatherCityRef& searchedCity() const noexcept { return searchedCity_; }
    bool searchLocation() const noexcept { return searchLocation_; }

    std::string className() const override { return "WeatherRootViewController"; }

private:
    void lookUpCity(const platform::ui::CLLocation& fix);

    std::shared_ptr<platform::ui::CLLocationManager> locMgr_;
    WeatherCityRef searchedCity_;
    bool searchLocation_ = false;
    std::weak_ptr<platform::ui::UIAlertView> offer_;
};

}  // namespace app::weather
