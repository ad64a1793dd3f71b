#pragma once
// MoviePlayerView: the movie player's surface. Black until a backend shows a picture; then it
// draws the latest picture over its bounds (the backend renders it at the view's pixel size,
// already scaled as the player's scaling mode says), so pictures show in snapshots and in the
// window like any other view.
//
// A picture handed out by currentFrame() never changes afterwards: the backend renders into a
// second bitmap and swaps. Main thread only.
#include <cstdint>
#include <memory>

#include "platform/ui/CGImage.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

class MoviePlayerView : public UIView {
public:
    // Pixels per point of the pictures the backend renders.
    static constexpr double kPixelsPerPoint = 2;

    void initWithFrame(const CGRect& frame) override;

    // The latest picture; null before the first.
    const CGImageRef& currentFrame() const noexcept { return frame_; }
    uint64_t framesShown() const noexcept { return framesShown_; }

    // ---- the backend's side ----
    // The pixel size a picture for the current bounds has; zero while the view has no area.
    CGSize pixelSize() const;
    // A bitmap of that size to render the next picture into (blue, green, red, a spare byte
    // per pixel); showFrame() then shows it.
    CGImage& frameBuffer(int width, int height);
    void showFrame();

    void drawRect(const CGRect& rect) override;
    std::string className() const override { return "MoviePlayerView"; }

private:
    CGImageRef frame_;
    CGImageRef spare_;
    uint64_t framesShown_ = 0;
};

}  // namespace platform::ui
