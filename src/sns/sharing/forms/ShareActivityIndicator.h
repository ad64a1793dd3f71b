#pragma once
// ShareActivityIndicator: the one translucent progress box (160 x 160, black at 0.5, corner
// radius 10) that sharers and sharing screens show over the key window: "working" with a
// spinner and a text, "done" with a check mark and a text, or a short message.
//
// It is in a window while its alpha is above 0, above the window's other views: show() adds it
// (or brings it to the front) and fades it in over 0.3 s, hide() fades it out over 0.4 s and
// then takes it away unless it was shown again meanwhile; hideAfterDelay() hides it 0.6 s
// later, unless show() or persist() comes first.
//
// Main thread only; made on first use and kept for the life of the process.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIView.h"

namespace platform::ui {
class UIActivityIndicatorView;
class UILabel;
}  // namespace platform::ui

namespace sns::sharing {

inline constexpr const char* kShareCompletedMark = "\u2713";

class ShareActivityIndicator : public platform::ui::UIView {
public:
    // The shared box, centred in the key window when first made.
    static std::shared_ptr<ShareActivityIndicator> currentIndicator();

    // The text under a spinner; persists the box when it is up, else shows it.
    void displayActivity(const std::optional<std::string>& text);
    // The check mark over the text, no spinner; persists or shows the box, then hides it after
    // the delay.
    void displayCompleted(const std::optional<std::string>& text);
    // The large middle text (hides the spinner); nullopt takes the label away.
    void setCenterMessage(const std::optional<std::string>& text);
    // The text at the bottom; nullopt takes the label away.
    void setSubMessage(const std::optional<std::string>& text);

    void show();
    void persist();
    void hideAfterDelay();
    void hide();
    // The end of a hide: leaves the window unless shown again meanwhile.
    void hidden();
    void showSpinner();
    void hideSpinner();
    // Turns the box to the status bar's orientation.
    void setProperRotation(bool animated = true);
    // Back to how it was made: out of the window, transparent, no texts, no spinner, no hide due
    // (a test starting after another that showed it).
    void resetForTesting();

    const std::shared_ptr<platform::ui::UILabel>& centerMessageLabel() const noexcept { return centerMessageLabel_; }
    const std::shared_ptr<platform::ui::UILabel>& subMessageLabel() const noexcept { return subMessageLabel_; }
    const std::shared_ptr<platform::ui::UIActivityIndicatorView>& spinner() const noexcept { return spinner_; }

    void initWithFrame(const platform::ui::CGRect& frame) override;
    std::string className() const override { return "ShareActivityIndicator"; }

private:
    void cancelTimedHide();
    void comeToFront();
    void fadeIn(double duration);

    std::shared_ptr<platform::ui::UILabel> centerMessageLabel_;
    std::shared_ptr<platform::ui::UILabel> subMessageLabel_;
    std::shared_ptr<platform::ui::UIActivityIndicatorView> spinner_;
    platform::NotificationCenter::Token orientationObserver_;
    std::optional<platform::RunLoop::PerformId> timedHide_;
};

}  // namespace sns::sharing
