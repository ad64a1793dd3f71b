/*
 * Shows frames that a backend renders. The backend reads pixelSize, gets a bitmap from
 * frameBuffer, and renders into it. showFrame then swaps that bitmap in as the current frame and
 * asks for a redraw, and drawRect scales it back to points.
 */
#include "platform/ui/MoviePlayerView.h"

#include <cmath>
#include <utility>

#include "platform/foundation/Check.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"

namespace platform::ui {

void MoviePlayerView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::blackColor());
}

CGSize MoviePlayerView::pixelSize() const {
    const CGRect b = bounds();
    // At 2 pixels per point, a 160.5 x 90 view gives 321 x 180, with partial pixels floored away.
    return CGSizeMake(std::floor(b.size.width * kPixelsPerPoint), std::floor(b.size.height * kPixelsPerPoint));
}

CGImage& MoviePlayerView::frameBuffer(int width, int height) {
    TVAPP_DCHECK(RunLoop::isMainThread());
    TVAPP_DCHECK(width > 0 && height > 0);
    // The spare is reused only while nobody else holds it.
    if (!spare_ || spare_.use_count() > 1 || spare_->width() != width || spare_->height() != height)
        spare_ = CGImage::create(width, height);
    TVAPP_DCHECK(spare_);
    return *spare_;
}

void MoviePlayerView::showFrame() {
    TVAPP_DCHECK(spare_);
    // The renderer leaves the fourth byte undefined: the picture is opaque.
    uint8_t* row = spare_->mutableData();
    // Rows advance by bytesPerRow, which may exceed width * 4.
    for (int y = 0; y < spare_->height(); ++y, row += spare_->bytesPerRow())
        for (int x = 0; x < spare_->width(); ++x) row[x * 4 + 3] = 0xff;
    std::swap(frame_, spare_);
    ++framesShown_;
    setNeedsDisplay();
}

void MoviePlayerView::drawRect(const CGRect&) {
    if (!frame_) return;
    // The scale of 2 maps the frame's pixels back onto the view's bounds in points.
    UIImage::imageWithCGImage(frame_, kPixelsPerPoint)->drawInRect(bounds());
}

}  // namespace platform::ui
