/*
 * Shows the cities that a province picker stored in the province's `cities`, one row each, and
 * hands a tapped city to addPickedCity. create stores the province after the controller is made,
 * and the row count reads it on each call, answering zero while none is set. viewDidLoad wires the
 * nib's table to this controller and reloads it.
 */
#include "src/app/weather/screens/ChooseCityViewController.h"

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"
#include "src/app/weather/screens/CityPicking.h"

namespace app::weather {

using namespace platform::ui;

std::shared_ptr<ChooseCityViewController> ChooseCityViewController::create(WeatherProvinceRef province) {
    auto c = UIViewController::make<ChooseCityViewController>();
    c->province_ = std::move(province);
    return c;
}

// The passed nib name is ignored; the screen always loads kCityPickerNib.
void ChooseCityViewController::initWithNibName(std::string) { XUIViewController::initWithNibName(kCityPickerNib); }

UIInterfaceOrientationMask ChooseCityViewController::supportedInterfaceOrientations() const {
    return UIInterfaceOrientationMaskPortrait;
}

void ChooseCityViewController::viewDidLoad() {
    XUIViewController::viewDidLoad();
    setTitle(NSLocalizedString("City"));
    // Without a connected table there is nothing to wire, so the data source, the delegate and the
    // reload are all skipped.
    if (!tableView) return;
    tableView->setDataSource(shared_from_this());
    tableView->setDelegate(shared_from_this());
    tableView->reloadData();
}

int ChooseCityViewController::numberOfRowsInSection(UITableView&, int) {
    return province_ ? int(province_->cities.size()) : 0;
}

std::shared_ptr<UITableViewCell> ChooseCityViewController::cellForRowAtIndexPath(UITableView& table,
                                                                                 const NSIndexPathRef& path) {
    auto cell = table.dequeueReusableCellWithIdentifier("CityCell");
    // A reused cell still holds the previous city's text until the setText below overwrites it; an
    // absent name shows as empty text.
    if (!cell) cell = UITableViewCell::create(UITableViewCellStyleDefault, "CityCell");
    cell->textLabel()->setFont(UIFont::boldSystemFontOfSize(kPickerFontSize));
    cell->textLabel()->setText(province_->cities[size_t(path->row())]->name.value_or(""));
    return cell;
}

void ChooseCityViewController::didSelectRowAtIndexPath(UITableView& table, const NSIndexPathRef& path) {
    table.deselectRowAtIndexPath(path, true);
    const size_t row = size_t(path->row());
    // The row is checked against the list's size, so a row beyond the current list adds nothing.
    if (province_ && row < province_->cities.size()) addCity(province_->cities[row]);
}

// The answer of addPickedCity is dropped; whatever follows a success or a failure is left to it.
void ChooseCityViewController::addCity(const WeatherCityRef& city) { (void)addPickedCity(*this, city); }

}  // namespace app::weather
