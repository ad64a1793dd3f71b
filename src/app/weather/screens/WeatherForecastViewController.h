#pragma once
// WeatherForecastViewController: the weather module's forecast screen. It pages through one
// today card per user city of the registry's WeatherMgr (cityScrollView), shows six day cells
// for the city on screen (dayScrollView, three to a page), slides between the forecast
// (`container`) and the life-index pages (`indexView`) with a two-tab bar, and opens the city
// manager with "City". It holds no weather of its own: every change arrives through the
// manager's notifications, so it always shows the stored city list.
//
// Its view, `container`, `topbar` and both scroll views come from the nib
// "WeatherForecastViewController" (also for subclasses). Main thread only.
#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"
#include "src/app/media/views/MediaTypeView.h"
#include "src/app/weather/views/NewWeatherDayForecastView.h"
#include "src/app/weather/views/NewWeatherTodayForecastView.h"
#include "src/app/weather/views/WeatherIndexView.h"
#include "src/common/ext/AppBaseViewController.h"

namespace app::weather {

inline constexpr const char* kForecastNib = "WeatherForecastViewController";
inline constexpr size_t kDayCellCount = 6;
inline constexpr double kTabSlideDuration = 0.2;

class WeatherForecastViewController : public common::ext::AppBaseViewController,
                                      public platform::ui::UIScrollViewDelegate,
                                      public app::media::MediaTypeViewDelegate {
public:
    static std::shared_ptr<WeatherForecastViewController> create();
    void initWithNibName(std::string nibName) override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    // The tab bar's one level: "天气预报" (value "0") and "天气指数" (value "1").
    static platform::ArrayRef createTabBarItems();
    // Day cell k shows day k; cells past the list are cleared.
    void setDayWeathers(const std::vector<WeatherRef>& days);
    // Shows card i (the last one for an index past the end), its days and its index page.
    void scrollToViewWithIndex(size_t index);
    // Card i at x = i * w; content width count * w.
    void relayoutViews();
    size_t getCurrentCityViewIndex() const;

    void weatherUpdated(const platform::Notification& note);
    void cityAdded(const platform::Notification& note);
    void cityRemoved(const platform::Notification& note);
    // "City": the city manager in its own navigation controller, presented modally.
    virtual void addCity(platform::Object* sender);

    void scrollViewDidEndDecelerating(platform::ui::UIScrollView& scrollView) override;
    void mediaTypeViewDidSelected(app::media::MediaTypeView& view, const platform::DictRef& param) override;

    // Outlets, connected by the nib.
    std::shared_ptr<platform::ui::UIView> container;
    std::shared_ptr<platform::ui::UIScrollView> cityScrollView, dayScrollView;
    std::shared_ptr<app::media::MediaTypeView> topbar;

    const std::vector<std::shared_ptr<NewWeatherTodayForecastView>>& cityViews() const noexcept { return cityViews_; }
    const std::vector<std::shared_ptr<NewWeatherDayForecastView>>& dayViews() const noexcept { return dayViews_; }
    const std::shared_ptr<WeatherIndexView>& indexView() const noexcept { return indexView_; }
    // The note shown over the empty card panel while there is no city; null otherwise.
    const std::shared_ptr<platform::ui::UILabel>& emptyNote() const noexcept { return emptyNote_; }
    bool isAddListener() const noexcept { return !observers_.empty(); }

    std::string className() const override { return "WeatherForecastViewController"; }

protected:
    platform::ui::UIColorRef moduleColor() const;

private:
    void setUpBars();
    void addListeners();
    void addDayViews();
    void addCityViews();
    void addIndexView();
    std::shared_ptr<NewWeatherTodayForecastView> makeCard(const WeatherCityRef& city);
    long cardOfCity(const WeatherCityRef& city) const;
    void showEmptyNote(bool show);

    std::vector<std::shared_ptr<NewWeatherTodayForecastView>> cityViews_;
    std::vector<std::shared_ptr<NewWeatherDayForecastView>> dayViews_;
    std::shared_ptr<WeatherIndexView> indexView_;
    std::shared_ptr<platform::ui::UILabel> emptyNote_;
    std::vector<platform::NotificationCenter::Token> observers_;
    platform::ui::UIStatusBarStyle statusBarStyle_ = platform::ui::UIStatusBarStyleDefault;
};

}  // namespace app::weather
