/*
 * Hands every caller the same pasteboard, created on the first call.
 */
#include "platform/ui/UIPasteboard.h"

#include "platform/foundation/NoDestructor.h"

namespace platform::ui {

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
    static const NoDestructor<std::shared_ptr<UIPasteboard>> general(std::make_shared<UIPasteboard>());
    return *general;
}

}  // namespace platform::ui
