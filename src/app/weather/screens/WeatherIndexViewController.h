#pragma once
// WeatherIndexViewController: the life-index pages as a screen of their own (only reachable by
// class name): one WeatherIndexTable per user city in a paging scroll view, titled
// "<city>天气指数" after the page shown; "暂时没有城市选择" when the list is empty.
#include <memory>
#include <vector>

#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"
#include "src/app/weather/WeatherCity.h"
#include "src/common/ext/AppBaseViewController.h"

namespace app::weather {

inline constexpr const char* kNoCityText = "暂时没有城市选择";

class WeatherIndexViewController : public common::ext::AppBaseViewController,
                                   public platform::ui::UIScrollViewDelegate {
public:
    static std::shared_ptr<WeatherIndexViewController> create();
    void viewDidLoad() override;
    void scrollViewDidEndDecelerating(platform::ui::UIScrollView& scrollView) override;

    const std::shared_ptr<platform::ui::UIScrollView>& IndexScrollView() const noexcept { return indexScrollView_; }
    const std::vector<WeatherCityRef>& cityArray() const noexcept { return cityArray_; }
    const std::shared_ptr<platform::ui::UILabel>& emptyLabel() const noexcept { return emptyLabel_; }

    std::string className() const override { return "WeatherIndexViewController"; }

private:
    void initwithscrollview();
    void showTitleOf(size_t page);
    std::shared_ptr<platform::ui::UIScrollView> indexScrollView_;
    std::vector<WeatherCityRef> cityArray_;
    std::shared_ptr<platform::ui::UILabel> emptyLabel_;
};

}  // namespace app::weather
