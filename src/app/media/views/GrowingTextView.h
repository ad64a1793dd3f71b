#pragma once
// GrowingTextView: a multi-line text input that grows and shrinks with its text between a
// minimum and a maximum number of lines, and scrolls its text once the maximum is reached.
// Each height change is announced to the delegate before (willChangeHeight) and, once the
// 0.1 s animation is over, after (didChangeHeight). Line heights are measured when the font,
// the inset or a limit changes, never per keystroke. The text lives in the inner
// GrowingTextViewInternal; the accessors here pass through to it. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UITextView.h"
#include "platform/ui/UIView.h"
#include "src/app/media/views/GrowingTextViewInternal.h"

namespace app::media {

class GrowingTextView;

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class GrowingTextViewDelegate {
public:
    virtual ~GrowingTextViewDelegate() = default;
    virtual bool growingTextViewShouldBeginEditing(GrowingTextView&) { return true; }
    virtual bool growingTextViewShouldEndEditing(GrowingTextView&) { return true; }
    virtual void growingTextViewDidBeginEditing(GrowingTextView&) {}
    virtual void growingTextViewDidEndEditing(GrowingTextView&) {}
    // Answers whether the delegate decides replacements (then shouldChangeTextInRange is asked).
    virtual bool handlesShouldChangeText() const { return false; }
    virtual bool growingTextViewShouldChangeTextInRange(GrowingTextView&, platform::ui::NSRange,
                                                        const std::string& /*replacement*/) {
        return true;
    }
    virtual void growingTextViewDidChange(GrowingTextView&) {}
    virtual void growingTextViewWillChangeHeight(GrowingTextView&, float /*height*/) {}
    virtual void growingTextViewDidChangeHeight(GrowingTextView&, float /*height*/) {}
    virtual void growingTextViewDidChangeSelection(GrowingTextView&) {}
    // Answers whether the delegate takes the return key (then shouldReturn is asked).
    virtual bool handlesShouldReturn() const { return false; }
    virtual bool growingTextViewShouldReturn(GrowingTextView&) { return false; }
};

class GrowingTextView : public platform::ui::UIView, public platform::ui::UITextViewDelegate {
public:
    static constexpr double kHeightAnimationDuration = 0.1;

    static std::shared_ptr<GrowingTextView> create(const platform::ui::CGRect& frame) {
        return make<GrowingTextView>(frame);
    }
    // The platform's, then the common set-up: the inner view, "Helvetica" 13, 1 to 3 lines.
    void initWithFrame(const platform::ui::CGRect& frame) override;

    const std::shared_ptr<GrowingTextViewInternal>& internalTextView() const noexcept { return internalTextView_; }

    // ---- lines ----
    int maxNumberOfLines() const noexcept { return maxNumberOfLines_; }
    int minNumberOfLines() const noexcept { return minNumberOfLines_; }
    // Measure the height of that many lines and keep it as maxHeight / minHeight.
    void setMaxNumberOfLines(int n);
    void setMinNumberOfLines(int n);
    int maxHeight() const noexcept { return maxHeight_; }
    int minHeight() const noexcept { return minHeight_; }
    bool animateHeightChange() const noexcept { return animateHeightChange_; }
    void setAnimateHeightChange(bool b) { animateHeightChange_ = b; }

    std::shared_ptr<platform::Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<platform::Object>& d) { delegate_ = d; }

    // The inner frame becomes (left, top − bottom, width − left − right, height); both limits
    // are measured again.
    const platform::ui::UIEdgeInsets& contentInset() const noexcept { return contentInset_; }
    void setContentInset(const platform::ui::UIEdgeInsets& inset);

    // ---- pass-through ----
    // Sets the inner text, then reacts as to an edit.
    void setText(const std::optional<std::string>& text);
    std::string text() const;
    // Sets the inner font, then measures both limits again.
    void setFont(platform::ui::UIFontRef font);
    platform::ui::UIFontRef font() const;
    void setBackgroundColor(platform::ui::UIColorRef color) override;
    // The inner text view's.
    platform::ui::UIColorRef backgroundColor() const;
    void setTextColor(platform::ui::UIColorRef color);
    platform::ui::UIColorRef textColor() const;
    void setTextAlignment(platform::ui::NSTextAlignment a);
    platform::ui::NSTextAlignment textAlignment() const;
    void setSelectedRange(platform::ui::NSRange range);
    platform::ui::NSRange selectedRange() const;
    void setEditable(bool b);
    bool isEditable() const;
    void setReturnKeyType(int type);
    int returnKeyType() const;
    void setEnablesReturnKeyAutomatically(bool b);
    bool enablesReturnKeyAutomatically() const;
    void setDataDetectorTypes(unsigned types);
    unsigned dataDetectorTypes() const;
    bool hasText() const;
    void scrollRangeToVisible(platform::ui::NSRange range);

    // The given width; the given height, or minHeight while the text is empty.
    platform::ui::CGSize sizeThatFits(platform::ui::CGSize size) const override;
    void layoutSubviews() override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const;
    void touchesEnded(const platform::ui::UITouchSet& touches, platform::ui::UIEvent* event) override;

    // willChangeHeight, then this view and the inner view take the height.
    void resizeTextView(int height);
    // End of a height animation: didChangeHeight with the current height.
    void growDidStop();

    // ---- the inner view's delegate ----
    bool textViewShouldBeginEditing(platform::ui::UITextView&) override;
    bool textViewShouldEndEditing(platform::ui::UITextView&) override;
    void textViewDidBeginEditing(platform::ui::UITextView&) override;
    void textViewDidEndEditing(platform::ui::UITextView&) override;
    void textViewDidChangeSelection(platform::ui::UITextView&) override;
    void textViewDidChange(platform::ui::UITextView&) override;
    bool textViewShouldChangeTextInRange(platform::ui::UITextView&, platform::ui::NSRange range,
                                         const std::string& replacement) override;

    std::string className() const override { return "GrowingTextView"; }

private:
    GrowingTextViewDelegate* role(std::shared_ptr<platform::Object>& holder) const;
    int measureLines(int n);
    platform::ui::CGRect innerFrame(platform::ui::CGFloat width, platform::ui::CGFloat height) const;
    int wantedHeight() const;
    void changeHeight(int height);
    void updateScrolling(bool scroll);

    std::shared_ptr<GrowingTextViewInternal> internalTextView_;
    std::weak_ptr<platform::Object> delegate_;
    platform::ui::UIEdgeInsets contentInset_;
    int minHeight_ = 0;
    int maxHeight_ = 0;
    int minNumberOfLines_ = 1;
    int maxNumberOfLines_ = 3;
    bool animateHeightChange_ = true;
};

}  // namespace app::media
