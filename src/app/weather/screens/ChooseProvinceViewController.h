#pragma once
// ChooseProvinceViewController: the province list (sorted by `en`) with a search bar. While the
// bar holds text, the search display controller's own table lists two sections, provinces and
// cities, recomputed from the bar's text whenever the table asks for a row count. A province
// opens its city list; a city is added (addPickedCity).
//
// The view, `tableView`, `searchBar` and `searchDisplayController` come from the nib
// "ChooseProvinceViewController". Portrait only. Main thread only.
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ui/UISearchDisplayController.h"
#include "platform/ui/UITableView.h"
#include "src/app/weather/WeatherProvince.h"
#include "src/common/ext/XUIViewController.h"

namespace app::weather {

inline constexpr const char* kProvincePickerNib = "ChooseProvinceViewController";

class ChooseProvinceViewController : public common::ext::XUIViewController,
                                     public platform::ui::UITableViewDataSource,
                                     public platform::ui::UITableViewDelegate {
public:
    static std::shared_ptr<ChooseProvinceViewController> create();
    void initWithNibName(std::string nibName) override;
    void viewDidLoad() override;
    platform::ui::UIInterfaceOrientationMask supportedInterfaceOrientations() const override;

    void addCity(const WeatherCityRef& city);
    void viewProvince(const WeatherProvinceRef& province);
    // Provinces (in `en` order) whose lower-cased name, else `en`, holds the lower-cased text.
    std::vector<WeatherProvinceRef> searchFromProvince(std::string_view text) const;
    // Cities of every province key in the table's order, each key's cities in `en` order, whose
    // key, name or `en` holds the text (case ignored). No "市" rule, no final sort; "" finds none.
    std::vector<WeatherCityRef> searchFromCity(std::string_view text) const;

    int numberOfSectionsInTableView(platform::ui::UITableView& table) override;
    int numberOfRowsInSection(platform::ui::UITableView& table, int section) override;
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& path) override;
    std::string titleForHeaderInSection(platform::ui::UITableView& table, int section) override;
    void didSelectRowAtIndexPath(platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& path) override;

    // Outlets, connected by the nib.
    std::shared_ptr<platform::ui::UITableView> tableView;
    std::shared_ptr<platform::ui::UISearchBar> searchBar;
    std::shared_ptr<platform::ui::UISearchDisplayController> searchDisplayController;

    const std::vector<WeatherProvinceRef>& provinces() const noexcept { return provinces_; }
    const std::vector<WeatherProvinceRef>& filterProvinces() const noexcept { return filterProvinces_; }
    const std::vector<WeatherCityRef>& filterCities() const noexcept { return filterCities_; }

    std::string className() const override { return "ChooseProvinceViewController"; }

private:
    bool isSearchTable(const platform::ui::UITableView& table) const;
    std::vector<WeatherProvinceRef> provinces_;
    WeatherCityTable cityDict_;
    std::vector<WeatherProvinceRef> filterProvinces_;
    std::vector<WeatherCityRef> filterCities_;
};

}  // namespace app::weather
