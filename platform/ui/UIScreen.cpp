/*
 * Shares one screen created on the first call, and keeps its scale positive.
 */
#include "platform/ui/UIScreen.h"

#include "platform/foundation/Check.h"

namespace platform::ui {

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    static std::shared_ptr<UIScreen> screen = std::make_shared<UIScreen>();
    return screen;
}

void UIScreen::setScale(double scale) {
    TVAPP_DCHECK(scale > 0);
    scale_ = scale;
}

}  // namespace platform::ui
