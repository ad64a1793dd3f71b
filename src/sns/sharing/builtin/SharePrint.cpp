/*
 * Prints an image item through the shared print interaction controller. makeClass turns off
 * auto-sharing and offers the sharer only when a controller exists and printing is available. send
 * validates the item and calls print, which sets up a photo job and presents the sheet. The
 * sheet's completion hides the current view controller, then finishes or fails.
 */
#include "src/sns/sharing/builtin/SharePrint.h"

#include "platform/ui/UIDevice.h"
#include "platform/ui/UIPrintInteractionController.h"
#include "platform/ui/UIView.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"

namespace sns::sharing {

using namespace platform::ui;

std::shared_ptr<SharerClass> SharePrint::makeClass() {
    return SimpleSharerClass::create("SharePrint",
                                     {.title = "Print",
                                      .types = {ShareTypeImage},
                                      .autoShares = false,
                                      .canShare =
                                          [] {
                                              return UIPrintInteractionController::sharedPrintController() &&
                                                     UIPrintInteractionController::isPrintingAvailable();
                                          },
                                      .make = [] { return UIViewController::make<SharePrint>(); }});
}

bool SharePrint::send() {
    setQuiet(true);
    if (!validateItem()) return false;
    return print();
}

bool SharePrint::print() {
    const auto printer = UIPrintInteractionController::sharedPrintController();
    // Without a shared controller the send returns false and reports nothing.
    if (!printer) return false;
    printer->setPrintInfo(UIPrintInfo{.outputType = UIPrintInfoOutputPhoto, .jobName = {}});
    printer->setShowsPageRange(false);
    printer->setPrintingItem(item()->image());
    // The completion holds this sharer strongly until the print sheet ends.
    const std::shared_ptr<SharePrint> self = selfAs<SharePrint>();
    auto done = [self](UIPrintInteractionController&, bool completed, const platform::ErrorRef& error) {
        ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
        if (completed) self->sendDidFinish();
        else self->sendDidFailWithError(error);
    };
    // On anything but a tablet the sheet presents itself; whether presentation succeeded is
    // ignored.
    if (UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPad) {
        (void)printer->presentAnimated(true, done);
        return true;
    }
    // On a tablet the anchor comes from the root view's bounds; with no screen or view the size is
    // zero and the view is null. Example: bounds of 768x1024 give a rect at (384, 512) sized
    // 768x1024.
    const auto screen = ShareCenter::currentHelper()->rootViewForCustomUIDisplay();
    const std::shared_ptr<UIView> view = screen ? screen->view() : nullptr;
    const CGSize size = view ? view->bounds().size : CGSize{};
    (void)printer->presentFromRect(CGRectMake(size.width / 2, size.height / 2, size.width, size.height), view, true,
                                   done);
    // True is returned whether or not the sheet appeared; the outcome comes only through the
    // completion.
    return true;
}

}  // namespace sns::sharing
