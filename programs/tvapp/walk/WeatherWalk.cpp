/*
 * Builds the weather module's walk as an ordered list of steps, each made of a state name, an
 * action and a check that tells when that state is reached. Each action assumes the screen that
 * the step before it reached, so the order of the pushes is part of the logic. Helpers in the
 * anonymous namespace find screens in two ways: the forecast is found anywhere in the navigation
 * stacks, while the city manager and the pickers must be the screen in front. The offline list
 * holds one step, checked after a restart with no network.
 */
#include "programs/tvapp/walk/WeatherWalk.h"

#include <memory>
#include <string>

#include "platform/ui/Automation.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UINavigationController.h"
#include "programs/tvapp/walk/WalkScreens.h"
#include "src/app/weather/screens/ChooseCityViewController.h"
#include "src/app/weather/screens/ChooseProvinceViewController.h"
#include "src/app/weather/screens/CityManagementController.h"
#include "src/app/weather/screens/WeatherRootViewController.h"
#include "src/common/ext/BIndicator.h"

namespace tvapp::entry {

namespace {

using namespace app::weather;
using platform::ui::Automation;

// The forecast screen of the module opened from the grid, wherever it is in the stack.
std::shared_ptr<WeatherRootViewController> weatherWalkForecast() {
    // The search goes through every presented stack, so the cards can be checked while the city
    // manager or a picker sits on top of the forecast.
    return walkInNavigation<WeatherRootViewController>();
}

// Only taps the tile and does not go back to the grid first, unlike walkOpenTile, so the grid must
// already be in front, as it is at the start of the walk or after a restart.
void weatherWalkOpenTile() { walkTapTile("天气"); }

// Checks wait on this so that no tap lands while a message box still covers the rows.
bool weatherWalkNoOverlay() { return !common::ext::BIndicator::currentOverlay(); }

// One action serves two steps: from the province picker, row 0 opens the city picker; from the
// city picker, row 0 adds the city and returns to the manager. If neither picker is in front,
// nothing is tapped.
void weatherWalkTapFirstRow() {
    if (auto picker = walkVisible<ChooseProvinceViewController>()) (void)Automation::tapRow(picker->tableView, 0);
    else if (auto cities = walkVisible<ChooseCityViewController>()) (void)Automation::tapRow(cities->tableView, 0);
}

// Null while a picker or the forecast is in front, because walkVisible looks only at the front
// screen.
std::shared_ptr<CityManagementController> weatherWalkManager() { return walkVisible<CityManagementController>(); }

}  // namespace

// Reordering these pushes breaks the chain, because each action looks for the screen reached by
// the step before it.
std::vector<RunWalk::Step> weatherWalkSteps() {
    std::vector<RunWalk::Step> steps;
    steps.push_back({"weather-forecast-empty",
                     weatherWalkOpenTile,
                     [] {
                         // The walk must start with no cities: no cards are shown and the title is
                         // the localised "Weather Forecast".
                         auto root = weatherWalkForecast();
                         return root && root->cityViews().empty() &&
                                root->title() == platform::ui::NSLocalizedString("Weather Forecast");
                     },
                     {}});
    // Tapping the localised "City" text opens the city manager.
    steps.push_back({"weather-city-manager",
                     [] { (void)Automation::tapText(platform::ui::NSLocalizedString("City")); },
                     [] { return weatherWalkManager() != nullptr; },
                     {}});
    steps.push_back({"weather-province-picker",
                     [] {
                         // addView is the manager's "+", which opens the province picker.
                         if (auto manager = weatherWalkManager()) (void)Automation::tapView(manager->addView());
                     },
                     [] { return walkVisible<ChooseProvinceViewController>() != nullptr; },
                     {}});
    steps.push_back({"weather-city-picker",
                     weatherWalkTapFirstRow,
                     [] { return walkVisible<ChooseCityViewController>() != nullptr; },
                     {}});
    // Exactly one city is expected, because the first step checked that none were stored. The
    // added-message text is looked for in the screen dump.
    steps.push_back({"weather-city-added",
                     weatherWalkTapFirstRow,
                     [] {
                         auto manager = weatherWalkManager();
                         return manager && manager->citys().size() == 1 &&
                                Automation::dumpScreen().find(platform::ui::NSLocalizedString("Aadded OK!")) !=
                                    std::string::npos;
                     },
                     {}});
    steps.push_back({"weather-province-search",
                     [] {
                         // addCity(nullptr) reopens the province picker from the manager. Calling
                         // picker->view() loads the picker's view before its search bar's field is
                         // typed into.
                         if (auto manager = weatherWalkManager()) manager->addCity(nullptr);
                         if (auto picker = walkVisible<ChooseProvinceViewController>()) {
                             picker->view();
                             (void)Automation::typeText(picker->searchBar->searchField(), "Changsha");
                         }
                     },
                     [] {
                         // The search results are read from section 1, which is the section the
                         // next step taps.
                         auto picker = walkVisible<ChooseProvinceViewController>();
                         // The "Aadded OK!" box fades first: it lies over the rows.
                         return picker && weatherWalkNoOverlay() && picker->searchDisplayController->isActive() &&
                                picker->searchDisplayController->searchResultsTableView()->numberOfRowsInSection(1) > 0;
                     },
                     {}});
    steps.push_back({"weather-second-city",
                     [] {
                         // Taps row 0 of section 1, the same section the previous check found
                         // non-empty.
                         if (auto picker = walkVisible<ChooseProvinceViewController>())
                             (void)Automation::tapRow(picker->searchDisplayController->searchResultsTableView(), 0, 1);
                     },
                     [] {
                         // Two cities are expected: the one picked from the lists and the one
                         // found by the search.
                         auto manager = weatherWalkManager();
                         return manager && manager->citys().size() == 2 && weatherWalkNoOverlay();
                     },
                     {}});
    steps.push_back({"weather-cards-filled",
                     [] {
                         // goBack closes the manager, and the check then requires that the manager
                         // is no longer in front.
                         if (auto manager = weatherWalkManager()) manager->goBack(nullptr);
                     },
                     [] {
                         // The step is reached only when both cards have a temperature and the
                         // first day's weather label has text, meaning the replies have filled
                         // them.
                         auto root = weatherWalkForecast();
                         if (!root || weatherWalkManager() || root->cityViews().size() != 2) return false;
                         for (const auto& card : root->cityViews())
                             if (card->tempLabel->text().empty()) return false;
                         return root->dayViews().front()->weatherLabel->text() != "";
                     },
                     {}});
    steps.push_back({"weather-index-tab",
                     [] { (void)Automation::tapText("天气指数"); },
                     [] {
                         auto root = weatherWalkForecast();
                         // The check takes an x origin of 0 for the index view as the sign that
                         // the index tab is showing.
                         return root && root->indexView()->frame().origin.x == 0;
                     },
                     {}});
    steps.push_back({"weather-edit-mode",
                     [] {
                         (void)Automation::tapText("天气预报");
                         // In one action: tap the "天气预报" text, open the manager from the forecast
                         // with addCity, then switch the manager to edit mode.
                         if (auto root = weatherWalkForecast()) root->addCity(nullptr);
                         if (auto manager = weatherWalkManager()) manager->tapEditBtn(nullptr);
                     },
                     [] {
                         auto manager = weatherWalkManager();
                         // Edit mode shows as a hidden add view and a shake animation, stored
                         // under kShakeAnimationKey, on the first city's layer.
                         return manager && manager->addView()->isHidden() && !manager->citys().empty() &&
                                manager->citys().front()->layer()->animationForKey(kShakeAnimationKey);
                     },
                     {}});
    steps.push_back({"weather-city-removed",
                     [] {
                         // In edit mode, the button on the first city's view removes that city.
                         if (auto manager = weatherWalkManager())
                             (void)Automation::tapView(manager->citys().front()->btn);
                     },
                     [] {
                         auto manager = weatherWalkManager();
                         auto root = weatherWalkForecast();
                         // Both counts must drop to one: the manager's city list and the
                         // forecast's cards, the latter found in the stack under the manager.
                         return manager && manager->citys().size() == 1 && root && root->cityViews().size() == 1;
                     },
                     {}});
    return steps;
}

// Run after a restart without a network: the tile is tapped from the grid.
std::vector<RunWalk::Step> weatherOfflineWalkSteps() {
    std::vector<RunWalk::Step> steps;
    steps.push_back({"weather-offline",
                     weatherWalkOpenTile,
                     [] {
                         auto root = weatherWalkForecast();
                         // One card with a stored temperature is expected, the city left after the
                         // removal step, together with the localised no-network message in the
                         // dump.
                         return root && root->cityViews().size() == 1 &&
                                !root->cityViews().front()->tempLabel->text().empty() &&
                                Automation::dumpScreen().find(platform::ui::NSLocalizedString(
                                    "There is no available network connection!")) != std::string::npos;
                     },
                     {}});
    return steps;
}

}  // namespace tvapp::entry
