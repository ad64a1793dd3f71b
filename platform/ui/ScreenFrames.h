#pragma once
// When a live display of the screen draws, for a window onto the headless UI. The main run
// loop's before-waiting observer draws the screen (Automation::renderScreen, the status bar
// showing the real time) once after a burst of work, and hands the picture on only when its
// pixels changed:
//   - work that the display's own event handling did and that changed nothing
//     (ownWorkChangedNothing) does not draw; any other work does (a task, a timer, a load, an
//     animation's completion); the status bar's clock draws once a minute;
//   - at most 60 drawings a second: a burst that comes sooner draws when the interval is up;
//   - while an animation plays (with the layers' presentation drawn, LayerPresentation.h) it
//     draws at that rate until the animation is done, and a picture drawn that follows the
//     clock (a turning spinner) draws again when it asked to, for as long as it is drawn;
//   - nested runs in private modes (a synchronous request) never draw: drawing lays the
//     screens out, which must not happen inside their own calls.
// An idle loop runs no work, so nothing is drawn and the process sleeps. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"

namespace platform::ui {

class CGImage;

class ScreenFrames {
public:
    using Show = std::function<void(const CGImage& frame)>;
    // Observes the main run loop from now on; the first frame is drawn once the loop runs.
    ScreenFrames(double scale, Show show);
    ~ScreenFrames();
    ScreenFrames(const ScreenFrames&) = delete;
    ScreenFrames& operator=(const ScreenFrames&) = delete;

    // One work item of the display's own that changed nothing on screen.
    void ownWorkChangedNothing() { ++ownItems_; }
    // The last frame shown (null before the first).
    const std::shared_ptr<CGImage>& lastFrame() const noexcept { return lastFrame_; }
    uint64_t framesDrawn() const noexcept { return drawn_; }
    uint64_t framesShown() const noexcept { return shown_; }

    // "HH:MM" of the local time at `seconds` on the clock.
    static std::string clockText(double seconds);

private:
    void afterWork(uint64_t itemsRun);
    void drawWhenDue();
    void draw();
    void drawAgainWhenMoving();
    void tickClock();

    double scale_;
    Show show_;
    RunLoop::ObserverId observer_ = 0;
    RunLoop::PerformId frameTimer_ = 0;
    RunLoop::PerformId clockTimer_ = 0;
    bool needsFrame_ = true;
    uint64_t ownItems_ = 0;
    double lastDrawAt_ = -1;
    std::shared_ptr<CGImage> lastFrame_;
    uint64_t drawn_ = 0;
    uint64_t shown_ = 0;
};

}  // namespace platform::ui
