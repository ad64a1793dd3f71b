#include "platform/ui/UIScreen.h"

namespace platform::ui {

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    static std::shared_ptr<UIScreen> screen = std::make_shared<UIScreen>();
    return screen;
}

}  // namespace platform::ui
