#pragma once
// UITextField: one line of editable text with a placeholder, a border style, and the delegate's
// say over editing. Editing starts by becoming first responder; the automation layer types
// into a field one character at a time (each one put to shouldChangeCharactersInRange, with
// ranges in UTF-16 units), presses return and clears it.
#include <memory>
#include <string>

#include "platform/ui/NSRange.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIFont.h"

namespace platform::ui {

class UIImage;
class UITextField;

enum UITextBorderStyle : int {
    UITextBorderStyleNone = 0,
    UITextBorderStyleLine = 1,
    UITextBorderStyleBezel = 2,
    UITextBorderStyleRoundedRect = 3,
};

enum UITextFieldViewMode : int {
    UITextFieldViewModeNever = 0,
    UITextFieldViewModeWhileEditing = 1,
    UITextFieldViewModeUnlessEditing = 2,
    UITextFieldViewModeAlways = 3,
};

inline constexpr const char* UITextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* UITextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";
inline constexpr const char* UITextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField&) { return true; }
    virtual void textFieldDidBeginEditing(UITextField&) {}
    virtual bool textFieldShouldEndEditing(UITextField&) { return true; }
    virtual void textFieldDidEndEditing(UITextField&) {}
    virtual bool textFieldShouldChangeCharactersInRange(UITextField&, NSRange, const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(UITextField&) { return true; }
    virtual bool textFieldShouldReturn(UITextField&) { return true; }
};

class UITextField : public UIControl {
public:
    static std::shared_ptr<UITextField> create(const CGRect& frame = CGRectZero) { return make<UITextField>(frame); }
    void initWithFrame(const CGRect& frame) override;

    const std::string& text() const noexcept { return text_; }
    // By code: no delegate calls, no events.
    void setText(std::string text);
    const std::string& placeholder() const noexcept { return placeholder_; }
    void setPlaceholder(std::string p);
    const UIFontRef& font() const noexcept { return font_; }
    void setFont(UIFontRef font);
    const UIColorRef& textColor() const noexcept { return textColor_; }
    void setTextColor(UIColorRef c);
    NSTextAlignment textAlignment() const noexcept { return alignment_; }
    void setTextAlignment(NSTextAlignment a);
    UITextBorderStyle borderStyle() const noexcept { return borderStyle_; }
    void setBorderStyle(UITextBorderStyle s);
    bool isSecureTextEntry() const noexcept { return secure_; }
    void setSecureTextEntry(bool b);
    UITextFieldViewMode clearButtonMode() const noexcept { return clearMode_; }
    void setClearButtonMode(UITextFieldViewMode m) { clearMode_ = m; }
    bool clearsOnBeginEditing() const noexcept { return clearsOnBegin_; }
    void setClearsOnBeginEditing(bool b) { clearsOnBegin_ = b; }
    const std::shared_ptr<UIView>& leftView() const noexcept { return leftView_; }
    void setLeftView(std::shared_ptr<UIView> v);
    UITextFieldViewMode leftViewMode() const noexcept { return leftMode_; }
    void setLeftViewMode(UITextFieldViewMode m);
    const std::shared_ptr<UIView>& rightView() const noexcept { return rightView_; }
    void setRightView(std::shared_ptr<UIView> v);
    UITextFieldViewMode rightViewMode() const noexcept { return rightMode_; }
    void setRightViewMode(UITextFieldViewMode m);
    // Keyboard settings, kept for the screens (platform values).
    int keyboardType() const noexcept { return keyboardType_; }
    void setKeyboardType(int t) { keyboardType_ = t; }
    int returnKeyType() const noexcept { return returnKeyType_; }
    void setReturnKeyType(int t) { returnKeyType_ = t; }
    int autocapitalizationType() const noexcept { return autocapitalization_; }
    void setAutocapitalizationType(int t) { autocapitalization_ = t; }
    int autocorrectionType() const noexcept { return autocorrection_; }
    void setAutocorrectionType(int t) { autocorrection_ = t; }

    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& d) { delegate_ = d; }
    bool isEditing() const noexcept { return editing_; }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    // Editing starts (shouldBeginEditing, didBeginEditing, the editing-did-begin event and
    // notification) and ends (shouldEndEditing, ...) with the first responder.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // A tap that ends inside the field begins editing, as a finger's does.
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

    // Typing, while editing. Each answers whether the text changed.
    bool replaceCharactersInRange(NSRange range, const std::string& replacement);
    bool insertText(const std::string& text);
    bool deleteBackward();
    // The clear button: shouldClear, then an empty text.
    bool clearText();
    // The return key: shouldReturn; when it agrees, the did-end-on-exit event (whose handlers
    // usually resign the field). Answers what shouldReturn answered.
    bool pressReturn();

    // The rectangle the text is drawn in.
    CGRect textRectForBounds(const CGRect& bounds) const;
    void layoutSubviews() override;
    void drawRect(const CGRect& rect) override;
    void describeAttributes(std::string& out) const override;
    // The text (the placeholder while empty; never a secure entry's text).
    std::string displayedText() const override { return text_.empty() || secure_ ? placeholder_ : text_; }
    std::string className() const override { return "UITextField"; }

private:
    void textChanged();
    std::string text_;
    std::string placeholder_;
    UIFontRef font_;
    UIColorRef textColor_;
    NSTextAlignment alignment_ = NSTextAlignmentLeft;
    UITextBorderStyle borderStyle_ = UITextBorderStyleNone;
    bool secure_ = false;
    UITextFieldViewMode clearMode_ = UITextFieldViewModeNever;
    bool clearsOnBegin_ = false;
    std::shared_ptr<UIView> leftView_;
    std::shared_ptr<UIView> rightView_;
    UITextFieldViewMode leftMode_ = UITextFieldViewModeNever;
    UITextFieldViewMode rightMode_ = UITextFieldViewModeNever;
    int keyboardType_ = 0;
    int returnKeyType_ = 0;
    int autocapitalization_ = 2;
    int autocorrection_ = 0;
    std::weak_ptr<Object> delegate_;
    bool editing_ = false;
};

}  // namespace platform::ui
