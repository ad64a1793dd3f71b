/*
 * Implements a scrolling, word-wrapped editable text area on UIScrollView. Text, font and bounds
 * changes recompute the content size from sizeThatFits, which is the wrapped height plus an
 * 8-point inset above and below. While editing, keepCaretInSight scrolls to the selection's line.
 * becomeFirstResponder and resignFirstResponder bracket editing, and replaceTextInRange is the
 * path for typing: it clamps a UTF-16 range, asks the delegate, splices the UTF-8 text, puts the
 * caret after the replacement and then notifies. drawRect wraps the text again on each draw and
 * paints only the lines wholly inside the visible bounds.
 */
#include "platform/ui/UITextView.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Utf.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UILabel.h"

namespace platform::ui {

namespace {
constexpr CGFloat kInset = 8;  // the text area's margin on every side
// The part of a line's height above and below its glyphs: an edge cutting no deeper cuts none.
constexpr CGFloat kGlyphFreeShare = 1.0 / 6;
}  // namespace

void UITextView::initWithFrame(const CGRect& frame) {
    UIScrollView::initWithFrame(frame);
    font_ = UIFont::systemFontOfSize(12);
    textColor_ = UIColor::blackColor();
    setBackgroundColor(UIColor::whiteColor());
    setAlwaysBounceVertical(true);
    // The content size is computed from the initial frame.
    updateContentSize();
}

// holder keeps the delegate alive while the returned raw pointer is used. The result is nullptr
// when there is no delegate or it is not a text-view delegate.
UITextViewDelegate* UITextView::role(std::shared_ptr<Object>& holder) const {
    holder = delegate();
    return dynamic_cast<UITextViewDelegate*>(holder.get());
}

void UITextView::setText(std::string text) {
    text_ = std::move(text);
    // The caret moves to the end in UTF-16 units. For example, "héllo" gives {5,0}.
    selection_ = NSMakeRange(utf::utf16Length(text_), 0);
    updateContentSize();
    setNeedsDisplay();
    if (editing_) keepCaretInSight();
}

void UITextView::setFont(UIFontRef font) {
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(12);
    updateContentSize();
    setNeedsDisplay();
}

void UITextView::setTextColor(UIColorRef c) {
    textColor_ = std::move(c);
    setNeedsDisplay();
}

void UITextView::setTextAlignment(NSTextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void UITextView::setEditable(bool b) {
    editable_ = b;
    // Turning editing off ends any ongoing edit. The delegate may refuse, leaving the view first
    // responder while not editable.
    if (!b && isFirstResponder()) resignFirstResponder();
}

void UITextView::setSelectedRange(NSRange range) {
    size_t length = utf::utf16Length(text_);
    range.location = std::min(range.location, length);
    range.length = std::min(range.length, length - range.location);
    // Equal ranges return early, so textViewDidChangeSelection fires only on a real change.
    // setText and replaceTextInRange set the selection directly, without this callback.
    if (range == selection_) return;
    selection_ = range;
    std::shared_ptr<Object> holder;
    if (auto* r = role(holder)) r->textViewDidChangeSelection(*this);
}

CGSize UITextView::sizeThatFits(CGSize size) const {
    // Example: a width of 100 wraps the text at 84.
    CGFloat width = std::max<CGFloat>(0, size.width - 2 * kInset);
    CGFloat h =
        text_.empty() || !font_
            ? (font_ ? font_->lineHeight() : 0)
            : string_drawing::sizeWithFont(text_, font_, CGSizeMake(width, 0), NSLineBreakByWordWrapping).height;
    return CGSizeMake(size.width, h + 2 * kInset);
}

void UITextView::updateContentSize() {
    CGSize b = bounds().size;
    // The content width equals the bounds width, so the text adds only vertical scroll range.
    setContentSize(CGSizeMake(b.width, sizeThatFits(b).height));
}

void UITextView::boundsSizeDidChange(CGSize oldSize) {
    UIScrollView::boundsSizeDidChange(oldSize);
    // A new bounds size rewraps the text, which can move the caret's line.
    updateContentSize();
    if (editing_) keepCaretInSight();
}

// A view with no size yet has no sight to keep the caret in: scrolling it would hide the top
// of the text once it is laid out.
void UITextView::keepCaretInSight() {
    // The view must be more than 16 points in each direction.
    if (bounds().size.height <= 2 * kInset || bounds().size.width <= 2 * kInset) return;
    scrollRangeToVisible(selection_);
}

void UITextView::scrollRangeToVisible(NSRange range) {
    // The wrapped height of the text up to the range's end gives the bottom of the caret's line.
    size_t at = utf::byteOffsetOfUtf16Index(text_, range.location + range.length);
    CGFloat width = std::max<CGFloat>(0, bounds().size.width - 2 * kInset);
    CGFloat y = at == 0 || !font_ ? 0
                                  : string_drawing::sizeWithFont(std::string_view(text_).substr(0, at), font_,
                                                                 CGSizeMake(width, 0), NSLineBreakByWordWrapping)
                                        .height;
    CGFloat lh = font_ ? font_->lineHeight() : 0;
    // The rectangle starts one line above that bottom, clamped at 0, and spans a line plus 16
    // points. For example, a line height of 15 and a prefix height of 45 give y 30 and height 31.
    scrollRectToVisible(CGRectMake(0, std::max<CGFloat>(0, y - lh), 1, lh + 2 * kInset), false);
}

void UITextView::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    UIScrollView::touchesEnded(touches, event);
    // Any tap on an editable view begins editing, after the scroll view's own handling.
    if (editable_ && !isFirstResponder()) becomeFirstResponder();
}

bool UITextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto keep = selfAs<UITextView>();
    std::shared_ptr<Object> holder;
    // The delegate is asked before the responder changes, so a refusal changes nothing.
    if (auto* r = role(holder); r && !r->textViewShouldBeginEditing(*this)) return false;
    {
        UIKeyboard::Handover handover;  // the input giving way keeps the keyboard up
        if (!UIScrollView::becomeFirstResponder()) return false;
    }
    editing_ = true;
    // The caret is scrolled into sight only after editing_ is set, matching the checks elsewhere.
    keepCaretInSight();
    if (auto* r = role(holder)) r->textViewDidBeginEditing(*this);
    NotificationCenter::defaultCenter().post(UITextViewTextDidBeginEditingNotification, keep);
    UIKeyboard::textInputDidBeginEditing();
    return true;
}

bool UITextView::resignFirstResponder() {
    if (!isFirstResponder()) return UIScrollView::resignFirstResponder();
    auto keep = selfAs<UITextView>();
    std::shared_ptr<Object> holder;
    // A refusal from the delegate keeps the view editing and first responder.
    if (auto* r = role(holder); r && !r->textViewShouldEndEditing(*this)) return false;
    if (!UIScrollView::resignFirstResponder()) return false;
    editing_ = false;
    if (auto* r = role(holder)) r->textViewDidEndEditing(*this);
    NotificationCenter::defaultCenter().post(UITextViewTextDidEndEditingNotification, keep);
    UIKeyboard::textInputDidEndEditing();
    return true;
}

bool UITextView::replaceTextInRange(NSRange range, const std::string& replacement) {
    if (!editing_) return false;
    size_t length = utf::utf16Length(text_);
    range.location = std::min(range.location, length);
    range.length = std::min(range.length, length - range.location);
    auto keep = selfAs<UITextView>();
    std::shared_ptr<Object> holder;
    if (auto* r = role(holder); r && !r->textViewShouldChangeTextInRange(*this, range, replacement)) return false;
    size_t from = utf::byteOffsetOfUtf16Index(text_, range.location);
    size_t to = utf::byteOffsetOfUtf16Index(text_, range.location + range.length);
    text_.replace(from, to - from, replacement);
    // The caret lands after the replacement. For example, replacing {2,3} with "xy" gives {4,0}.
    selection_ = NSMakeRange(range.location + utf::utf16Length(replacement), 0);
    // The content size is updated before the scroll, so the caret's position is checked against
    // the new size.
    updateContentSize();
    setNeedsDisplay();
    keepCaretInSight();
    if (auto* r = role(holder)) r->textViewDidChange(*this);
    NotificationCenter::defaultCenter().post(UITextViewTextDidChangeNotification, keep);
    return true;
}

// A non-empty selection is overwritten by the inserted text.
bool UITextView::insertText(const std::string& text) { return replaceTextInRange(selection_, text); }

bool UITextView::deleteBackward() {
    // A non-empty selection is deleted whole. A caret at 0 deletes nothing.
    if (selection_.length > 0) return replaceTextInRange(selection_, "");
    if (selection_.location == 0) return false;
    size_t end = utf::byteOffsetOfUtf16Index(text_, selection_.location);
    // The loop steps back from the byte before the caret over UTF-8 continuation bytes. For "aé"
    // with the caret at 2, start goes 2 → 1 and the range {1,1} is deleted.
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) --start;
    size_t at = utf::utf16IndexOfByteOffset(text_, start);
    return replaceTextInRange(NSMakeRange(at, selection_.location - at), "");
}

// Only lines whole in the visible part are drawn: a line the edge would cut through its glyphs
// waits until the view scrolls to it.
void UITextView::drawRect(const CGRect&) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx || text_.empty() || !font_) return;
    const CGFloat width = std::max<CGFloat>(0, contentSize().width - 2 * kInset);
    const TextLayout layout = TextMeasurer::shared().layout(text_, *font_, width, 0, NSLineBreakByWordWrapping);
    const CGFloat lineHeight = layout.lineHeight;
    // The slack is one twelfth of a line. For example, a line height of 18 gives 1.5: a line
    // crossing an edge by no more than that is still drawn.
    const CGFloat slack = lineHeight * kGlyphFreeShare / 2;
    const CGRect visible = bounds();
    ctx->setFillColorWithColor(textColor_);
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const TextLine& line = layout.lines[i];
        // Line tops are in content coordinates, as are the scroll view's bounds.
        const CGFloat top = kInset + lineHeight * static_cast<CGFloat>(i);
        if (top + slack < CGRectGetMinY(visible) || top + lineHeight - slack > CGRectGetMaxY(visible)) continue;
        CGFloat x = kInset;
        // Centred and right-aligned lines are offset within the wrapped width, using each line's
        // own width.
        if (alignment_ == NSTextAlignmentCenter) x += (width - line.width) / 2;
        if (alignment_ == NSTextAlignmentRight) x += width - line.width;
        ctx->showTextLine(line.text, CGRectMake(x, top, line.width, lineHeight), *font_);
    }
}

void UITextView::describeAttributes(std::string& out) const {
    UIScrollView::describeAttributes(out);
    if (!text_.empty()) out += " text=" + quotedText(text_);
    if (editing_) out += " editing";
}

}  // namespace platform::ui
