/*
 * Keeps a process-wide printing switch and one shared controller, and tracks a single presentation
 * through the stored completion. Presenting stores the completion, and a non-empty completion is
 * what isPresented reports. finish takes the completion out and runs it. presentFromRect goes
 * through presentAnimated and records its rectangle and view only when that succeeds.
 */
#include "platform/ui/UIPrintInteractionController.h"

namespace platform::ui {

namespace {

bool& printingAvailableSwitch() {
    static bool available = true;
    return available;
}

}  // namespace

std::shared_ptr<UIPrintInteractionController> UIPrintInteractionController::sharedPrintController() {
    // Built on the first call and kept while printing is switched off, so switching it back on
    // returns the same controller.
    static const auto* shared =
        new std::shared_ptr<UIPrintInteractionController>(std::make_shared<UIPrintInteractionController>());
    return printingAvailableSwitch() ? *shared : nullptr;
}

bool UIPrintInteractionController::isPrintingAvailable() { return printingAvailableSwitch(); }

void UIPrintInteractionController::setPrintingAvailableForTesting(bool available) {
    printingAvailableSwitch() = available;
}

bool UIPrintInteractionController::presentAnimated(bool, Completion completion) {
    if (completion_) return false;
    // A no-op is stored when none is given, because an empty completion would read as not
    // presented.
    completion_ = completion ? std::move(completion) : [](UIPrintInteractionController&, bool, const ErrorRef&) {};
    // Cleared so a phone presentation shows no rectangle or view left over from an earlier tablet
    // one.
    fromRect_.reset();
    inView_.reset();
    return true;
}

bool UIPrintInteractionController::presentFromRect(const CGRect& rect, const std::shared_ptr<UIView>& view,
                                                   bool animated, Completion completion) {
    if (!presentAnimated(animated, std::move(completion))) return false;
    fromRect_ = rect;
    inView_ = view;
    return true;
}

void UIPrintInteractionController::finish(bool completed, const ErrorRef& error) {
    const Completion completion = std::move(completion_);
    // A moved-from std::function is left unspecified, so it is emptied explicitly; this lets the
    // completion present again and run at most once.
    completion_ = nullptr;
    if (!completion) return;
    // Holds a reference to the controller while the completion runs.
    auto keep = selfAs<UIPrintInteractionController>();
    completion(*this, completed, error);
}

// Drops the completion without running it.
void UIPrintInteractionController::resetForTesting() {
    printInfo_.reset();
    showsPageRange_ = false;
    printingItem_.reset();
    completion_ = nullptr;
    fromRect_.reset();
    inView_.reset();
}

}  // namespace platform::ui
