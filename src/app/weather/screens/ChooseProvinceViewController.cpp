/*
 * Lets the user pick a province, or search provinces and cities at once. viewDidLoad caches the
 * province list and the city table once. The plain table lists provinces. The search display
 * controller's results table, told apart by isSearchTable, shows a province section and a city
 * section, and numberOfRowsInSection recomputes their contents from the search bar's text. A
 * province row opens ChooseCityViewController with that province's cities filled in, and a city
 * row goes to addPickedCity.
 */
#include "src/app/weather/screens/ChooseProvinceViewController.h"

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITableViewCell.h"
#include "src/app/weather/WeatherTables.h"
#include "src/app/weather/screens/ChooseCityViewController.h"
#include "src/app/weather/screens/CityPicking.h"

namespace app::weather {

using namespace platform::ui;

namespace {
// Section numbers of the search results table; the plain table has only the province section.
constexpr int kProvinceSection = 0;
constexpr int kCitySection = 1;
constexpr const char* kProvinceCellId = "ProvinceCell";
}  // namespace

std::shared_ptr<ChooseProvinceViewController> ChooseProvinceViewController::create() {
    return UIViewController::make<ChooseProvinceViewController>();
}

void ChooseProvinceViewController::initWithNibName(std::string) {
    XUIViewController::initWithNibName(kProvincePickerNib);
}

UIInterfaceOrientationMask ChooseProvinceViewController::supportedInterfaceOrientations() const {
    return UIInterfaceOrientationMaskPortrait;
}

void ChooseProvinceViewController::viewDidLoad() {
    XUIViewController::viewDidLoad();
    setTitle(NSLocalizedString("Province"));
    provinces_ = WeatherProvince::provinces();
    WeatherProvince::sortByEn(provinces_);
    cityDict_ = WeatherCity::cityDict();
    auto self = shared_from_this();
    if (tableView) {
        tableView->setDataSource(self);
        tableView->setDelegate(self);
        tableView->reloadData();
    }
    if (searchDisplayController) {
        searchDisplayController->setSearchResultsDataSource(self);
        searchDisplayController->setSearchResultsDelegate(self);
    }
}

// Tables are told apart by identity: only the results table of the search display controller
// counts as the search table, and without a search display controller no table does.
bool ChooseProvinceViewController::isSearchTable(const UITableView& table) const {
    return searchDisplayController && &table == searchDisplayController->searchResultsTableView().get();
}

std::vector<WeatherProvinceRef> ChooseProvinceViewController::searchFromProvince(std::string_view text) const {
    const std::string q = searchFold(text);
    std::vector<WeatherProvinceRef> found;
    if (q.empty()) return found;
    for (const auto& province : provinces_)
        if (searchContains(province->name, q) || searchContains(province->en, q)) found.push_back(province);
    return found;
}

std::vector<WeatherCityRef> ChooseProvinceViewController::searchFromCity(std::string_view text) const {
    const std::string q = searchFold(text);
    std::vector<WeatherCityRef> found;
    if (q.empty()) return found;
    // A key that holds the query brings in every city listed under that key. So a query that
    // matches one province key yields all of that key's cities, plus any other city whose name or
    // `en` holds the query.
    for (const auto& [key, cities] : cityDict_) {
        const bool keyMatches = searchContains(key, q);
        for (const auto& city : cities)
            if (keyMatches || searchContains(city->name, q) || searchContains(city->en, q)) found.push_back(city);
    }
    return found;
}

int ChooseProvinceViewController::numberOfSectionsInTableView(UITableView& table) {
    // Only the search results table has two sections; the plain table shows provinces in one.
    return isSearchTable(table) ? 2 : 1;
}

int ChooseProvinceViewController::numberOfRowsInSection(UITableView& table, int section) {
    if (!isSearchTable(table)) return int(provinces_.size());
    // The results follow the bar's text at every count.
    const std::string text = searchBar ? searchBar->text() : std::string();
    // Both filters are rebuilt on every call, for either section, so cellForRowAtIndexPath and
    // didSelectRowAtIndexPath read the lists of the most recent count.
    filterCities_ = searchFromCity(text);
    filterProvinces_ = searchFromProvince(text);
    return int(section == kProvinceSection ? filterProvinces_.size() : filterCities_.size());
}

std::string ChooseProvinceViewController::titleForHeaderInSection(UITableView& table, int section) {
    // The plain table's single section is always headed "Province".
    if (!isSearchTable(table)) return NSLocalizedString("Province");
    // A search section with no results shows no header, so two headers never stand alone
    // one over the other.
    if (numberOfRowsInSection(table, section) == 0) return std::string();
    return NSLocalizedString(section == kCitySection ? "City" : "Province");
}

std::shared_ptr<UITableViewCell> ChooseProvinceViewController::cellForRowAtIndexPath(UITableView& table,
                                                                                     const NSIndexPathRef& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kProvinceCellId);
    // Value1 style gives a detail label on the right, which holds the province's short name.
    if (!cell) cell = UITableViewCell::create(UITableViewCellStyleValue1, kProvinceCellId);
    cell->textLabel()->setFont(UIFont::boldSystemFontOfSize(kPickerFontSize));
    const size_t row = size_t(path->row());
    const bool cityRow = isSearchTable(table) && path->section() == kCitySection;
    if (cityRow) {
        const auto& city = filterCities_[row];
        cell->textLabel()->setText(city->name.value_or(""));
        // The detail is cleared because a reused cell may still hold a province's short name.
        cell->detailTextLabel()->setText("");
    } else {
        // Province rows read the filtered list in the search table and the full list otherwise,
        // matching the counts each table was given.
        const auto& list = isSearchTable(table) ? filterProvinces_ : provinces_;
        cell->textLabel()->setText(list[row]->name.value_or(""));
        cell->detailTextLabel()->setText(list[row]->shortName.value_or(""));
    }
    return cell;
}

void ChooseProvinceViewController::didSelectRowAtIndexPath(UITableView& table, const NSIndexPathRef& path) {
    table.deselectRowAtIndexPath(path, true);
    const size_t row = size_t(path->row());
    if (isSearchTable(table) && path->section() == kCitySection) {
        // The bounds check means a row beyond the current city filter adds nothing.
        if (row < filterCities_.size()) addCity(filterCities_[row]);
        return;
    }
    const auto& list = isSearchTable(table) ? filterProvinces_ : provinces_;
    if (row < list.size()) viewProvince(list[row]);
}

void ChooseProvinceViewController::addCity(const WeatherCityRef& city) { (void)addPickedCity(*this, city); }

void ChooseProvinceViewController::viewProvince(const WeatherProvinceRef& province) {
    // Cities are refilled on every visit from the cached table. When several entries share the
    // key, the last entry's list is kept, and a province without a key ends with no cities.
    province->cities.clear();
    for (const auto& [key, cities] : cityDict_)
        if (province->key && key == *province->key) province->cities = cities;
    auto next = ChooseCityViewController::create(province);
    // Without a navigation controller, the city screen is built but never shown.
    if (auto nav = navigationController()) nav->pushViewController(next, true);
}

}  // namespace app::weather
