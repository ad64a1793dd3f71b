#pragma once
// UIScreen: the phone's one screen, 320 x 480 points at scale 1, with the bar heights the
// screens lay out against.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

inline constexpr CGFloat kScreenWidth = 320;
inline constexpr CGFloat kScreenHeight = 480;
inline constexpr CGFloat kStatusBarHeight = 20;
inline constexpr CGFloat kNavigationBarHeight = 44;
inline constexpr CGFloat kTabBarHeight = 49;
inline constexpr CGFloat kToolbarHeight = 44;

class UIScreen : public Object {
public:
    static std::shared_ptr<UIScreen> mainScreen();
    CGRect bounds() const { return CGRectMake(0, 0, kScreenWidth, kScreenHeight); }
    // The screen less the status bar.
    CGRect applicationFrame() const {
        return CGRectMake(0, kStatusBarHeight, kScreenWidth, kScreenHeight - kStatusBarHeight);
    }
    double scale() const { return 1; }
    std::string className() const override { return "UIScreen"; }
};

}  // namespace platform::ui
