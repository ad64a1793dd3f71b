/*
 * Stores the title, image and enabled state, each followed by the itemDidChange hook; setEnabled
 * skips both when the value is unchanged.
 */
#include "platform/ui/UIBarItem.h"

#include "platform/ui/UIImage.h"

namespace platform::ui {

void UIBarItem::setTitle(std::string title) {
    title_ = std::move(title);
    itemDidChange();
}

void UIBarItem::setImage(std::shared_ptr<UIImage> image) {
    image_ = std::move(image);
    itemDidChange();
}

void UIBarItem::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    itemDidChange();
}

}  // namespace platform::ui
