#pragma once
// FeedbackViewController: a text to the station. "Send" is enabled exactly while the text is not
// empty; it sends the text as feedback: thanks and closes when the backend took it, otherwise
// "Thanks for your feedback, but send fail!" and the screen and its text stay. "Cancel"
// closes. The text view keeps its bottom 10 points above the keyboard.
#include <memory>
#include <optional>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UITextView.h"
#include "src/common/ext/AppBaseViewController.h"

namespace platform::ui {
class UIBarButtonItem;
}

namespace app::account {

class FeedbackViewController : public common::ext::AppBaseViewController, public platform::ui::UITextViewDelegate {
public:
    static std::shared_ptr<FeedbackViewController> create();
    ~FeedbackViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    const std::shared_ptr<platform::ui::UITextView>& textView() const noexcept { return textView_; }
    const std::shared_ptr<platform::ui::UIBarButtonItem>& sendButton() const noexcept { return sendButton_; }
    bool addNotify() const noexcept { return addNotify_; }

    void textViewDidChange(platform::ui::UITextView& textView) override;
    void cancel();
    void send();
    void keyboardWillShow(const platform::Notification& notification);

    std::string className() const override { return "FeedbackViewController"; }

private:
    void observeKeyboard();
    void fitTextViewAboveKeyboard();
    std::shared_ptr<platform::ui::UITextView> textView_;
    std::shared_ptr<platform::ui::UIBarButtonItem> sendButton_;
    bool addNotify_ = false;
    std::optional<platform::ui::CGRect> keyboardFrame_;  // the last shown, in screen coordinates
    platform::NotificationCenter::Token keyboardToken_;
};

}  // namespace app::account
