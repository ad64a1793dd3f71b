/*
 * Turns one pointer's press, moves and release into a single touch. press records the point and
 * the view under it and, when a long-press recognizer sits above that view, arms a timer on the
 * main run loop. The first move past the slop decides, once, whether the touch drags a
 * PointerDragTarget, a scroll view or nothing. release ends that drag or taps, and endTouch then
 * clears all touch state. The wheel works apart from touches and is refused while one is pressed.
 */
#include "platform/ui/PointerInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/UILongPressGestureRecognizer.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIWindow.h"

namespace platform::ui {

namespace {

enum class PointerAxis { Horizontal, Vertical };

std::string pointerPointText(CGPoint p) {
    char text[64];
    // + 0.0 turns a rounded -0 into 0.
    std::snprintf(text, sizeof text, "(%g, %g)", std::round(p.x) + 0.0, std::round(p.y) + 0.0);
    return text;
}

// Whether the content moves along the axis at all (larger than the view, or bouncing asked for
// on that axis).
bool pointerMovesAlong(const UIScrollView& sv, PointerAxis axis) {
    const CGPoint lo = sv.minimumContentOffset(), hi = sv.maximumContentOffset();
    if (axis == PointerAxis::Horizontal) return hi.x > lo.x || sv.alwaysBounceHorizontal();
    return hi.y > lo.y || sv.alwaysBounceVertical();
}

bool pointerCanScroll(const UIScrollView& sv, PointerAxis axis) {
    return sv.isScrollEnabled() && pointerMovesAlong(sv, axis);
}

// The view under a screen point in the front window, and that window.
std::shared_ptr<UIView> pointerHitView(CGPoint screenPoint, CGPoint* windowPoint = nullptr) {
    auto w = Automation::frontWindow();
    if (!w) return nullptr;
    // Laid out first so that the hit test sees current frames; the null view makes the conversion
    // start from screen points.
    w->layoutIfNeeded();
    const CGPoint p = w->convertPointFromView(screenPoint, nullptr);
    if (windowPoint) *windowPoint = p;
    return w->hitTest(p, nullptr);
}

std::vector<std::shared_ptr<UIScrollView>> pointerScrollViewsAbove(const std::shared_ptr<UIView>& view) {
    std::vector<std::shared_ptr<UIScrollView>> out;
    // Nearest first, from the view up to its root, so callers that take the first match get the
    // nearest fit.
    for (auto v = view; v; v = v->superview())
        if (auto sv = std::dynamic_pointer_cast<UIScrollView>(v)) out.push_back(sv);
    return out;
}

// The nearest enabled long-press recognizer on the view or above it.
std::shared_ptr<UILongPressGestureRecognizer> pointerLongPressAbove(const std::shared_ptr<UIView>& view) {
    for (auto v = view; v; v = v->superview())
        for (const auto& r : v->gestureRecognizers())
            if (auto press = std::dynamic_pointer_cast<UILongPressGestureRecognizer>(r); press && press->isEnabled())
                return press;
    return nullptr;
}

// When hi < lo, lo wins: pointerClamp(5, 10, 0) gives 10.
CGFloat pointerClamp(CGFloat v, CGFloat lo, CGFloat hi) { return std::max(lo, std::min(v, std::max(lo, hi))); }

}  // namespace

PointerInput::~PointerInput() {
    // The timer's closure captures this, so the perform must not outlive the object.
    if (longPressTimer_) RunLoop::main().cancelPerform(longPressTimer_);
}

void PointerInput::press(CGPoint screenPoint) {
    // A second press before a release ends the first touch as lost.
    if (pressed_) cancel();
    pressed_ = true;
    pressPoint_ = screenPoint;
    auto hit = pointerHitView(screenPoint);
    pressedView_ = hit;
    if (auto recognizer = pointerLongPressAbove(hit))
        longPressTimer_ = RunLoop::main().performAfter(recognizer->minimumPressDuration(), [this] {
            // Cleared before acting, so that endTouch does not cancel a perform that has already
            // run.
            longPressTimer_ = 0;
            longPressIfStill();
        });
}

void PointerInput::move(CGPoint screenPoint) {
    if (!pressed_) return;
    if (!dragging_) {
        beginDragIfMoved(screenPoint);
        // Nothing more happens until the slop is crossed. A touch that found nothing to drag at
        // that point never looks again, because beginDragIfMoved runs its search only once.
        if (!dragging_ && !dragTarget_) return;
    }
    if (dragTarget_) {
        CGPoint windowPoint;
        (void)pointerHitView(screenPoint, &windowPoint);
        dynamic_cast<PointerDragTarget&>(*dragTarget_).pointerDragMoved(windowPoint);
        return;
    }
    CGPoint offset = dragStartOffset_;
    // Only along the axes the view scrolls, as a finger's drag of it would.
    if (pointerMovesAlong(*dragging_, PointerAxis::Horizontal)) offset.x -= screenPoint.x - pressPoint_.x;
    if (pointerMovesAlong(*dragging_, PointerAxis::Vertical)) offset.y -= screenPoint.y - pressPoint_.y;
    dragging_->dragTo(offset);
}

void PointerInput::release(CGPoint screenPoint) {
    if (!pressed_) return;
    if (dragTarget_) {
        CGPoint windowPoint;
        (void)pointerHitView(screenPoint, &windowPoint);
        dynamic_cast<PointerDragTarget&>(*dragTarget_).pointerDragEnded(windowPoint);
        lastGesture_ = "drag " + dragTarget_->className() + " to " + pointerPointText(screenPoint);
    } else if (dragging_) {
        move(screenPoint);
        auto sv = dragging_;
        sv->endDragging();
        lastGesture_ = "drag " + sv->className() + " to " + pointerPointText(sv->contentOffset());
    } else if (!moved_ && !longPressed_) {
        const bool reached = Automation::tapPoint(screenPoint);
        lastGesture_ = "tap " + pointerPointText(screenPoint) + (reached ? "" : ", nothing there");
    }
    endTouch();
}

void PointerInput::cancel() {
    if (dragging_) dragging_->endDragging();
    if (dragTarget_) dynamic_cast<PointerDragTarget&>(*dragTarget_).pointerDragCancelled();
    endTouch();
}

bool PointerInput::wheel(CGPoint screenPoint, CGSize delta) {
    if (pressed_ || (delta.width == 0 && delta.height == 0)) return false;
    // Vertical wins when both parts are nonzero, yet the clamped target moves along both axes: a
    // delta of (5, 10) selects scroll views by the vertical test and still shifts x by up to 5.
    const PointerAxis axis = delta.height != 0 ? PointerAxis::Vertical : PointerAxis::Horizontal;
    for (const auto& sv : pointerScrollViewsAbove(pointerHitView(screenPoint))) {
        if (!pointerCanScroll(*sv, axis)) continue;
        const CGPoint from = sv->contentOffset(), lo = sv->minimumContentOffset(), hi = sv->maximumContentOffset();
        // Kept inside the content: a wheel never pulls a list past its ends.
        const CGPoint to{pointerClamp(from.x + delta.width, lo.x, hi.x),
                         pointerClamp(from.y + delta.height, lo.y, hi.y)};
        // A view already at its end for this delta is passed over, so the wheel falls through to a
        // scroll view further up.
        if (to.x == from.x && to.y == from.y) continue;
        if (!sv->beginDragging()) continue;
        sv->dragTo(to);
        sv->endDragging();
        lastGesture_ = "wheel " + sv->className() + " to " + pointerPointText(sv->contentOffset());
        return true;
    }
    return false;
}

void PointerInput::beginDragIfMoved(CGPoint screenPoint) {
    const CGFloat dx = screenPoint.x - pressPoint_.x, dy = screenPoint.y - pressPoint_.y;
    // Measured as a distance, not per axis: a move of (6, 6) is about 8.49 and crosses the slop of
    // 8.
    if (moved_ || std::hypot(dx, dy) < kTouchSlop) return;
    moved_ = true;
    if (longPressTimer_) RunLoop::main().cancelPerform(longPressTimer_), longPressTimer_ = 0;
    // After a long press, moving past the slop drags nothing.
    if (longPressed_) return;
    // A PointerDragTarget on the pressed view or above it takes the touch before any scroll view.
    for (auto v = pressedView_.lock(); v; v = v->superview()) {
        if (dynamic_cast<PointerDragTarget*>(v.get())) {
            dragTarget_ = v;
            return;
        }
    }
    // The axis comes from the move that crossed the slop, and a tie goes to horizontal.
    const PointerAxis axis = std::abs(dx) >= std::abs(dy) ? PointerAxis::Horizontal : PointerAxis::Vertical;
    auto candidates = pointerScrollViewsAbove(pressedView_.lock());
    // The nearest that scrolls the way the pointer went, else the nearest that scrolls at all.
    auto it = std::find_if(candidates.begin(), candidates.end(),
                           [axis](const auto& sv) { return pointerCanScroll(*sv, axis); });
    if (it == candidates.end())
        it = std::find_if(candidates.begin(), candidates.end(), [](const auto& sv) { return sv->isScrollEnabled(); });
    if (it == candidates.end() || !(*it)->beginDragging()) return;
    dragging_ = *it;
    dragStartOffset_ = dragging_->contentOffset();
}

void PointerInput::longPressIfStill() {
    // Checked again when the timer fires: a touch that is no longer pressed, has moved or is
    // dragging presses nothing.
    if (!pressed_ || moved_ || dragging_) return;
    CGPoint windowPoint;
    auto recognizer = pointerLongPressAbove(pressedView_.lock());
    // The recognizer gets the press point in window coordinates, and nothing is pressed when no
    // view is under it.
    if (!recognizer || !pointerHitView(pressPoint_, &windowPoint)) return;
    longPressed_ = recognizer->press(windowPoint);
    if (longPressed_) lastGesture_ = "long press " + pointerPointText(pressPoint_);
}

void PointerInput::endTouch() {
    if (longPressTimer_) RunLoop::main().cancelPerform(longPressTimer_);
    longPressTimer_ = 0;
    pressed_ = moved_ = longPressed_ = false;
    pressedView_.reset();
    dragTarget_.reset();
    dragging_.reset();
}

}  // namespace platform::ui
