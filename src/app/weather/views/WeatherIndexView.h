#pragma once
// WeatherIndexView: the paging scroll view of life-index pages, one WeatherIndexTable per user
// city of the registry's WeatherMgr, in list order (page i at x = i * W). It follows the
// manager's "weather_forcast", "weather_city_Add" and "weather_city_remove" until it goes.
// After a removal it shows the same city the forecast cards do (pageAfterRemoval). While there
// is no city it says how to add one (NoCityNote).
#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UIScrollView.h"
#include "src/app/weather/views/WeatherIndexTable.h"

namespace platform::ui {
class UILabel;
}

namespace app::weather {

class WeatherIndexView : public platform::ui::UIScrollView {
public:
    static std::shared_ptr<WeatherIndexView> create(const platform::ui::CGRect& frame) {
        return make<WeatherIndexView>(frame);
    }
    void initWithFrame(const platform::ui::CGRect& frame) override;

    void relayoutViews();
    size_t getCurrentCityViewIndex() const;

    void weatherUpdated(const platform::Notification& note);
    void cityAdded(const platform::Notification& note);
    void cityRemoved(const platform::Notification& note);

    const std::vector<std::shared_ptr<WeatherIndexTable>>& citys() const noexcept { return citys_; }
    // The note shown in place of the pages while there is no city; null otherwise.
    const std::shared_ptr<platform::ui::UILabel>& emptyNote() const noexcept { return emptyNote_; }

    std::string className() const override { return "WeatherIndexView"; }

private:
    void appendPage(const WeatherCityRef& city);
    long pageOfCity(const WeatherCityRef& city) const;
    std::vector<std::shared_ptr<WeatherIndexTable>> citys_;
    std::shared_ptr<platform::ui::UILabel> emptyNote_;
    std::vector<platform::NotificationCenter::Token> observers_;
};

}  // namespace app::weather
