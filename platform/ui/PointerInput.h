#pragma once
// A desktop pointer as the phone's one finger. A press, moves and a release are one touch:
//   - released where it went down (within kTouchSlop points): a tap there, through the same
//     path the automation's taps take (Automation::tapPoint: recognizers, controls, cells, the
//     responder chain of the front window);
//   - held still for a long-press recognizer's minimum duration: that recognizer's press, and
//     the release taps nothing;
//   - moved further: a drag of the view under the press that follows the finger itself (a
//     PointerDragTarget there or above it, such as a position bar), else of the scroll view
//     under the press that can scroll that way (the nearest one, else its nearest scrolling
//     ancestor), step by step with the pointer, ended on release (decelerating and paging as a
//     finger's drag would); a move over neither drags nothing and taps nothing.
// The wheel scrolls the scroll view under the pointer by a short drag kept inside its content.
// Points are screen points (320 x 480). Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class UIScrollView;
class UIView;

// A view that follows a dragging finger itself; points are in its window.
class PointerDragTarget {
public:
    virtual ~PointerDragTarget() = default;
    virtual void pointerDragMoved(CGPoint windowPoint) = 0;
    virtual void pointerDragEnded(CGPoint windowPoint) = 0;
    // The pointer was lost: the drag ends without an outcome.
    virtual void pointerDragCancelled() = 0;
};

class PointerInput {
public:
    // How far a finger may wander and still tap.
    static constexpr CGFloat kTouchSlop = 8;

    PointerInput() = default;
    ~PointerInput();
    PointerInput(const PointerInput&) = delete;
    PointerInput& operator=(const PointerInput&) = delete;

    void press(CGPoint screenPoint);
    void move(CGPoint screenPoint);
    void release(CGPoint screenPoint);
    // The pointer was lost mid-touch (the window lost it): a drag ends where it is, nothing is
    // tapped.
    void cancel();
    bool isPressed() const noexcept { return pressed_; }

    // Scrolls by `delta` points of content (positive y shows what lies further down). False
    // when no scroll view under the point can move that way.
    bool wheel(CGPoint screenPoint, CGSize delta);

    // What the last gesture did, for the log: "tap (x, y)", "drag UITableView to (0, 180)", ...
    const std::string& lastGesture() const noexcept { return lastGesture_; }

private:
    void beginDragIfMoved(CGPoint screenPoint);
    void longPressIfStill();
    void endTouch();

    bool pressed_ = false;
    bool moved_ = false;  // beyond the slop: no tap on release
    bool longPressed_ = false;
    CGPoint pressPoint_{};
    std::weak_ptr<UIView> pressedView_;
    std::shared_ptr<UIView> dragTarget_;  // a PointerDragTarget being dragged
    std::shared_ptr<UIScrollView> dragging_;
    CGPoint dragStartOffset_{};
    RunLoop::PerformId longPressTimer_ = 0;
    std::string lastGesture_;
};

}  // namespace platform::ui
