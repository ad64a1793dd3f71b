#pragma once
// ChooseCityViewController: one province's cities (its `cities`, as the province picker filled
// them), one row each; a row adds its city (addPickedCity). The view and `tableView` come from
// the nib "ChooseCityViewController". Portrait only. Main thread only.
#include <memory>

#include "platform/ui/UITableView.h"
#include "src/app/weather/WeatherProvince.h"
#include "src/common/ext/XUIViewController.h"

namespace app::weather {

inline constexpr const char* kCityPickerNib = "ChooseCityViewController";

class ChooseCityViewController : public common::ext::XUIViewController,
                                 public platform::ui::UITableViewDataSource,
                                 public platform::ui::UITableViewDelegate {
public:
    static std::shared_ptr<ChooseCityViewController> create(WeatherProvinceRef province);
    void initWithNibName(std::string nibName) override;
    void viewDidLoad() override;
    platform::ui::UIInterfaceOrientationMask supportedInterfaceOrientations() const override;

    void addCity(const WeatherCityRef& city);

    int numberOfRowsInSection(platform::ui::UITableView& table, int section) override;
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& path) override;
    void didSelectRowAtIndexPath(platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& path) override;

    const WeatherProvinceRef& province() const noexcept { return province_; }
    std::shared_ptr<platform::ui::UITableView> tableView;  // connected by the nib

    std::string className() const override { return "ChooseCityViewController"; }

private:
    WeatherProvinceRef province_;
};

}  // namespace app::weather
