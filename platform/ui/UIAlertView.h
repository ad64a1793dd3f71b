#pragma once
// UIAlertView: a title, a message and buttons over a dimmed screen. Buttons are numbered in the
// order added: the cancel button first when one is given at creation, then the others. The
// delegate is held weakly. A tap on a button tells the delegate (clickedButtonAtIndex), then
// dismisses the alert with that index (willDismiss, gone, didDismiss); dismissing by code skips
// the click. Shown alerts are kept by the alert window until dismissed.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AlertWindow.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

class UIAlertView;
class UIButton;
class UILabel;

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView&, int /*buttonIndex*/) {}
    virtual void willPresentAlertView(UIAlertView&) {}
    virtual void didPresentAlertView(UIAlertView&) {}
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView&, int /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView&, int /*buttonIndex*/) {}
    virtual void alertViewCancel(UIAlertView&) {}
};

class UIAlertView : public UIView, public AlertPanel {
public:
    // initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles: (an empty cancel
    // title means no cancel button).
    static std::shared_ptr<UIAlertView> create(std::string title, std::string message,
                                               const std::shared_ptr<Object>& delegate, std::string cancelButtonTitle,
                                               std::vector<std::string> otherButtonTitles = {});
    void initWithFrame(const CGRect& frame) override;

    const std::string& title() const noexcept { return title_; }
    void setTitle(std::string title);
    const std::string& message() const noexcept { return message_; }
    void setMessage(std::string message);
    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& d) { delegate_ = d; }

    // Answers the new button's index.
    int addButtonWithTitle(std::string title);
    int numberOfButtons() const noexcept { return static_cast<int>(buttons_.size()); }
    // Empty for an index out of range.
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const noexcept { return cancelIndex_; }
    void setCancelButtonIndex(int index);
    // The first button that is not the cancel button, or -1.
    int firstOtherButtonIndex() const;

    bool isVisible() const { return AlertWindow::isShown(*this); }
    // Shows on top of everything (nothing when already shown).
    void show();
    // Dismisses with the index as the clicked one (overridable, as on the platform).
    virtual void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    // The drawn box holding the texts and buttons; a subclass may add its own views to it.
    const std::shared_ptr<UIView>& boxView() const noexcept { return box_; }

    // Shown alerts, bottom first.
    static std::vector<std::shared_ptr<UIAlertView>> visibleAlertViews();

    // AlertPanel.
    std::string panelTitle() const override { return title_; }
    std::string panelMessage() const override { return message_; }
    std::vector<std::string> panelButtonTitles() const override { return buttons_; }
    void panelButtonTapped(int index) override;

    void layoutSubviews() override;
    void describeAttributes(std::string& out) const override;
    std::string className() const override { return "UIAlertView"; }

private:
    void rebuildButtons();
    std::string title_;
    std::string message_;
    std::weak_ptr<Object> delegate_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    std::shared_ptr<UIView> box_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UILabel> messageLabel_;
    std::vector<std::shared_ptr<UIButton>> buttonViews_;
};

}  // namespace platform::ui
