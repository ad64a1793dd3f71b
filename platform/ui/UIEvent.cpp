/*
 * Stores the moved-in touch set and the timestamp of a touch event.
 */
#include "platform/ui/UIEvent.h"

namespace platform::ui {

UIEvent::UIEvent(UITouchSet touches, double timestamp) : touches_(std::move(touches)), timestamp_(timestamp) {}

}  // namespace platform::ui
