/*
 * A tool bar view whose backing layer is a gradient layer. setLayer paints the view black, so
 * after initWithFrame the black replaces the clear colour set just before it, and drawRect lays
 * the artwork over it for styles 2 and 3 only.
 */
#include "src/common/ext/BToolBar.h"

#include "platform/ui/CAGradientLayer.h"
#include "platform/ui/UIImage.h"

namespace common::ext {

using namespace platform::ui;

void BToolBar::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setClipsToBounds(false);
    setBackgroundColor(UIColor::clearColor());
    setLayer();
}

CALayerRef BToolBar::makeLayer() const { return CAGradientLayer::layer(); }

void BToolBar::setLayer() { setBackgroundColor(UIColor::blackColor()); }

void BToolBar::setStyle(int style) {
    style_ = style;
    setLayer();
    setNeedsDisplay();
}

void BToolBar::drawRect(const CGRect& rect) {
    if (style_ != 2 && style_ != 3) return;
    const UIImageRef artwork = UIImage::imageNamed("toolbar_bg.png");
    if (!artwork) return;
    artwork->drawInRect(rect, kCGBlendModeNormal, style_ == 2 ? 1.0 : 0.6);
}

}  // namespace common::ext
