#pragma once
// UIPrintInteractionController: the system's print sheet. Headless: it keeps the print
// information and the item to print, records how it was presented, and a test or tool ends the
// job with finish(completed, error), which runs the presentation's completion. Whether the
// device has printing at all is a process-wide switch (on at start); without it there is no
// shared controller. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class UIImage;
class UIView;
class UIPrintInteractionController;

enum UIPrintInfoOutputType : int {
    UIPrintInfoOutputGeneral = 0,
    UIPrintInfoOutputPhoto = 1,
    UIPrintInfoOutputGrayscale = 2,
};

struct UIPrintInfo {
    UIPrintInfoOutputType outputType = UIPrintInfoOutputGeneral;
    std::string jobName;
};

class UIPrintInteractionController : public Object {
public:
    // (controller, completed, error)
    using Completion = std::function<void(UIPrintInteractionController&, bool, const ErrorRef&)>;

    // The one controller; null when the device has no printing.
    static std::shared_ptr<UIPrintInteractionController> sharedPrintController();
    static bool isPrintingAvailable();
    static void setPrintingAvailableForTesting(bool available);

    const std::optional<UIPrintInfo>& printInfo() const noexcept { return printInfo_; }
    void setPrintInfo(std::optional<UIPrintInfo> info) { printInfo_ = std::move(info); }
    bool showsPageRange() const noexcept { return showsPageRange_; }
    void setShowsPageRange(bool shows) { showsPageRange_ = shows; }
    const std::shared_ptr<UIImage>& printingItem() const noexcept { return printingItem_; }
    void setPrintingItem(std::shared_ptr<UIImage> item) { printingItem_ = std::move(item); }

    // The phone's sheet; answers whether it was shown (NO while one is up).
    bool presentAnimated(bool animated, Completion completion);
    // The tablet's popover from a rectangle of a view.
    bool presentFromRect(const CGRect& rect, const std::shared_ptr<UIView>& view, bool animated, Completion completion);

    bool isPresented() const noexcept { return static_cast<bool>(completion_); }
    // The rectangle and view of a tablet presentation (none for the phone's sheet).
    const std::optional<CGRect>& presentedFromRect() const noexcept { return fromRect_; }
    std::shared_ptr<UIView> presentedInView() const { return inView_.lock(); }

    // The job's end: the sheet goes and the completion runs once.
    void finish(bool completed, const ErrorRef& error = nullptr);
    // Forgets the job and the presentation (tests).
    void resetForTesting();

    std::string className() const override { return "UIPrintInteractionController"; }

private:
    std::optional<UIPrintInfo> printInfo_;
    bool showsPageRange_ = false;
    std::shared_ptr<UIImage> printingItem_;
    Completion completion_;
    std::optional<CGRect> fromRect_;
    std::weak_ptr<UIView> inView_;
};

}  // namespace platform::ui
