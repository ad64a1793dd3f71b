/*
 * Wraps an inner text view and resizes itself to fit the text between two measured heights.
 * measureLines derives each limit: it swaps in a probe text of n lines while the inner view is
 * hidden and detached from this delegate, reads the content height, and puts the real text back.
 * Each edit arrives through textViewDidChange, which derives the wanted height, resizes either
 * directly or through a short animation, turns inner scrolling on once the content reaches
 * maxHeight, and forwards the event. The delegate is held weakly and reached through role, whose
 * holder keeps it alive for the length of each call.
 */
#include "src/app/media/views/GrowingTextView.h"

#include <algorithm>

#include "platform/ui/UIFont.h"

namespace app::media {

using namespace platform::ui;

namespace {

constexpr const char* kInitialFontName = "Helvetica";
constexpr double kInitialFontSize = 13;
// One line of the measuring text, and the lines that follow it.
constexpr const char* kMeasureFirstLine = "-";
// Each further probe line is a line break plus a short line of text, so a probe built for n has n
// rows.
constexpr const char* kMeasureNextLine = "\n|W|";

}  // namespace

// ---- set-up ----

void GrowingTextView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    // The inner view starts at the full frame; innerFrame applies the insets later, on layout and
    // resize.
    internalTextView_ = GrowingTextViewInternal::create(CGRectMake(0, 0, frame.size.width, frame.size.height));
    internalTextView_->setDelegate(selfAs<GrowingTextView>());
    internalTextView_->setScrollEnabled(false);
    internalTextView_->setFont(UIFont::fontWithName(kInitialFontName, kInitialFontSize));
    internalTextView_->setContentInset(UIEdgeInsets{});
    internalTextView_->setShowsHorizontalScrollIndicator(false);
    internalTextView_->setText(kMeasureFirstLine);
    addSubview(internalTextView_);
    // minHeight starts as the inner view's height with the one-line probe set; the probe is then
    // cleared.
    minHeight_ = static_cast<int>(internalTextView_->frame().size.height);
    minNumberOfLines_ = 1;
    animateHeightChange_ = true;
    internalTextView_->setText("");
    // Runs last because it measures with the font set above and its sizeToFit uses the minHeight
    // already known.
    setMaxNumberOfLines(3);
}

GrowingTextViewDelegate* GrowingTextView::role(std::shared_ptr<platform::Object>& holder) const {
    // The holder keeps the delegate alive while the raw pointer is used; dynamic_cast yields null
    // for a delegate that is not a GrowingTextViewDelegate.
    holder = delegate_.lock();
    return dynamic_cast<GrowingTextViewDelegate*>(holder.get());
}

// ---- lines ----

int GrowingTextView::measureLines(int n) {
    const std::string saved = internalTextView_->text();
    // Detaching stops the probe text from reaching textViewDidChange, which would resize the view
    // and notify the delegate in the middle of measuring; hiding keeps the probe off screen.
    internalTextView_->setDelegate(nullptr);
    internalTextView_->setHidden(true);
    std::string probe = kMeasureFirstLine;
    // For n = 3 the probe has three rows and its content height becomes the cap; n of 1 or less
    // leaves the single-row probe.
    for (int i = 1; i < n; ++i) probe += kMeasureNextLine;
    internalTextView_->setText(probe);
    const int height = static_cast<int>(internalTextView_->contentSize().height);
    internalTextView_->setText(saved);
    internalTextView_->setHidden(false);
    internalTextView_->setDelegate(selfAs<GrowingTextView>());
    return height;
}

void GrowingTextView::setMaxNumberOfLines(int n) {
    // The height is stored before the count and before sizeToFit, so sizing already sees the new
    // limit.
    maxHeight_ = measureLines(n);
    maxNumberOfLines_ = n;
    sizeToFit();
}

void GrowingTextView::setMinNumberOfLines(int n) {
    minHeight_ = measureLines(n);
    minNumberOfLines_ = n;
    sizeToFit();
}

CGRect GrowingTextView::innerFrame(CGFloat width, CGFloat height) const {
    // One rule for the inner view's place wherever its frame is set.
    return CGRectMake(contentInset_.left, contentInset_.top - contentInset_.bottom,
                      width - (contentInset_.left + contentInset_.right), height);
}

void GrowingTextView::setContentInset(const UIEdgeInsets& inset) {
    contentInset_ = inset;
    // The inner frame takes the new inset first, then both limits are measured again in it; the
    // minimum is measured last, so the final sizeToFit sees both new limits.
    internalTextView_->setFrame(innerFrame(frame().size.width, frame().size.height));
    setMaxNumberOfLines(maxNumberOfLines_);
    setMinNumberOfLines(minNumberOfLines_);
}

// ---- growing ----

int GrowingTextView::wantedHeight() const {
    int height = static_cast<int>(internalTextView_->contentSize().height);
    // Empty text snaps to minHeight whatever its content height. With min 30 and max 70, a content
    // height of 20 gives 30, 50 gives 50, and 90 gives 70.
    if (height < minHeight_ || !internalTextView_->hasText()) height = minHeight_;
    // Capped before comparing: at the maximum, more text changes no height.
    return std::min(height, maxHeight_);
}

void GrowingTextView::textViewDidChange(UITextView&) {
    const int contentHeight = static_cast<int>(internalTextView_->contentSize().height);
    const int height = wantedHeight();
    // The height changes only when it actually differs, so typing within one line starts no
    // animation and sends no height callbacks.
    if (static_cast<int>(internalTextView_->frame().size.height) != height) changeHeight(height);
    // Scrolling is judged on the uncapped content height, so it turns on exactly when the text
    // reaches or passes maxHeight.
    updateScrolling(internalTextView_->hasText() && contentHeight >= maxHeight_);
    std::shared_ptr<platform::Object> holder;
    if (auto* d = role(holder)) d->growingTextViewDidChange(*this);
}

void GrowingTextView::changeHeight(int height) {
    // Without animation, willChangeHeight (inside resizeTextView) and didChangeHeight both fire
    // before this returns.
    if (!animateHeightChange_) {
        resizeTextView(height);
        std::shared_ptr<platform::Object> holder;
        if (auto* d = role(holder)) d->growingTextViewDidChangeHeight(*this, static_cast<float>(height));
        return;
    }
    // Both blocks capture a weak reference, so a view released during the animation is not kept
    // alive and gets no callback; BeginFromCurrentState lets a new change start from the height
    // already on screen.
    std::weak_ptr<GrowingTextView> weak = selfAs<GrowingTextView>();
    UIView::animateWithDuration(
        kHeightAnimationDuration, 0,
        UIViewAnimationOptionAllowUserInteraction | UIViewAnimationOptionBeginFromCurrentState,
        [weak, height] {
            if (auto self = weak.lock()) self->resizeTextView(height);
        },
        [weak, height](bool) {
            auto self = weak.lock();
            if (!self) return;
            std::shared_ptr<platform::Object> holder;
            if (auto* d = self->role(holder)) d->growingTextViewDidChangeHeight(*self, static_cast<float>(height));
        });
}

void GrowingTextView::updateScrolling(bool scroll) {
    // Returns early when nothing changes, so the indicators are not flashed again on every
    // keystroke.
    if (scroll == internalTextView_->isScrollEnabled()) return;
    internalTextView_->setScrollEnabled(scroll);
    // The flash shows that the text now scrolls inside the capped height.
    if (scroll) internalTextView_->flashScrollIndicators();
}

void GrowingTextView::resizeTextView(int height) {
    std::shared_ptr<platform::Object> holder;
    // Fires before either frame changes; when animated, it runs inside the animation block.
    if (auto* d = role(holder)) d->growingTextViewWillChangeHeight(*this, static_cast<float>(height));
    CGRect own = frame();
    own.size.height = height;
    setFrame(own);
    // The inner view takes the new height through the same inset rule as layoutSubviews.
    internalTextView_->setFrame(innerFrame(own.size.width, height));
}

void GrowingTextView::growDidStop() {
    std::shared_ptr<platform::Object> holder;
    if (auto* d = role(holder)) d->growingTextViewDidChangeHeight(*this, static_cast<float>(frame().size.height));
}

CGSize GrowingTextView::sizeThatFits(CGSize size) const {
    // Only empty text changes the answer, to minHeight; the null check covers calls made before
    // the inner view exists.
    if (!internalTextView_ || internalTextView_->text().empty()) size.height = minHeight_;
    return size;
}

void GrowingTextView::layoutSubviews() {
    UIView::layoutSubviews();
    // The inset rule is applied again on every layout, so frame changes from outside keep it.
    internalTextView_->setFrame(innerFrame(bounds().size.width, bounds().size.height));
}

// ---- responder ----

bool GrowingTextView::becomeFirstResponder() {
    (void)UIView::becomeFirstResponder();  // answers NO: the view itself takes no keyboard
    // The answer is the inner view's, because it is the inner view that takes the keyboard.
    return internalTextView_->becomeFirstResponder();
}

bool GrowingTextView::resignFirstResponder() {
    (void)UIView::resignFirstResponder();
    return internalTextView_->resignFirstResponder();
}

bool GrowingTextView::isFirstResponder() const { return internalTextView_->isFirstResponder(); }

// A touch anywhere on the wrapper focuses the inner view.
void GrowingTextView::touchesEnded(const UITouchSet&, UIEvent*) { (void)internalTextView_->becomeFirstResponder(); }

// ---- the inner view's delegate ----

bool GrowingTextView::textViewShouldBeginEditing(UITextView&) {
    std::shared_ptr<platform::Object> holder;
    auto* d = role(holder);
    // With no delegate, editing may begin.
    return d ? d->growingTextViewShouldBeginEditing(*this) : true;
}

bool GrowingTextView::textViewShouldEndEditing(UITextView&) {
    std::shared_ptr<platform::Object> holder;
    auto* d = role(holder);
    return d ? d->growingTextViewShouldEndEditing(*this) : true;
}

void GrowingTextView::textViewDidBeginEditing(UITextView&) {
    std::shared_ptr<platform::Object> holder;
    if (auto* d = role(holder)) d->growingTextViewDidBeginEditing(*this);
}

void GrowingTextView::textViewDidEndEditing(UITextView&) {
    std::shared_ptr<platform::Object> holder;
    if (auto* d = role(holder)) d->growingTextViewDidEndEditing(*this);
}

void GrowingTextView::textViewDidChangeSelection(UITextView&) {
    std::shared_ptr<platform::Object> holder;
    if (auto* d = role(holder)) d->growingTextViewDidChangeSelection(*this);
}

bool GrowingTextView::textViewShouldChangeTextInRange(UITextView&, NSRange range, const std::string& replacement) {
    // A deletion on empty text is refused, so it causes no change event.
    if (!internalTextView_->hasText() && replacement.empty()) return false;
    std::shared_ptr<platform::Object> holder;
    auto* d = role(holder);
    // A delegate that decides replacements decides all of them, including the return key, so the
    // return check below is skipped for it.
    if (d && d->handlesShouldChangeText()) return d->growingTextViewShouldChangeTextInRange(*this, range, replacement);
    // When the delegate takes the return key and accepts it, the newline is refused and the
    // keyboard is dismissed.
    if (replacement == "\n" && d && d->handlesShouldReturn() && d->growingTextViewShouldReturn(*this)) {
        (void)internalTextView_->resignFirstResponder();
        return false;
    }
    return true;
}

// ---- pass-through ----

void GrowingTextView::setText(const std::optional<std::string>& text) {
    internalTextView_->setText(text.value_or(""));
    // Runs the edit path, so height, scrolling and the delegate all follow the new text.
    textViewDidChange(*internalTextView_);
}

std::string GrowingTextView::text() const { return internalTextView_->text(); }

void GrowingTextView::setFont(UIFontRef font) {
    internalTextView_->setFont(std::move(font));
    // Both limits depend on the font's line height, so they are measured again.
    setMaxNumberOfLines(maxNumberOfLines_);
    setMinNumberOfLines(minNumberOfLines_);
}

UIFontRef GrowingTextView::font() const { return internalTextView_->font(); }

void GrowingTextView::setBackgroundColor(UIColorRef color) {
    UIView::setBackgroundColor(color);
    // The base's set-up sets a colour before the inner view exists.
    if (internalTextView_) internalTextView_->setBackgroundColor(std::move(color));
}

UIColorRef GrowingTextView::backgroundColor() const { return internalTextView_->backgroundColor(); }

void GrowingTextView::setTextColor(UIColorRef color) { internalTextView_->setTextColor(std::move(color)); }
UIColorRef GrowingTextView::textColor() const { return internalTextView_->textColor(); }
void GrowingTextView::setTextAlignment(NSTextAlignment a) { internalTextView_->setTextAlignment(a); }
NSTextAlignment GrowingTextView::textAlignment() const { return internalTextView_->textAlignment(); }
void GrowingTextView::setSelectedRange(NSRange range) { internalTextView_->setSelectedRange(range); }
NSRange GrowingTextView::selectedRange() const { return internalTextView_->selectedRange(); }
void GrowingTextView::setEditable(bool b) { internalTextView_->setEditable(b); }
bool GrowingTextView::isEditable() const { return internalTextView_->isEditable(); }
void GrowingTextView::setReturnKeyType(int type) { internalTextView_->setReturnKeyType(type); }
int GrowingTextView::returnKeyType() const { return internalTextView_->returnKeyType(); }
void GrowingTextView::setEnablesReturnKeyAutomatically(bool b) {
    internalTextView_->setEnablesReturnKeyAutomatically(b);
}
bool GrowingTextView::enablesReturnKeyAutomatically() const {
    return internalTextView_->enablesReturnKeyAutomatically();
}
void GrowingTextView::setDataDetectorTypes(unsigned types) { internalTextView_->setDataDetectorTypes(types); }
unsigned GrowingTextView::dataDetectorTypes() const { return internalTextView_->dataDetectorTypes(); }
bool GrowingTextView::hasText() const { return internalTextView_->hasText(); }
void GrowingTextView::scrollRangeToVisible(NSRange range) { internalTextView_->scrollRangeToVisible(range); }

}  // namespace app::media
