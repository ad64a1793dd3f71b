#pragma once
// MoviePositionBar: the movie player's position bar. It shows how far playback is (a fraction
// of the length, 0 to 1) and seeks: a finger put down on it moves the knob there and drags it;
// lifted, the bar reports the fraction it ended at. Taps arrive as touches (UIWindow::sendTap);
// drags from the desktop pointer as a PointerDragTarget. Main thread only.
#include <functional>

#include "platform/ui/PointerInput.h"
#include "platform/ui/UIControl.h"

namespace platform::ui {

class MoviePositionBar : public UIControl, public PointerDragTarget {
public:
    double value() const noexcept { return value_; }
    // Ignored while a finger holds the knob, so playback does not pull it away.
    void setValue(double fraction);
    // Where the knob is drawn for the value, in the bar's coordinates: it stays inside the bar,
    // its centre a knob's radius in from the bar's ends at 0 and 1.
    CGRect knobFrame() const;

    // While the finger moves (to show the time there) and once it lifts (to seek there).
    void setOnScrub(std::function<void(double)> onScrub) { onScrub_ = std::move(onScrub); }
    void setOnSeek(std::function<void(double)> onSeek) { onSeek_ = std::move(onSeek); }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void pointerDragMoved(CGPoint windowPoint) override;
    void pointerDragEnded(CGPoint windowPoint) override;
    void pointerDragCancelled() override { holding_ = false; }

    void drawRect(const CGRect& rect) override;
    std::string className() const override { return "MoviePositionBar"; }

private:
    double fractionAt(CGPoint point) const;
    void scrubTo(CGPoint point);
    void seekAt(CGPoint point);

    double value_ = 0;
    bool holding_ = false;
    std::function<void(double)> onScrub_, onSeek_;
};

}  // namespace platform::ui
