#include "platform/ui/UIPasteboard.h"

namespace platform::ui {

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
    static const auto* general = new std::shared_ptr<UIPasteboard>(std::make_shared<UIPasteboard>());
    return *general;
}

}  // namespace platform::ui
