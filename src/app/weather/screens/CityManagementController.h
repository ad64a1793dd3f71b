#pragma once
// CityManagementController: the user's cities as a grid of square tiles (CityPreView) followed
// by a "+" button that opens the province picker. "Edit" (or a long press on a tile) toggles the
// edit mode: "+" hides, every tile shows its remove button and shakes. A tile goes only when
// the manager announces the removal, so the grid always matches the stored list.
//
// Grid: side s = (view width - 24) / 3; item k at x = 15 + (k % 3)(s + 3), y = 10 + (k / 3)(s + 3);
// "+" is (s - 10) square and 10 lower. Main thread only.
#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UIButton.h"
#include "src/app/weather/views/CityPreView.h"
#include "src/common/ext/AppBaseViewController.h"

namespace app::weather {

class CityManagementController : public common::ext::AppBaseViewController, public CityPreViewDelegate {
public:
    static std::shared_ptr<CityManagementController> create();
    void viewDidLoad() override;

    double sizeOfPreView();
    void relayoutCityViews();
    // "+": pushes the province picker.
    void addCity(platform::Object* sender);
    void enableEdit(bool flag);
    void tapEditBtn(platform::Object* sender);

    void weatherUpdated(const platform::Notification& note);
    void cityAdded(const platform::Notification& note);
    void cityRemoved(const platform::Notification& note);

    void didRemoveCity(CityPreView& tile) override;
    void didLongTapCity(CityPreView& tile) override;

    const std::vector<std::shared_ptr<CityPreView>>& citys() const noexcept { return citys_; }
    const std::shared_ptr<platform::ui::UIButton>& addView() const noexcept { return addView_; }
    const std::shared_ptr<platform::ui::UIView>& editBarButton() const noexcept { return editBarButton_; }
    bool isAddListener() const noexcept { return !observers_.empty(); }

    std::string className() const override { return "CityManagementController"; }

private:
    platform::ui::UIColorRef moduleColor() const;
    std::shared_ptr<CityPreView> makeTile(const WeatherCityRef& city);
    void makeAddButton();
    void addListeners();
    long tileOfCity(const WeatherCityRef& city) const;

    std::vector<std::shared_ptr<CityPreView>> citys_;
    std::shared_ptr<platform::ui::UIButton> addView_;
    std::shared_ptr<platform::ui::UIView> editBarButton_;
    std::vector<platform::NotificationCenter::Token> observers_;
};

}  // namespace app::weather
