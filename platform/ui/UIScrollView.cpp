/*
 * Treats the bounds origin as the content offset. Every offset change goes through setBounds,
 * which calls contentOffsetDidChange and then tells the delegate scrollViewDidScroll. The offset
 * range comes from the content size, the insets and the bounds size: clampToRange keeps an offset
 * inside it, and settledOffset also snaps to pages. The drag and zoom steps set flags that stop
 * inset changes from pulling the offset back mid-gesture. Animated calls schedule run-loop timers
 * and keep their ids, so a newer call cancels the older one's end callback.
 */
#include "platform/ui/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"

namespace platform::ui {

namespace {
constexpr double kAnimationDuration = 0.3;
}

void UIScrollView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    // Content outside the bounds is clipped, so only the part at the current offset shows.
    setClipsToBounds(true);
}

void UIScrollView::tellDelegate(const std::function<void(UIScrollViewDelegate&)>& f) const {
    auto d = delegate_.lock();
    // A delegate that is gone, or that lacks the scroll view delegate role, is skipped silently.
    if (auto* role = dynamic_cast<UIScrollViewDelegate*>(d.get())) f(*role);
}

void UIScrollView::tellDidScroll() {
    tellDelegate([this](UIScrollViewDelegate& d) { d.scrollViewDidScroll(*this); });
}

// Changing the content size does not pull the offset back into range.
void UIScrollView::setContentSize(CGSize size) { contentSize_ = size; }

void UIScrollView::setBounds(const CGRect& b) {
    CGPoint old = bounds().origin;
    UIView::setBounds(b);
    // Only a change of origin counts as scrolling, so a size-only bounds change tells no one.
    if (bounds().origin != old) {
        contentOffsetDidChange();
        tellDidScroll();
    }
}

void UIScrollView::setContentOffset(CGPoint offset) {
    CGRect b = bounds();
    if (b.origin == offset) return;
    // Keeps the size and moves only the origin.
    setBounds(CGRectMake(offset.x, offset.y, b.size.width, b.size.height));
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    // An animated scroll to the current offset starts no timer and sends no end callback.
    if (contentOffset() == offset) return;
    // Cancelling the pending timer means only the latest animated scroll reports its end.
    if (scrollAnimation_) RunLoop::current().cancelPerform(scrollAnimation_);
    setContentOffset(offset);
    // Captured weakly, so the timer does not keep the view alive and a freed view gets no
    // callback.
    std::weak_ptr<UIScrollView> weak = selfAs<UIScrollView>();
    scrollAnimation_ = RunLoop::current().performAfter(kAnimationDuration, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->scrollAnimation_ = 0;
        self->tellDelegate([&](UIScrollViewDelegate& d) { d.scrollViewDidEndScrollingAnimation(*self); });
    });
}

void UIScrollView::setContentInset(const UIEdgeInsets& inset) {
    inset_ = inset;
    // At rest, an offset the new insets leave out of range comes back into it (a refresh header
    // that closes scrolls the list back to its top).
    if (!dragging_ && !decelerating_ && !zooming_) setContentOffset(clampToRange(contentOffset()));
}

CGPoint UIScrollView::minimumContentOffset() const { return {-inset_.left, -inset_.top}; }

CGPoint UIScrollView::maximumContentOffset() const {
    CGSize b = bounds().size;
    CGPoint lo = minimumContentOffset();
    // Example: content 320 x 1000, bounds 320 x 416, top inset 60 and bottom inset 0 give a y
    // range of -60 to 584. Content smaller than the bounds gives a maximum equal to the minimum.
    return {std::max(lo.x, contentSize_.width + inset_.right - b.width),
            std::max(lo.y, contentSize_.height + inset_.bottom - b.height)};
}

CGPoint UIScrollView::clampToRange(CGPoint o) const {
    CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
}

CGPoint UIScrollView::settledOffset(CGPoint offset) const {
    CGPoint o = clampToRange(offset);
    if (!paging_) return o;
    CGSize b = bounds().size;
    // Rounds to the nearest page and stops at the last page the content reaches. With pages of 320
    // and content of 1000 there are ceil(3.125) = 4 pages, and an offset of 500 rounds 1.5625 to
    // page 2, giving 640.
    auto snap = [](double v, double page, double content) {
        // Bounds with no size on this axis cannot page, so the clamped value is kept.
        if (page <= 0) return v;
        double pages = std::max(1.0, std::ceil(content / page));
        double k = std::clamp(std::round(v / page), 0.0, pages - 1);
        return k * page;
    };
    return {snap(o.x, b.width, contentSize_.width), snap(o.y, b.height, contentSize_.height)};
}

void UIScrollView::scrollRectToVisible(const CGRect& rectIn, bool animated) {
    // A rect with negative size becomes the same area with a positive size.
    CGRect r = CGRectStandardize(rectIn);
    CGRect b = bounds();
    CGPoint o = b.origin;
    // A rect starting before the view aligns its start. One running past the far edge aligns its
    // end, but never so far that its start leaves view. Example: with bounds y 0 and height 416, a
    // rect at y 500 with height 100 gives min(500, 184) = 184.
    if (r.origin.x < o.x) o.x = r.origin.x;
    else if (r.origin.x + r.size.width > o.x + b.size.width)
        o.x = std::min(r.origin.x, r.origin.x + r.size.width - b.size.width);
    if (r.origin.y < o.y) o.y = r.origin.y;
    else if (r.origin.y + r.size.height > o.y + b.size.height)
        o.y = std::min(r.origin.y, r.origin.y + r.size.height - b.size.height);
    // Clamped so a rect near the content's edges cannot scroll past the range.
    setContentOffset(clampToRange(o), animated);
}

// ---- dragging ----

bool UIScrollView::beginDragging() {
    // Refused while already dragging, so the flags and the will-begin callback happen once per
    // drag.
    if (!scrollEnabled_ || dragging_) return false;
    tracking_ = true;
    dragging_ = true;
    decelerating_ = false;
    tellDelegate([this](UIScrollViewDelegate& d) { d.scrollViewWillBeginDragging(*this); });
    return true;
}

bool UIScrollView::dragTo(CGPoint offset) {
    if (!dragging_) return false;
    CGSize b = bounds().size;
    CGPoint now = contentOffset();
    // An axis moves only when the content plus its insets overflows the bounds, or when
    // always-bounce is set for that axis. Otherwise that coordinate stays where it is.
    bool canX = contentSize_.width + inset_.left + inset_.right > b.width || bounceH_;
    bool canY = contentSize_.height + inset_.top + inset_.bottom > b.height || bounceV_;
    CGPoint o{canX ? offset.x : now.x, canY ? offset.y : now.y};
    // Without bouncing, the drag stops at the range's edges. With bouncing, it may pull past them.
    if (!bounces_) o = clampToRange(o);
    setContentOffset(o);
    return true;
}

bool UIScrollView::endDragging() {
    if (!dragging_) return false;
    tracking_ = false;
    CGPoint here = contentOffset();
    // The offset will move after release when it lies outside the range or between pages.
    bool willDecelerate = settledOffset(here) != here;
    tellDelegate([&](UIScrollViewDelegate& d) { d.scrollViewDidEndDragging(*this, willDecelerate); });
    // dragging_ is still true during didEndDragging, so a setContentInset made there does not
    // clamp. It is cleared only afterwards.
    dragging_ = false;
    // The delegate may have changed the insets: settle against the range as it is now.
    here = contentOffset();
    CGPoint target = settledOffset(here);
    if (willDecelerate) {
        // The deceleration is a single jump. isDecelerating is true only around it, including
        // inside the didScroll it triggers.
        decelerating_ = true;
        tellDelegate([this](UIScrollViewDelegate& d) { d.scrollViewWillBeginDecelerating(*this); });
        setContentOffset(target);
        decelerating_ = false;
        tellDelegate([this](UIScrollViewDelegate& d) { d.scrollViewDidEndDecelerating(*this); });
    } else if (target != here) {
        setContentOffset(target);
    }
    return true;
}

// ---- zooming ----

std::shared_ptr<UIView> UIScrollView::viewForZooming() {
    std::shared_ptr<UIView> v;
    // Stays null when there is no delegate, or the delegate has no zooming view.
    tellDelegate([&](UIScrollViewDelegate& d) { v = d.viewForZoomingInScrollView(*this); });
    return v;
}

// Stored as given. Each use orders the two limits, so a minimum above the maximum still works.
void UIScrollView::setMinimumZoomScale(CGFloat s) { minZoom_ = s; }
void UIScrollView::setMaximumZoomScale(CGFloat s) { maxZoom_ = s; }

void UIScrollView::applyZoom(CGFloat scale) {
    // During a pinch, the view captured by beginZooming is used instead of asking the delegate at
    // every step.
    auto view = zoomingView_ ? zoomingView_ : viewForZooming();
    if (!view) return;
    zoomScale_ = scale;
    CGPoint origin = view->frame().origin;
    view->setTransform(CGAffineTransformMakeScale(scale, scale));
    CGRect f = view->frame();
    // The view keeps its place; the content grows with it.
    view->setCenter(CGPointMake(view->center().x + origin.x - f.origin.x, view->center().y + origin.y - f.origin.y));
    // The content size becomes the scaled frame size, so the offset range grows with the zoom.
    contentSize_ = view->frame().size;
    tellDelegate([this](UIScrollViewDelegate& d) { d.scrollViewDidZoom(*this); });
}

void UIScrollView::setZoomScale(CGFloat scale, bool animated) {
    auto view = viewForZooming();
    if (!view) return;
    CGFloat s = std::clamp(scale, std::min(minZoom_, maxZoom_), std::max(minZoom_, maxZoom_));
    // An unchanged scale sends no didZoom and starts no timer.
    if (s == zoomScale_) return;
    applyZoom(s);
    // A call without animation never sends didEndZooming.
    if (!animated) return;
    if (zoomAnimation_) RunLoop::current().cancelPerform(zoomAnimation_);
    std::weak_ptr<UIScrollView> weak = selfAs<UIScrollView>();
    std::weak_ptr<UIView> weakView = view;
    zoomAnimation_ = RunLoop::current().performAfter(kAnimationDuration, [weak, weakView] {
        auto self = weak.lock();
        if (!self) return;
        self->zoomAnimation_ = 0;
        auto v = weakView.lock();
        // The scale is read when the timer fires, so a later change is what gets reported.
        CGFloat at = self->zoomScale_;
        self->tellDelegate([&](UIScrollViewDelegate& d) { d.scrollViewDidEndZooming(*self, v.get(), at); });
    });
}

void UIScrollView::zoomToRect(const CGRect& rectIn, bool animated) {
    CGRect r = CGRectStandardize(rectIn);
    if (r.size.width <= 0 || r.size.height <= 0) return;
    CGSize b = bounds().size;
    // The largest scale that fits the whole rect: bounds 320 x 480 and a 160 x 160 rect give
    // min(2, 3) = 2.
    CGFloat s = std::min(b.width / r.size.width, b.height / r.size.height);
    s = std::clamp(s, std::min(minZoom_, maxZoom_), std::max(minZoom_, maxZoom_));
    // Computed before setZoomScale changes zoomScale_. The rect is in current-scale coordinates,
    // so going from scale 1 to 2 puts a rect at (100, 50) at offset (200, 100) before clamping.
    CGFloat relative = zoomScale_ > 0 ? s / zoomScale_ : 1;
    setZoomScale(s, animated);
    // Clamped against the range that applyZoom's new content size sets.
    setContentOffset(clampToRange(CGPointMake(r.origin.x * relative, r.origin.y * relative)));
}

bool UIScrollView::beginZooming() {
    if (zooming_) return false;
    auto view = viewForZooming();
    if (!view) return false;
    zooming_ = true;
    // Held for the whole pinch, and released by endZooming.
    zoomingView_ = view;
    tellDelegate([&](UIScrollViewDelegate& d) { d.scrollViewWillBeginZooming(*this, view.get()); });
    return true;
}

bool UIScrollView::zoomTo(CGFloat scale) {
    if (!zooming_ || scale <= 0) return false;
    CGFloat lo = std::min(minZoom_, maxZoom_), hi = std::max(minZoom_, maxZoom_);
    // Bouncing lets a pinch overshoot the limits a little; it snaps back when released.
    CGFloat s = bouncesZoom_ ? std::clamp(scale, lo * 0.5, hi * 2) : std::clamp(scale, lo, hi);
    applyZoom(s);
    return true;
}

bool UIScrollView::endZooming() {
    if (!zooming_) return false;
    // An overshoot snaps back: with limits 1 to 4, a pinch ending at 6 applies 4 and reports 4.
    CGFloat s = std::clamp(zoomScale_, std::min(minZoom_, maxZoom_), std::max(minZoom_, maxZoom_));
    if (s != zoomScale_) applyZoom(s);
    auto view = zoomingView_;
    // Cleared before didEndZooming, so the delegate sees the pinch as over.
    zooming_ = false;
    zoomingView_.reset();
    tellDelegate([&](UIScrollViewDelegate& d) { d.scrollViewDidEndZooming(*this, view.get(), s); });
    return true;
}

void UIScrollView::describeAttributes(std::string& out) const {
    // The content size is always written. Offset, insets and zoom are written only when they
    // differ from their defaults.
    out += " contentSize=" + NSStringFromCGSize(contentSize_);
    CGPoint o = contentOffset();
    if (o != CGPointZero) out += " contentOffset=" + NSStringFromCGPoint(o);
    if (inset_ != UIEdgeInsetsZero) out += " contentInset=" + NSStringFromUIEdgeInsets(inset_);
    if (zoomScale_ != 1) out += " zoomScale=" + formatCGFloat(zoomScale_);
}

}  // namespace platform::ui
