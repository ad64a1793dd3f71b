/*
 * Provides two navigation bar background mechanisms. setBackgroundImage inserts an image view
 * tagged 999, and the did-add-subview hook keeps it behind later subviews. The drawing hook paints
 * the top_bg.png artwork at an alpha carried in the bar's tag, which setBackgroundAlpha writes.
 * The hooks act only once installNavigationBarAdditions has run. drawSystemBackgroundInRect is not
 * wired to any hook here.
 */
#include "src/common/ext/UINavigationBarAdditions.h"

#include "platform/ui/CGContext.h"
#include "platform/ui/CGGradient.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UINavigationBar.h"
#include "src/common/ext/UIImageAdditions.h"

namespace common::ext {

using namespace platform::ui;

namespace {

UIViewRef navigationBarBackgroundView(UINavigationBar& bar) {
    for (const UIViewRef& subview : bar.subviews()) {
        // Matched by class name. When no such subview exists the answer is null, and
        // setBackgroundImage uses the bar itself.
        if (subview->className() == "UINavigationBarBackground") return subview;
    }
    return nullptr;
}

UIViewRef navigationBarTagged(UINavigationBar& bar) {
    for (const UIViewRef& subview : bar.subviews()) {
        if (subview->tag() == kNavigationBarBackgroundTag) return subview;
    }
    return nullptr;
}

}  // namespace

void installNavigationBarAdditions() {
    UINavigationBar::setDidAddSubviewHook([](UINavigationBar& bar, UIView&) { navigationBarDidAddSubview(bar); });
    UINavigationBar::setBackgroundDrawingHook(
        [](UINavigationBar& bar, const CGRect& rect) { return drawCustomBackgroundInRect(bar, rect); });
}

void setBackgroundImage(UINavigationBar& bar, const UIImageRef& image) {
    // viewWithTag can answer the bar itself when the bar's own tag is 999 (alpha 9.99), so that
    // case is excluded.
    if (const UIViewRef old = bar.viewWithTag(kNavigationBarBackgroundTag); old && old.get() != &bar) {
        old->removeFromSuperview();
    }
    const UIViewRef background = navigationBarBackgroundView(bar);
    // Sized to the background view's bounds when there is one, else to the bar's.
    auto imageView = UIImageView::create(background ? background->bounds() : bar.bounds());
    imageView->setImage(image);
    imageView->setTag(kNavigationBarBackgroundTag);
    if (background) background->addSubview(imageView);
    else bar.insertSubviewAtIndex(imageView, 0);
}

void navigationBarDidAddSubview(UINavigationBar& bar) {
    // Only direct subviews are searched, so an image view placed inside the background view is not
    // moved here.
    if (const UIViewRef tagged = navigationBarTagged(bar)) bar.sendSubviewToBack(tagged);
}

void setNavigationBarTag(UINavigationBar& bar, int tag) {
    bar.setTag(tag);
    bar.setNeedsDisplay();
}

void setBackgroundAlpha(UINavigationBar& bar, double alpha) {
    // Alpha 0.75 gives tag 75. Alpha 0.005 gives 0, which drawCustomBackgroundInRect treats as no
    // alpha set.
    setNavigationBarTag(bar, static_cast<int>(alpha * 100));
    if (const UIImageRef artwork = UIImage::imageNamed("top_bg.png")) {
        bar.setBackgroundImage(imageWithAlpha(artwork, alpha), UIBarMetricsDefault);
    }
}

bool drawCustomBackgroundInRect(UINavigationBar& bar, const CGRect&) {
    const UIImageRef artwork = UIImage::imageNamed("top_bg.png");
    if (!artwork) return false;
    double alpha = (bar.barStyle() == UIBarStyleBlackTranslucent || bar.isTranslucent()) ? 0.5 : 1.0;
    // A tag of 1 or more overrides the style: tag 50 draws at 0.5 even on an opaque bar.
    if (bar.tag() >= 1) alpha = bar.tag() / 100.0;
    const CGSize size = artwork->size();
    // The rect argument is ignored.
    artwork->drawInRect(CGRectMake(0, 0, size.width, size.height), kCGBlendModeNormal, alpha);
    return true;
}

void drawSystemBackgroundInRect(UINavigationBar& bar, const CGRect& rect) {
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c) return;
    const double alpha = bar.barStyle() == UIBarStyleBlackTranslucent ? 0.5 : 1.0;
    // Two stops share location 0.5, giving a hard step from 0.3 to 0.2 at the middle.
    const double components[] = {0.6, 0.6, 0.6, alpha, 0.3, 0.3, 0.3, alpha,
                                 0.2, 0.2, 0.2, alpha, 0.0, 0.0, 0.0, alpha};
    const double locations[] = {0, 0.5, 0.5, 1};
    const CGGradientRef gradient = CGGradient::createWithColorComponents(components, locations, 4);
    if (!gradient) return;
    // Both points share the rectangle's min x, so the gradient runs straight down.
    c->drawLinearGradient(*gradient, CGPointMake(CGRectGetMinX(rect), CGRectGetMinY(rect)),
                          CGPointMake(CGRectGetMinX(rect), CGRectGetMaxY(rect)), kCGGradientDrawsAfterEndLocation);
}

}  // namespace common::ext
