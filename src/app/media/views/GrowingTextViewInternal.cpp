#include "src/app/media/views/GrowingTextViewInternal.h"

namespace app::media {

using namespace platform::ui;

namespace {
// The bottom inset kept while the text scrolls short of its end.
constexpr CGFloat kScrollingBottomInset = 8;
}  // namespace

void GrowingTextViewInternal::setText(std::string text) {
    const bool scrolling = isScrollEnabled();
    setScrollEnabled(true);
    UITextView::setText(std::move(text));
    setScrollEnabled(scrolling);
}

void GrowingTextViewInternal::setVerticalInsets(CGFloat top, CGFloat bottom) {
    UIEdgeInsets inset = contentInset();
    // Unchanged insets are left alone: setting them moves the offset, which comes back here.
    if (inset.top == top && inset.bottom == bottom) return;
    inset.top = top;
    inset.bottom = bottom;
    UITextView::setContentInset(inset);
}

void GrowingTextViewInternal::setContentOffset(CGPoint offset) {
    // Only a real move corrects the insets (the scroll view re-applies the offset it has).
    if (offset == contentOffset()) {
        UITextView::setContentOffset(offset);
        return;
    }
    if (isDragging() || isDecelerating()) setVerticalInsets(0, 0);
    else if (isScrollEnabled() && offset.y < contentSize().height - frame().size.height + contentInset().bottom)
        setVerticalInsets(0, kScrollingBottomInset);
    UITextView::setContentOffset(offset);
}

void GrowingTextViewInternal::setContentInset(const UIEdgeInsets& given) {
    UIEdgeInsets inset = given;
    inset.top = 0;
    if (inset.bottom > kScrollingBottomInset) inset.bottom = 0;
    UITextView::setContentInset(inset);
}

void GrowingTextViewInternal::setContentSize(CGSize size) {
    if (size.height < contentSize().height) setVerticalInsets(0, 0);
    UITextView::setContentSize(size);
}

}  // namespace app::media
