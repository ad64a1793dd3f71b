#pragma once
// AddCommentBaseController: a screen with a comment bar at its bottom edge. The bar (a growing
// text view, its field frame and a "Send" button) waits just below the visible area and slides up
// on top of the keyboard while the viewer types; it grows upward with the text, keeping its
// bottom edge. "Send" is enabled only while there is text. The keyboard hiding clears the text.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIScrollView.h"
#include "src/app/media/views/GrowingTextView.h"
#include "src/common/ext/XUIViewController.h"

namespace platform::ui {
class UIButton;
class UIView;
}  // namespace platform::ui

namespace app::media {

class AddCommentBaseController : public common::ext::XUIViewController,
                                 public virtual platform::ui::UIScrollViewDelegate,
                                 public GrowingTextViewDelegate {
public:
    ~AddCommentBaseController() override;

    // The base's, then hidesBottomBarWhenPushed.
    void initWithNibName(std::string nibName) override;
    // The base's, then createAddCommentBar.
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::UIInterfaceOrientation orientation) const override;

    // Builds the bar once and observes the keyboard once.
    void createAddCommentBar();
    // The send button's action: sendComment with the text; on YES, resignTextView.
    void sendCommentAction(platform::Object* sender);
    // Hook: answers YES here; subclasses send the text.
    virtual bool sendComment(const std::string& text);
    // Clears the text and gives up the keyboard.
    void resignTextView();

    void keyboardWillShow(const platform::DictRef& userInfo);
    void keyboardWillHide(const platform::DictRef& userInfo);

    // Dragging the screen's content drops the keyboard and the typed text.
    void scrollViewWillBeginDragging(platform::ui::UIScrollView&) override;

    // The bar grows upward by the text view's height change, keeping its bottom edge.
    void growingTextViewWillChangeHeight(GrowingTextView& view, float height) override;
    // "Send" is enabled while there is text and canSendComment answers YES.
    void growingTextViewDidChange(GrowingTextView& view) override;
    // Whether the screen can send at all; subclasses answer NO for what cannot be commented on.
    virtual bool canSendComment() const { return true; }
    // Enables or disables "Send" for the text there is now.
    void updateSendButton();

    static constexpr platform::ui::CGFloat kBarHeight = 40;

    const std::shared_ptr<platform::ui::UIView>& textViewContainer() const noexcept { return textViewContainer_; }
    const std::shared_ptr<GrowingTextView>& textView() const noexcept { return textView_; }
    const std::shared_ptr<platform::ui::UIButton>& commentSendButton() const noexcept { return commentSendButton_; }
    bool addNotify() const noexcept { return addNotify_; }

    std::string className() const override { return "AddCommentBaseController"; }

protected:
    std::shared_ptr<platform::ui::UIView> textViewContainer_;
    std::shared_ptr<GrowingTextView> textView_;
    std::shared_ptr<platform::ui::UIButton> commentSendButton_;
    bool addNotify_ = false;

private:
    void buildBar();
    void observeKeyboard();
    // Moves the bar to `y` with the keyboard's animation.
    void moveBarWithKeyboard(const platform::DictRef& userInfo, platform::ui::CGFloat y);

    platform::NotificationCenter::Token keyboardShowToken_;
    platform::NotificationCenter::Token keyboardHideToken_;
};

}  // namespace app::media
