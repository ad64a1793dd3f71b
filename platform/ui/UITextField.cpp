/*
 * Implements a single-line editable text control on top of UIControl. Setters store state and ask
 * for a redraw or a relayout. becomeFirstResponder and resignFirstResponder open and close an
 * editing session, and replaceCharactersInRange and pressReturn need that session to be open.
 * Typing goes through replaceCharactersInRange, which clamps a UTF-16 range, asks the weakly held
 * delegate, splices the UTF-8 text and then sends the change events through textChanged.
 * layoutSubviews pins the left and right views to the edges, textRectForBounds fits the text
 * between them, and drawRect paints the border and then the text, placeholder or bullets.
 */
#include "platform/ui/UITextField.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Utf.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITouch.h"

namespace platform::ui {

namespace {
// Yields nullptr for a missing delegate or one that does not derive from UITextFieldDelegate.
// Callers then skip every should-question, which counts as a yes.
UITextFieldDelegate* roleOf(const std::shared_ptr<Object>& d) { return dynamic_cast<UITextFieldDelegate*>(d.get()); }

// The corner radius of the rounded-rect border.
constexpr double kRoundedFieldRadius = 6;

// UITextFieldViewModeNever matches no branch, so it always yields false. For example, WhileEditing
// with editing false yields false.
bool shows(UITextFieldViewMode mode, bool editing) {
    return mode == UITextFieldViewModeAlways || (mode == UITextFieldViewModeWhileEditing && editing) ||
           (mode == UITextFieldViewModeUnlessEditing && !editing);
}
}  // namespace

// With no background colour and a non-opaque view, what lies behind shows through unless a border
// style paints the field.
void UITextField::initWithFrame(const CGRect& frame) {
    UIControl::initWithFrame(frame);
    font_ = UIFont::systemFontOfSize(12);
    textColor_ = UIColor::blackColor();
    setBackgroundColor(nullptr);
    setOpaque(false);
    setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
}

void UITextField::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void UITextField::setPlaceholder(std::string p) {
    placeholder_ = std::move(p);
    setNeedsDisplay();
}

void UITextField::setFont(UIFontRef font) {
    // A null font falls back to the 12-point system font, so this setter never leaves font_ null.
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(12);
    setNeedsDisplay();
}

void UITextField::setTextColor(UIColorRef c) {
    textColor_ = std::move(c);
    setNeedsDisplay();
}

void UITextField::setTextAlignment(NSTextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

// The radius is reset only when leaving the rounded style, so switching between the other styles
// leaves the layer's radius untouched.
void UITextField::setBorderStyle(UITextBorderStyle s) {
    // A rounded field's background colour fills its rounded shape only, as the platform's does:
    // its corners show what lies behind.
    if (s == UITextBorderStyleRoundedRect) layer()->setCornerRadius(kRoundedFieldRadius);
    else if (borderStyle_ == UITextBorderStyleRoundedRect) layer()->setCornerRadius(0);
    borderStyle_ = s;
    setNeedsDisplay();
}

void UITextField::setSecureTextEntry(bool b) {
    secure_ = b;
    setNeedsDisplay();
}

void UITextField::setLeftView(std::shared_ptr<UIView> v) {
    // The old view is detached only while it is still this field's subview, so a view since moved
    // elsewhere keeps its new parent.
    if (leftView_ && leftView_->superview().get() == this) leftView_->removeFromSuperview();
    leftView_ = std::move(v);
    setNeedsLayout();
    // Laying out at once places and adds the new view now rather than at the next layout pass.
    layoutSubviews();
}

void UITextField::setLeftViewMode(UITextFieldViewMode m) {
    leftMode_ = m;
    layoutSubviews();
}

void UITextField::setRightView(std::shared_ptr<UIView> v) {
    if (rightView_ && rightView_->superview().get() == this) rightView_->removeFromSuperview();
    rightView_ = std::move(v);
    layoutSubviews();
}

void UITextField::setRightViewMode(UITextFieldViewMode m) {
    rightMode_ = m;
    layoutSubviews();
}

// ---- editing ----

void UITextField::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // Only the first touch is tested, and an empty set counts as outside. Editing begins after the
    // base control has handled the touch-up.
    const bool inside = !touches.empty() && pointInside(touches.front()->locationInView(this), event);
    UIControl::touchesEnded(touches, event);
    if (inside && isEnabled() && !isFirstResponder()) becomeFirstResponder();
}

bool UITextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // The strong reference keeps the field alive while delegate callbacks and action handlers run,
    // even if one of them drops its last other owner.
    auto keep = selfAs<UITextField>();
    // The delegate is locked once, so the same object answers the should-question and receives the
    // did-call.
    auto d = delegate_.lock();
    // The delegate is asked before anything changes, so a refusal leaves the field untouched.
    if (auto* r = roleOf(d); r && !r->textFieldShouldBeginEditing(*this)) return false;
    {
        UIKeyboard::Handover handover;  // the input giving way keeps the keyboard up
        if (!UIControl::becomeFirstResponder()) return false;
    }
    editing_ = true;
    // Clearing here bypasses the delegate and sends no change events.
    if (clearsOnBegin_) text_.clear();
    if (auto* r = roleOf(d)) r->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    NotificationCenter::defaultCenter().post(UITextFieldTextDidBeginEditingNotification, keep);
    UIKeyboard::textInputDidBeginEditing();
    // Relayout shows or hides the side views whose modes depend on editing.
    layoutSubviews();
    setNeedsDisplay();
    return true;
}

bool UITextField::resignFirstResponder() {
    // A field that is not first responder defers to the base without delegate calls or events.
    if (!isFirstResponder()) return UIControl::resignFirstResponder();
    auto keep = selfAs<UITextField>();
    auto d = delegate_.lock();
    if (auto* r = roleOf(d); r && !r->textFieldShouldEndEditing(*this)) return false;
    // shouldEndEditing is asked before resigning, so a refusal keeps the field editing and first
    // responder.
    if (!UIControl::resignFirstResponder()) return false;
    editing_ = false;
    if (auto* r = roleOf(d)) r->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    NotificationCenter::defaultCenter().post(UITextFieldTextDidEndEditingNotification, keep);
    UIKeyboard::textInputDidEndEditing();
    layoutSubviews();
    setNeedsDisplay();
    return true;
}

// This is the shared tail of every change made by typing or clearing, and it posts the field
// itself as the notification's object.
void UITextField::textChanged() {
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventEditingChanged);
    NotificationCenter::defaultCenter().post(UITextFieldTextDidChangeNotification, selfAs<Object>());
}

bool UITextField::replaceCharactersInRange(NSRange range, const std::string& replacement) {
    if (!editing_) return false;
    // Clamping example: for "abc" (length 3), the range {5,2} becomes {3,0}, an insertion at the
    // end. The delegate sees the clamped range.
    size_t length = utf::utf16Length(text_);
    range.location = std::min(range.location, length);
    range.length = std::min(range.length, length - range.location);
    auto keep = selfAs<UITextField>();
    auto d = delegate_.lock();
    if (auto* r = roleOf(d); r && !r->textFieldShouldChangeCharactersInRange(*this, range, replacement)) return false;
    // The text is stored as UTF-8, so UTF-16 indexes are mapped to byte offsets. For example, in
    // "éa" the index 1 maps to byte 2.
    size_t from = utf::byteOffsetOfUtf16Index(text_, range.location);
    size_t to = utf::byteOffsetOfUtf16Index(text_, range.location + range.length);
    text_.replace(from, to - from, replacement);
    textChanged();
    return true;
}

bool UITextField::insertText(const std::string& text) {
    // The field keeps no caret, so inserted text always goes at the end.
    return replaceCharactersInRange(NSMakeRange(utf::utf16Length(text_), 0), text);
}

bool UITextField::deleteBackward() {
    if (text_.empty()) return false;
    // The loop steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte of the last
    // character. For "aé" (bytes 61 C3 A9), start goes 2 → 1 and at is 1, so the range {1,1} is
    // deleted. A four-byte character yields a range of two UTF-16 units.
    size_t start = text_.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) --start;
    size_t at = utf::utf16IndexOfByteOffset(text_, start);
    return replaceCharactersInRange(NSMakeRange(at, utf::utf16Length(text_) - at), "");
}

bool UITextField::clearText() {
    auto keep = selfAs<UITextField>();
    auto d = delegate_.lock();
    // shouldClear is asked even when the text is already empty. Empty text then returns false and
    // sends nothing. Clearing does not require editing.
    if (auto* r = roleOf(d); r && !r->textFieldShouldClear(*this)) return false;
    if (text_.empty()) return false;
    text_.clear();
    textChanged();
    return true;
}

bool UITextField::pressReturn() {
    if (!editing_) return false;
    auto keep = selfAs<UITextField>();
    auto d = delegate_.lock();
    bool agreed = true;
    // Without a delegate, agreed stays true and the did-end-on-exit event is sent.
    if (auto* r = roleOf(d)) agreed = r->textFieldShouldReturn(*this);
    if (agreed) sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
    return agreed;
}

// ---- layout and drawing ----

CGRect UITextField::textRectForBounds(const CGRect& b) const {
    // Example: a width of 200 with a rounded border and a 20-wide left view showing gives left 28,
    // right 8 and text width 164. The width is clamped at 0.
    CGFloat left = borderStyle_ == UITextBorderStyleNone ? 0 : 8, right = left;
    if (leftView_ && shows(leftMode_, editing_)) left += leftView_->frame().size.width;
    if (rightView_ && shows(rightMode_, editing_)) right += rightView_->frame().size.width;
    return CGRectMake(b.origin.x + left, b.origin.y, std::max<CGFloat>(0, b.size.width - left - right), b.size.height);
}

void UITextField::layoutSubviews() {
    CGRect b = bounds();
    // Each view keeps its own size, sits at its edge and is vertically centred with floor. For
    // example, a bounds height of 31 and a view height of 20 give a y offset of 5.
    auto place = [&](const std::shared_ptr<UIView>& v, UITextFieldViewMode mode, bool leftSide) {
        if (!v) return;
        if (!shows(mode, editing_)) {
            // A hidden view is removed only if this field still parents it.
            if (v->superview().get() == this) v->removeFromSuperview();
            return;
        }
        CGSize s = v->frame().size;
        v->setFrame(CGRectMake(leftSide ? b.origin.x : b.origin.x + b.size.width - s.width,
                               b.origin.y + std::floor((b.size.height - s.height) / 2), s.width, s.height));
        if (v->superview().get() != this) addSubview(v);
    };
    place(leftView_, leftMode_, true);
    place(rightView_, rightMode_, false);
}

void UITextField::drawRect(const CGRect&) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    CGRect b = bounds();
    // The save/restore keeps the border's colours and line width from carrying over to the text
    // drawing.
    ctx->saveGState();
    switch (borderStyle_) {
        case UITextBorderStyleRoundedRect:
            // White unless the layer has filled the shape with a colour of the field's own.
            if (!backgroundColor() || backgroundColor()->alpha() <= 0) {
                ctx->setFillColorWithColor(UIColor::whiteColor());
                // The 0.5 inset keeps the centred 1-point stroke wholly inside the bounds.
                ctx->addPath(roundedRectPath(CGRectInset(b, 0.5, 0.5), kRoundedFieldRadius));
                ctx->fillPath();
            }
            ctx->setStrokeColorWithColor(UIColor::colorWithWhite(0.6, 1));
            ctx->setLineWidth(1);
            ctx->addPath(roundedRectPath(CGRectInset(b, 0.5, 0.5), kRoundedFieldRadius));
            ctx->strokePath();
            break;
        case UITextBorderStyleLine:
        case UITextBorderStyleBezel:
            ctx->setStrokeColorWithColor(borderStyle_ == UITextBorderStyleLine ? UIColor::blackColor()
                                                                               : UIColor::colorWithWhite(0.5, 1));
            ctx->setLineWidth(1);
            ctx->strokeRect(CGRectInset(b, 0.5, 0.5));
            break;
        default: break;
    }
    ctx->restoreGState();
    std::string shown = text_;
    bool placeholder = shown.empty();
    // Empty text shows the placeholder. Secure text shows one bullet for each decoded character,
    // never the text itself.
    if (placeholder) shown = placeholder_;
    else if (secure_)
        shown = [&] {
            std::string dots;
            for (size_t i = 0, n = decodeUtf8(text_).size(); i < n; ++i) dots += "\u2022";
            return dots;
        }();
    // Nothing is drawn when both the text and the placeholder are empty.
    if (shown.empty() || !font_) return;
    CGRect r = textRectForBounds(b);
    CGFloat lh = font_->lineHeight();
    // The line is centred in the text rect. For example, a height of 31 and a line height of 15
    // give an offset of 8. Overflow is truncated at the tail.
    CGRect line = CGRectMake(r.origin.x, r.origin.y + std::floor((r.size.height - lh) / 2), r.size.width, lh);
    ctx->setFillColorWithColor(placeholder ? UIColor::colorWithWhite(0.7, 1) : textColor_);
    string_drawing::drawInRect(shown, line, font_, NSLineBreakByTruncatingTail, alignment_);
}

void UITextField::describeAttributes(std::string& out) const {
    UIControl::describeAttributes(out);
    // Secure text is replaced by a marker, so descriptions never carry it.
    if (!text_.empty()) out += " text=" + quotedText(secure_ ? std::string("<secure>") : text_);
    if (!placeholder_.empty()) out += " placeholder=" + quotedText(placeholder_);
    if (editing_) out += " editing";
}

}  // namespace platform::ui
