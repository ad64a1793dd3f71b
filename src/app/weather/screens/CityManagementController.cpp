/*
 * Shows the user's cities as a grid of square tiles, three to a row, followed by a "+" button that
 * opens the province picker, plus an Edit/Done bar button that switches every tile into edit mode.
 * viewDidLoad builds a tile for each city in WeatherMgr's list, showing the city's first stored
 * day, then lays the tiles out and starts listening to the manager's notifications. From then on
 * the tiles follow the manager: a forecast updates the matching tile, an added city gets a new
 * tile, and a removed city loses its tile with an animated relayout.
 */
#include "src/app/weather/screens/CityManagementController.h"

#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "src/app/core/AppConf.h"
#include "src/app/weather/WeatherMgr.h"
#include "src/app/weather/screens/ChooseProvinceViewController.h"
#include "src/common/ext/UIFunctions.h"

namespace app::weather {

using namespace platform::ui;

namespace {
// A notification without userInfo, or without a city, gives null, which tileOfCity turns into "no
// tile".
WeatherCityRef managerNoteCity(const platform::Notification& note) {
    return note.userInfo ? note.userInfo->get("city").as<WeatherCity>() : nullptr;
}
}  // namespace

std::shared_ptr<CityManagementController> CityManagementController::create() {
    return UIViewController::make<CityManagementController>();
}

UIColorRef CityManagementController::moduleColor() const {
    // Without a module configuration, the tiles and the add button use black.
    return config() ? config()->color() : UIColor::blackColor();
}

void CityManagementController::viewDidLoad() {
    AppBaseViewController::viewDidLoad();
    setTitle(NSLocalizedString("City Management"));
    addBackButton();
    auto edit = common::ext::createBarButtonItem(
        NSLocalizedString("Edit"),
        TargetAction(selfAs<CityManagementController>(), &CityManagementController::tapEditBtn));
    // The bar button's custom view is kept so that its tag can carry the edit state: 1 while
    // editing, 0 otherwise.
    editBarButton_ = edit->customView();
    navigationItem()->setRightBarButtonItem(edit);
    for (const WeatherCityRef& city : WeatherMgr::defaultMgr()->userCities()) {
        auto tile = makeTile(city);
        // A city with no stored days gets a tile without weather until a forecast arrives.
        if (!city->weathers.empty()) tile->setWeather(city->weathers.front());
    }
    makeAddButton();
    relayoutCityViews();
    addListeners();
}

// Three tiles share the view's width less 24 points of margins and gaps; for example, a 320-point
// view gives (320 − 24) / 3 ≈ 98.7 points a side.
double CityManagementController::sizeOfPreView() { return (view()->bounds().size.width - 24) / 3; }

std::shared_ptr<CityPreView> CityManagementController::makeTile(const WeatherCityRef& city) {
    const double side = sizeOfPreView();
    auto tile = CityPreView::create(CGRectMake(0, 0, side, side));
    tile->setBackgroundColor(nullptr);
    tile->setTextColor(moduleColor());
    tile->nameLabel->setText(city->name.value_or(""));
    tile->setCity(city);
    // The controller is set as the tile's delegate through a dynamic cast, so the tile reports
    // back to this screen.
    tile->setDelegate(std::dynamic_pointer_cast<CityPreViewDelegate>(shared_from_this()));
    view()->addSubview(tile);
    // The order of citys_ is both the layout order and the order that tileOfCity searches.
    citys_.push_back(tile);
    return tile;
}

void CityManagementController::makeAddButton() {
    addView_ = UIButton::buttonWithType(UIButtonTypeCustom);
    addView_->setBackgroundColor(moduleColor());
    addView_->layer()->setBorderColor(UIColor::colorWithWhite(0.8, 1));
    addView_->layer()->setBorderWidth(1);
    addView_->setTitle(std::string("+"), UIControlStateNormal);
    addView_->titleLabel()->setFont(UIFont::boldSystemFontOfSize(28));
    addView_->addTarget(TargetAction(selfAs<CityManagementController>(), &CityManagementController::addCity),
                        UIControlEventTouchUpInside);
    view()->addSubview(addView_);
}

void CityManagementController::addListeners() {
    // A second call keeps the existing tokens, so each notification reaches this screen once.
    if (!observers_.empty()) return;
    // The tokens die with this screen, so the raw pointer never outlives it.
    observers_ = observeWeatherChanges([this](const platform::Notification& n) { weatherUpdated(n); },
                                       [this](const platform::Notification& n) { cityAdded(n); },
                                       [this](const platform::Notification& n) { cityRemoved(n); });
}

void CityManagementController::relayoutCityViews() {
    const double side = sizeOfPreView();
    size_t k = 0;
    auto place = [&](const std::shared_ptr<UIView>& item, double inset) {
        const size_t column = k % 3, row = k / 3;  // whole rows of three
        // With a 15-point left margin and 3-point gaps, the third column ends at 15 + 3·side + 6,
        // which is the width less 3. For example, with side 98.7, slot 4 is column 1, row 1, at
        // (116.7, 111.7).
        const double x = 15 + double(column) * (side + 3), y = 10 + double(row) * (side + 3);
        item->setFrame(CGRectMake(x, y + inset, side - inset, side - inset));
        ++k;
    };
    for (const auto& tile : citys_) place(tile, 0);
    // The add button takes the slot after the last tile, inset by 10 points: it starts 10 lower
    // and is 10 smaller each way, keeping the slot's left edge.
    if (addView_) place(addView_, 10);
}

// Each tap pushes a fresh province picker; without a navigation controller the tap does nothing.
void CityManagementController::addCity(platform::Object*) {
    if (auto nav = navigationController()) nav->pushViewController(ChooseProvinceViewController::create(), true);
}

void CityManagementController::enableEdit(bool flag) {
    for (const auto& tile : citys_) tile->setAllowEdit(flag);
    if (editBarButton_) {
        editBarButton_->setTag(flag ? 1 : 0);
        if (auto button = std::dynamic_pointer_cast<UIButton>(editBarButton_))
            button->setTitle(NSLocalizedString(flag ? "Done" : "Edit"), UIControlStateNormal);
    }
    // The add button is hidden while editing, so no city can be added in edit mode.
    if (addView_) addView_->setHidden(flag);
}

void CityManagementController::tapEditBtn(platform::Object*) {
    // A missing bar button reads as not editing, so each tap then turns editing on.
    enableEdit(!(editBarButton_ && editBarButton_->tag() == 1));
}

// A long tap on a tile toggles edit mode just as the bar button does.
void CityManagementController::didLongTapCity(CityPreView&) { tapEditBtn(nullptr); }

void CityManagementController::didRemoveCity(CityPreView& tile) {
    // Only the manager is told. The tile stays until the removal notification reaches cityRemoved,
    // and it stays for good if the manager finds no such city.
    if (tile.city()) WeatherMgr::defaultMgr()->removeCity(tile.city());
}

long CityManagementController::tileOfCity(const WeatherCityRef& city) const {
    // Tiles match by city code, not by object, so a city instance from the manager finds a tile
    // made from another instance; a null city matches none.
    for (size_t i = 0; i < citys_.size(); ++i)
        if (city && citys_[i]->city() && citys_[i]->city()->sameCode(*city)) return long(i);
    return -1;
}

void CityManagementController::weatherUpdated(const platform::Notification& note) {
    const long at = tileOfCity(managerNoteCity(note));
    if (at < 0) return;
    // userInfo is present here, because a null one would have given no city and so no tile.
    const platform::ArrayRef days = note.userInfo->get("weathers").array();
    // The tile shows the reply's first day; an empty or missing "weathers" array clears the tile's
    // weather.
    citys_[size_t(at)]->setWeather(days && days->count() > 0 ? days->get(size_t(0)).as<Weather>() : nullptr);
}

void CityManagementController::cityAdded(const platform::Notification& note) {
    const WeatherCityRef city = managerNoteCity(note);
    // Duplicates are ignored, and no tile is made before the view loads, because viewDidLoad
    // builds the whole list from the manager.
    if (!city || tileOfCity(city) >= 0 || !isViewLoaded()) return;
    makeTile(city);
    relayoutCityViews();
}

void CityManagementController::cityRemoved(const platform::Notification& note) {
    const WeatherCityRef city = managerNoteCity(note);
    const long at = tileOfCity(city);
    if (at < 0) return;
    platform::logf("[CityManagementController] cityRemoved:%@", city->description());
    // The tile leaves the view and the list before the relayout, so the remaining tiles and the
    // add button close the gap. The relayout between begin and commit animates them into place.
    citys_[size_t(at)]->removeFromSuperview();
    citys_.erase(citys_.begin() + at);
    UIView::beginAnimations();
    UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
    relayoutCityViews();
    UIView::commitAnimations();
}

}  // namespace app::weather
