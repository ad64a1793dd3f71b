#pragma once
// CityPreView: one city tile of the city manager: an inner box (grey until a background colour
// is set) with the city's name, the first day's icon and temperature, and a remove button at the
// top right corner shown only in edit mode, when the tile shakes ("shakeRotation" on its layer).
// A long press on the box is reported to the delegate once, when it begins.
#include <memory>

#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UILongPressGestureRecognizer.h"
#include "platform/ui/UIView.h"
#include "src/app/weather/WeatherCity.h"

namespace app::weather {

inline constexpr const char* kShakeAnimationKey = "shakeRotation";
inline constexpr const char* kCloseImageName = "close";

class CityPreView;

// Both operations are optional; held weakly.
class CityPreViewDelegate {
public:
    virtual ~CityPreViewDelegate() = default;
    virtual void didRemoveCity(CityPreView& tile) { (void)tile; }
    virtual void didLongTapCity(CityPreView& tile) { (void)tile; }
};

class CityPreView : public platform::ui::UIView {
public:
    static std::shared_ptr<CityPreView> create(const platform::ui::CGRect& frame) { return make<CityPreView>(frame); }
    void initWithFrame(const platform::ui::CGRect& frame) override;

    // Keeps the city, shows its name and, when it has days, the first one.
    void setCity(const WeatherCityRef& city);
    // Keeps the day and shows its icon and temperature (blank for none).
    void setWeather(const WeatherRef& day);
    // Shows the remove button and shakes, or hides it and stops.
    void setAllowEdit(bool allowEdit);
    // Colours the inner box; nil clears it.
    void setBackgroundColor(platform::ui::UIColorRef color) override;
    // The name in the colour, the temperature in it at alpha 0.8.
    void setTextColor(const platform::ui::UIColorRef& color);

    void tapRemoveBtn(platform::Object* sender);
    void longTapBtn(platform::ui::UILongPressGestureRecognizer* gesture);
    // The endless shake: "transform.rotation" between -0.05 and 0.05, 0.09 s, auto-reversing.
    static std::shared_ptr<platform::ui::CAAnimation> rotationAAxisAnimation();
    void startShake();
    void stopShake();

    const WeatherCityRef& city() const noexcept { return city_; }
    const WeatherRef& weather() const noexcept { return weather_; }
    bool allowEdit() const noexcept { return allowEdit_; }
    const platform::ui::UIColorRef& textColor() const noexcept { return textColor_; }
    std::shared_ptr<CityPreViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CityPreViewDelegate>& delegate) { delegate_ = delegate; }

    std::shared_ptr<platform::ui::UIView> container;
    std::shared_ptr<platform::ui::UILabel> nameLabel, tempLabel;
    std::shared_ptr<platform::ui::UIImageView> imgView;
    std::shared_ptr<platform::ui::UIButton> btn;

    std::string className() const override { return "CityPreView"; }

private:
    void addLabels(double innerWidth);
    void addRemoveButton();
    WeatherCityRef city_;
    WeatherRef weather_;
    bool allowEdit_ = false;
    platform::ui::UIColorRef textColor_;
    std::weak_ptr<CityPreViewDelegate> delegate_;
};

}  // namespace app::weather
