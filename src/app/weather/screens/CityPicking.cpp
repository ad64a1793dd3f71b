/*
 * Adds the city a picker chose through the shared WeatherMgr and shows a fading message with the
 * result. Only a stored add navigates: it returns to the city manager in the same navigation
 * stack. Both failure messages leave the picker on screen.
 */
#include "src/app/weather/screens/CityPicking.h"

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UINavigationController.h"
#include "src/app/weather/WeatherMgr.h"
#include "src/app/weather/screens/CityManagementController.h"
#include "src/common/ext/BIndicator.h"

namespace app::weather {

namespace {
// Scans the picker's navigation stack from the bottom and pops to the first
// CityManagementController it finds, or to the root if there is none. A picker with no navigation
// controller stays where it is.
void popToCityManager(platform::ui::UIViewController& picker) {
    auto nav = picker.navigationController();
    if (!nav) return;
    for (const auto& screen : nav->viewControllers())
        if (std::dynamic_pointer_cast<CityManagementController>(screen)) {
            nav->popToViewController(screen, true);
            return;
        }
    nav->popToRootViewControllerAnimated(true);
}
}  // namespace

bool addPickedCity(platform::ui::UIViewController& picker, const WeatherCityRef& city) {
    const WeatherMgrRef mgr = WeatherMgr::defaultMgr();
    if (mgr->addCity(city)) {
        common::ext::BIndicator::showMessageAndFadeOut(platform::ui::NSLocalizedString(kAddedOkText));
        popToCityManager(picker);
        return true;
    }
    // lastAddCityError separates a failed insert from a city that is already listed.
    common::ext::BIndicator::showMessageAndFadeOut(
        platform::ui::NSLocalizedString(mgr->lastAddCityError() ? kAddFailedText : kAlreadyAddedText));
    return false;
}

}  // namespace app::weather
