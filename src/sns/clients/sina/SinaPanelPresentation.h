#pragma once
// How the client's floating panels (the compose panel SinaSendView and the authorize page
// SinaAuthorizeWebView) come and go: into the key window (the application's first window when
// none is key), the panel popping in from alpha 0 at scale 0.3 to 0.5 at 1.1 in 0.2 s, to 0.8
// at 0.9 in 0.13 s, to 1.0 at 1.0 in 0.13 s; turned with the status bar (180 degrees upside
// down, +90 or -90 in the two landscapes). Main thread only.
#include <functional>
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UIOrientation.h"
#include "platform/ui/UIView.h"

namespace platform::ui {
class UIWindow;
}

namespace sns::clients::sina {

class SinaPanelPresentation {
public:
    static std::shared_ptr<platform::ui::UIWindow> hostWindow();
    static platform::ui::CGAffineTransform rotationFor(platform::ui::UIInterfaceOrientation orientation);
    static platform::ui::UIInterfaceOrientation currentOrientation();
    // Turns a 320 x 480 panel view for the orientation (its bounds 480 x 320 in landscape,
    // centred on the screen) and answers the size it now lays out in.
    static platform::ui::CGSize turn(platform::ui::UIView& view, platform::ui::UIInterfaceOrientation orientation);
    // The pop-in; `alsoFirst` runs inside the first step's animation, `done` after the last.
    static void popIn(const std::shared_ptr<platform::ui::UIView>& panel, const std::function<void()>& alsoFirst,
                      const std::function<void()>& done);
    // While the token lives, each change of the status bar to an orientation other than
    // `current()` re-lays the panel out (`relayout`) within the status bar's rotation time.
    [[nodiscard]] static platform::NotificationCenter::Token followStatusBar(
        std::function<platform::ui::UIInterfaceOrientation()> current,
        std::function<void(platform::ui::UIInterfaceOrientation)> relayout);
};

}  // namespace sns::clients::sina
