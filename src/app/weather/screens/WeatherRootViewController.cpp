/*
 * Drives the located-city offer. viewDidLoad starts location updates, and the first fix that
 * arrives while no look-up runs sends its coordinate to a reverse look-up. A found city name is
 * searched in the city table, and the first match is offered in an alert unless a user city shares
 * its code. searchLocation_ gates incoming fixes: the look-up's error path clears it, and its
 * answer path stops the updates. The alert is remembered weakly so that its buttons can be told
 * apart from alerts the base class shows.
 */
#include "src/app/weather/screens/WeatherRootViewController.h"

#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIAlertView.h"
#include "src/app/core/BMapLocation.h"
#include "src/app/weather/WeatherMgr.h"
#include "src/common/utils/NetChecker.h"

namespace app::weather {

using namespace platform::ui;

std::shared_ptr<WeatherRootViewController> WeatherRootViewController::create() {
    return UIViewController::make<WeatherRootViewController>();
}

WeatherRootViewController::~WeatherRootViewController() {
    // Stops updates only when viewDidLoad created a manager.
    if (locMgr_) locMgr_->stopUpdatingLocation();
}

void WeatherRootViewController::viewDidLoad() {
    WeatherForecastViewController::viewDidLoad();
    locMgr_ = CLLocationManager::create();
    // The delegate is set before startUpdatingLocation, so the first fix reaches
    // locationManagerDidUpdateToLocation.
    locMgr_->setDelegate(shared_from_this());
    locMgr_->setDistanceFilter(kRootLocationDistanceFilter);
    locMgr_->setDesiredAccuracy(kCLLocationAccuracyBest);
    locMgr_->startUpdatingLocation();
    // Checked once per load, and the location updates above start either way.
    if (!common::utils::NetChecker::isAvailable())
        showMessageAndFadeOut(NSLocalizedString("There is no available network connection!"));
}

void WeatherRootViewController::locationManagerDidUpdateToLocation(CLLocationManager&, const CLLocationRef& newLocation,
                                                                   const CLLocationRef&) {
    // Null fixes are ignored. The flag stays set until a look-up fails, so later fixes start no
    // second request.
    if (!newLocation || searchLocation_) return;
    searchLocation_ = true;
    lookUpCity(*newLocation);
}

void WeatherRootViewController::lookUpCity(const CLLocation& fix) {
    // Both callbacks capture a weak pointer, so a look-up answering after the controller is gone
    // does nothing.
    std::weak_ptr<WeatherRootViewController> weak = selfAs<WeatherRootViewController>();
    auto request = app::core::BMapLocation::searchCoord(
        fix.coordinate(),
        [weak](const app::core::BMapLocationRef& place) {
            auto self = weak.lock();
            if (!self) return;
            if (place && place->city) {
                const auto found = WeatherCity::search(*place->city);
                // Only the first match is offered. No place, no city name or no match offers
                // nothing, yet updates still stop below.
                if (!found.empty()) self->setSearchedCity(found.front());
            }
            // Stopping on any answer ends further fixes, and searchLocation_ stays true, so no
            // second look-up starts.
            if (self->locMgr_) self->locMgr_->stopUpdatingLocation();
        },
        [weak](const platform::ErrorRef& error) {
            platform::logf("[WeatherRootViewController] searchCoord error:%@",
                           error ? error->localizedDescription() : "");
            // Clearing the flag lets the next fix start a new look-up, since updates are still
            // running.
            if (auto self = weak.lock()) self->searchLocation_ = false;
        });
    setRequest(request, "searchCoord");
}

void WeatherRootViewController::setSearchedCity(const WeatherCityRef& city) {
    searchedCity_ = city;
    if (!city) return;
    // When a listed city has the same code, no alert is shown, but searchedCity_ has already been
    // kept.
    for (const WeatherCityRef& listed : WeatherMgr::defaultMgr()->userCities())
        if (listed->sameCode(*city)) return;
    const std::string message = NSLocalizedString("We located you in") + " " + city->name.value_or("") + "?";
    auto alert =
        UIAlertView::create("", message, shared_from_this(), NSLocalizedString("Cancel"), {NSLocalizedString("OK")});
    // Held weakly and used only to recognise this alert in alertViewClickedButtonAtIndex.
    offer_ = alert;
    alert->show();
}

void WeatherRootViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, int buttonIndex) {
    // Alerts other than the offer go to the base class handler unchanged.
    if (&alert != offer_.lock().get()) {
        WeatherForecastViewController::alertViewClickedButtonAtIndex(alert, buttonIndex);
        return;
    }
    // Index 1 is OK, with Cancel at 0. The result of addCity is discarded.
    if (buttonIndex == 1 && searchedCity_) (void)WeatherMgr::defaultMgr()->addCity(searchedCity_);
}

}  // namespace app::weather
