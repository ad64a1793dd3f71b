#pragma once
// UITextView: scrolling, wrapped, editable text. Its delegate (also the scroll view's) has the
// say over editing; the automation layer types at the selection, each piece put to
// shouldChangeTextInRange (UTF-16 ranges), followed by textViewDidChange. Text set by code
// sends nothing. The content size follows the wrapped text. While editing, the view scrolls to
// keep the caret's line in sight; it draws only the lines wholly in sight, so no edge cuts a
// line through its glyphs.
#include <memory>
#include <string>

#include "platform/ui/NSRange.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIScrollView.h"

namespace platform::ui {

class UITextView;

inline constexpr const char* UITextViewTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* UITextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";
inline constexpr const char* UITextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";

// The delegate's optional operations, on top of the scroll view's.
// Virtual base: one screen may take the scroll, text and table roles together.
class UITextViewDelegate : public virtual UIScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(UITextView&) { return true; }
    virtual void textViewDidBeginEditing(UITextView&) {}
    virtual bool textViewShouldEndEditing(UITextView&) { return true; }
    virtual void textViewDidEndEditing(UITextView&) {}
    virtual bool textViewShouldChangeTextInRange(UITextView&, NSRange, const std::string& /*replacement*/) {
        return true;
    }
    virtual void textViewDidChange(UITextView&) {}
    virtual void textViewDidChangeSelection(UITextView&) {}
};

class UITextView : public UIScrollView {
public:
    static std::shared_ptr<UITextView> create(const CGRect& frame = CGRectZero) { return make<UITextView>(frame); }
    void initWithFrame(const CGRect& frame) override;

    const std::string& text() const noexcept { return text_; }
    // By code: the selection moves to the end; no delegate calls.
    void setText(std::string text);
    const UIFontRef& font() const noexcept { return font_; }
    void setFont(UIFontRef font);
    const UIColorRef& textColor() const noexcept { return textColor_; }
    void setTextColor(UIColorRef c);
    NSTextAlignment textAlignment() const noexcept { return alignment_; }
    void setTextAlignment(NSTextAlignment a);
    bool isEditable() const noexcept { return editable_; }
    void setEditable(bool b);
    NSRange selectedRange() const noexcept { return selection_; }
    void setSelectedRange(NSRange range);
    unsigned dataDetectorTypes() const noexcept { return dataDetectors_; }
    void setDataDetectorTypes(unsigned t) { dataDetectors_ = t; }
    int returnKeyType() const noexcept { return returnKeyType_; }
    void setReturnKeyType(int t) { returnKeyType_ = t; }
    int keyboardType() const noexcept { return keyboardType_; }
    void setKeyboardType(int t) { keyboardType_ = t; }
    bool isEditing() const noexcept { return editing_; }
    void scrollRangeToVisible(NSRange range);

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // A tap on an editable text view begins editing, as a finger's does.
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

    // Typing at the selection, while editing. Answers whether the text changed.
    bool replaceTextInRange(NSRange range, const std::string& replacement);
    bool insertText(const std::string& text);
    bool deleteBackward();

    // The wrapped text's height plus the insets of the text area.
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(const CGRect& rect) override;
    void describeAttributes(std::string& out) const override;
    std::string displayedText() const override { return text_; }
    std::string className() const override { return "UITextView"; }

protected:
    void boundsSizeDidChange(CGSize oldSize) override;

private:
    UITextViewDelegate* role(std::shared_ptr<Object>& holder) const;
    void updateContentSize();
    void keepCaretInSight();
    std::string text_;
    UIFontRef font_;
    UIColorRef textColor_;
    NSTextAlignment alignment_ = NSTextAlignmentLeft;
    bool editable_ = true;
    NSRange selection_;
    unsigned dataDetectors_ = 0;
    int returnKeyType_ = 0;
    int keyboardType_ = 0;
    bool editing_ = false;
};

}  // namespace platform::ui
