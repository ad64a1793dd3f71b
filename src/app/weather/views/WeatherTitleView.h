#pragma once
// WeatherTitleView: a plain title strip; no screen shows it yet (it stays, as the weather module
// defines it).
#include <memory>

#include "platform/ui/UIView.h"

namespace app::weather {

class WeatherTitleView : public platform::ui::UIView {
public:
    static std::shared_ptr<WeatherTitleView> create(const platform::ui::CGRect& frame) {
        return make<WeatherTitleView>(frame);
    }
    std::string className() const override { return "WeatherTitleView"; }
};

}  // namespace app::weather
