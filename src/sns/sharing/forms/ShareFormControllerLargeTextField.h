#pragma once
// ShareFormControllerLargeTextField: the editor status sharers post from. One large text view,
// "Cancel" and "Send" in the bar, a counter of the characters left (the service's limit less an
// attached image's cost less the text's length in UTF-16 units) and three badges telling which
// of the application's bound services are authorised ("ShareSinaWeibo", "ShareTencentWeibo",
// "ShareRenRen": 1.0 when the class answers isServiceAuthorized, 0.2 when not or when no such
// class is registered).
//
// The counter shows when there is a limit, an image or a link. Below zero it turns red and Send
// is off; an empty text turns Send off whatever the counter says.
//
// The text view's area is the view inset by 5 (above the keyboard once it shows). With the
// counter and badges shown, the text view keeps clear of them and of the attached image's
// preview: it starts below the badges' row, right of the preview, and ends above the counter
// at the area's bottom right, so no character is drawn under another view. Send and Cancel hide the form
// (ShareCenter) and tell the delegate (sendForm / sendDidCancel).
//
// Sharers instantiate ShareCustomFormControllerLargeTextField: editable, with the attached
// image's preview. Main thread only.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIViewController.h"

namespace platform::ui {
class UIBarButtonItem;
class UIImage;
class UIImageView;
class UILabel;
}  // namespace platform::ui

namespace sns::sharing {

inline constexpr const char* kShareSinaWeiboClass = "ShareSinaWeibo";
inline constexpr const char* kShareTencentWeiboClass = "ShareTencentWeibo";
inline constexpr const char* kShareRenRenClass = "ShareRenRen";

class ShareFormControllerLargeTextField : public platform::ui::UIViewController,
                                          public platform::ui::UITextViewDelegate {
public:
    // initWithNibName:bundle:delegate: no limit, no image cost, no link.
    static std::shared_ptr<ShareFormControllerLargeTextField> create(const platform::ObjectRef& delegate);

    platform::ObjectRef delegate() const { return delegate_.lock(); }
    void setDelegate(const platform::ObjectRef& delegate) { delegate_ = delegate; }
    const std::shared_ptr<platform::ui::UITextView>& textView() const noexcept { return textView_; }
    unsigned maxTextLength() const noexcept { return maxTextLength_.load(); }
    void setMaxTextLength(unsigned length) noexcept { maxTextLength_.store(length); }
    unsigned imageTextLength() const noexcept { return imageTextLength_.load(); }
    void setImageTextLength(unsigned length) noexcept { imageTextLength_.store(length); }
    bool hasLink() const noexcept { return hasLink_.load(); }
    void setHasLink(bool hasLink) noexcept { hasLink_.store(hasLink); }
    const std::shared_ptr<platform::ui::UIImage>& image() const noexcept { return image_; }
    void setImage(std::shared_ptr<platform::ui::UIImage> image) { image_ = std::move(image); }
    const std::optional<std::string>& text() const noexcept { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }
    const std::shared_ptr<platform::ui::UILabel>& counter() const noexcept { return counter_; }
    const std::shared_ptr<platform::ui::UIBarButtonItem>& sendButton() const noexcept { return sendButton_; }
    std::shared_ptr<platform::ui::UIImageView> sinaweiboImageview() const { return sinaweiboImageview_.lock(); }
    std::shared_ptr<platform::ui::UIImageView> qqImageview() const { return qqImageview_.lock(); }
    std::shared_ptr<platform::ui::UIImageView> renreImageview() const { return renreImageview_.lock(); }

    bool shouldShowCounter() const;
    void updateCounter();
    void layoutCounter();
    void ifNoTextDisableSendButton();
    void setupBarButtonItems();
    // The right button's title: "Send" (localised); a sharer's form may name its own action.
    virtual std::string sendButtonTitle() const;
    // The text view ends above the keyboard (once the form is on screen: the keyboard may show
    // while the view loads, before it has its place).
    void keyboardWillShow(const platform::Notification& notification);
    void cancel();
    void save();

    void textViewDidBeginEditing(platform::ui::UITextView&) override { updateCounter(); }
    void textViewDidChange(platform::ui::UITextView&) override { updateCounter(); }
    void textViewDidEndEditing(platform::ui::UITextView&) override { updateCounter(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::UIInterfaceOrientation) const override { return true; }
    std::string className() const override { return "ShareFormControllerLargeTextField"; }

protected:
    // The attached image's preview, which the text view keeps clear of (the hook subclass's).
    void setPreview(const std::shared_ptr<platform::ui::UIImageView>& preview) { preview_ = preview; }

private:
    void makeCounterAndBadges();
    // Where the text view may draw: the view inset by 5, or the part above the keyboard.
    platform::ui::CGRect textArea();
    // Places the text view in its area, clear of the counter, the badges and the preview.
    void layoutTextView();
    std::shared_ptr<platform::ui::UIImageView> makeBadge(const char* sharerClass, const char* imageName, int slot);
    bool textIsEmpty() const;
    void fitAboveKeyboard();

    std::weak_ptr<platform::Object> delegate_;
    std::shared_ptr<platform::ui::UITextView> textView_;
    std::atomic<unsigned> maxTextLength_{0};
    std::shared_ptr<platform::ui::UILabel> counter_;
    std::atomic<bool> hasLink_{false};
    std::shared_ptr<platform::ui::UIImage> image_;
    std::atomic<unsigned> imageTextLength_{0};
    std::optional<std::string> text_;
    std::shared_ptr<platform::ui::UIBarButtonItem> sendButton_;
    std::weak_ptr<platform::ui::UIImageView> renreImageview_;
    std::weak_ptr<platform::ui::UIImageView> sinaweiboImageview_;
    std::weak_ptr<platform::ui::UIImageView> qqImageview_;
    std::weak_ptr<platform::ui::UIImageView> preview_;
    bool addKeyboardListener_ = false;
    std::optional<platform::ui::CGRect> keyboardFrame_;
    std::optional<platform::ui::CGRect> keyboardArea_;
    platform::NotificationCenter::Token keyboardObserver_;
};

// What sharers instantiate: the text editable, the attached image shown 96 x 96 at (10, 10),
// the view's size logged as it loads and before it shows.
class ShareCustomFormControllerLargeTextField : public ShareFormControllerLargeTextField {
public:
    static std::shared_ptr<ShareCustomFormControllerLargeTextField> create(const platform::ObjectRef& delegate);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    std::string className() const override { return "ShareCustomFormControllerLargeTextField"; }
};

}  // namespace sns::sharing
