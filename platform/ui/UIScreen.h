#pragma once
// UIScreen: the phone's one screen, 320 x 480 points, with the bar heights the screens lay out
// against. Its scale (pixels a point) is the one the screen's pictures are made for: 2, as the
// phone's screen, the snapshots and the window draw by default; the window sets its own
// (`tvapp --window --scale N`) when it opens.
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
    // Main thread.
    double scale() const { return scale_; }
    void setScale(double scale);
    std::string className() const override { return "UIScreen"; }

private:
    double scale_ = 2;
};

}  // namespace platform::ui
