#pragma once
// WeatherIndexTable: one city's page of nine life indices, three to a row: cell side
// s = (W - 40) / 3, cell k at x = 10 + (k % 3)(s + 10), y = (k / 3) * 120, s x 110, holding the
// icon, the title and the value. A missing or empty value reads "暂无数据".
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ui/UILabel.h"
#include "platform/ui/UIView.h"
#include "src/app/weather/WeatherCity.h"

namespace app::weather {

inline constexpr const char* kIndexNoData = "暂无数据";

struct WeatherIndexCell {
    std::string_view title;
    std::string_view icon;
    std::string_view key;  // WeatherIndex::valueForKey
};

// The nine cells in grid order.
extern const std::array<WeatherIndexCell, 9> kWeatherIndexCells;

class WeatherIndexTable : public platform::ui::UIView {
public:
    static std::shared_ptr<WeatherIndexTable> create(const platform::ui::CGRect& frame) {
        return make<WeatherIndexTable>(frame);
    }
    void initWithFrame(const platform::ui::CGRect& frame) override;

    // Keeps the city and shows its first day (none when it has no days).
    void setCity(const WeatherCityRef& city);
    void setWeather(const WeatherRef& day);

    const WeatherCityRef& city() const noexcept { return city_; }
    const WeatherRef& weather() const noexcept { return weather_; }
    // The nine value labels, in grid order.
    const std::vector<std::shared_ptr<platform::ui::UILabel>>& labels() const noexcept { return labels_; }

    std::string className() const override { return "WeatherIndexTable"; }

private:
    void addCell(size_t k, double side);
    WeatherCityRef city_;
    WeatherRef weather_;
    std::vector<std::shared_ptr<platform::ui::UILabel>> labels_;
};

}  // namespace app::weather
