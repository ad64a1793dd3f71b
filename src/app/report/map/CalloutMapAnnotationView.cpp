/*
 * Draws a callout bubble above a parent pin on a map, holding both the pin and the map weakly.
 * setAnnotation sizes the frame to the map's width, then offsets it from the pin, then lays out
 * the content view, in that order because each step reads what the one before it set. When the
 * view gains a superview, it first pans the map so the bubble fits. It then runs three chained
 * scale animations, each started from the previous one's did-stop callback, with translations that
 * keep the pin end still.
 */
#include "src/app/report/map/CalloutMapAnnotationView.h"

#include <cstdlib>

#include "platform/ui/CGContext.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIGraphics.h"

namespace app::report {

using namespace platform::ui;

void CalloutMapAnnotationView::initWithAnnotation(const MKAnnotationRef& annotation, std::string reuseIdentifier) {
    contentHeight = 80.0;
    offsetFromParent = CGPointMake(8.0, -16.0);
    MKAnnotationView::initWithAnnotation(annotation, std::move(reuseIdentifier));
    // Disabled and clear, so the bubble takes no selection and only the fills from drawRect show.
    setEnabled(false);
    setBackgroundColor(UIColor::clearColor());
}

double CalloutMapAnnotationView::yShadowOffset() {
    // Parsed once: atof reads the leading number, so "3.1.3" gives 3.1 and -1.0, while "4.0" gives
    // 1.0.
    static const double offset = std::atof(UIDevice::currentDevice()->systemVersion().c_str()) >= 3.2 ? 1.0 : -1.0;
    return offset;
}

const std::shared_ptr<UIView>& CalloutMapAnnotationView::contentView() {
    // Built and added as a subview on the first call only, and that first call may come from
    // prepareContentFrame.
    if (!contentView_) {
        contentView_ = UIView::create();
        contentView_->setBackgroundColor(UIColor::clearColor());
        contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        addSubview(contentView_);
    }
    return contentView_;
}

void CalloutMapAnnotationView::setAnnotation(const MKAnnotationRef& annotation) {
    MKAnnotationView::setAnnotation(annotation);
    prepareFrameSize();
    prepareOffset();
    prepareContentFrame();
    setNeedsDisplay();
}

void CalloutMapAnnotationView::prepareFrameSize() {
    auto map = calloutMapView();
    CGRect f = frame();
    f.size.width = map ? map->frame().size.width : f.size.width;
    // Subtracting the negative y offset adds the pointer's room: with the defaults, 80 + 8 + 6 +
    // 16 = 110.
    f.size.height = contentHeight + 8 + 6 - offsetFromParent.y;
    setFrame(f);
}

void CalloutMapAnnotationView::prepareContentFrame() {
    const CGRect b = bounds();
    // Reads bounds, so it must follow prepareFrameSize: a 320-wide bubble gets its content at (10,
    // 3, 300, 80).
    contentView()->setFrame(CGRectMake(b.origin.x + 10, b.origin.y + 3, b.size.width - 20, contentHeight));
}

namespace {
// The parent pin's frame origin in the map's coordinates.
CGPoint calloutParentOrigin(const MKAnnotationView& parent, const MKMapView* map) {
    const CGPoint origin = parent.frame().origin;
    auto holder = parent.superview();
    // A pin placed straight on the map, or a missing map or holder, keeps its own origin;
    // otherwise the origin is converted from the holder's coordinates.
    if (!map || !holder || holder.get() == map) return origin;
    return map->convertPointFromView(origin, holder.get());
}
}  // namespace

void CalloutMapAnnotationView::prepareOffset() {
    auto parent = parentAnnotationView();
    if (!parent) return;
    auto map = calloutMapView();
    const CGPoint p = calloutParentOrigin(*parent, map.get());
    const CGSize size = frame().size;
    // A 320 by 110 bubble over a 40-high pin at x 100 gets (160 - 108, -16 - (55 + 20) + 6) = (52,
    // -85).
    setCenterOffset(CGPointMake(size.width / 2 - (p.x + offsetFromParent.x),
                                offsetFromParent.y - (size.height / 2 + parent->frame().size.height / 2) + 6));
}

double CalloutMapAnnotationView::relativeParentXPosition() const {
    auto parent = parentAnnotationView();
    if (!parent) return 0;
    auto map = calloutMapView();
    return calloutParentOrigin(*parent, map.get()).x + offsetFromParent.x;
}

CGPoint CalloutMapAnnotationView::adjustMapRegionIfNeeded() {
    auto map = calloutMapView();
    auto parent = parentAnnotationView();
    if (!map || !parent) return CGPointZero;
    const CGSize size = frame().size;
    const double r = relativeParentXPosition();
    double sx = 0;
    // r = 20 gives sx = 18; in a 320-wide bubble, r = 300 gives 282 - 300 = -18.
    if (r < 38) sx = 38 - r;
    else if (r > size.width - 38) sx = (size.width - 38) - r;

    // The map's top-left corner in the pin's coordinates.
    const CGPoint m = parent->convertPointFromView(CGPointZero, map.get());
    // The distance from the map's top to the bubble's top; fromBottom runs from the pin's bottom
    // to the map's bottom. A positive sy moves the content down and a negative one moves it up.
    const double fromTop = -(m.y + size.height - 6);
    const double fromBottom = map->frame().size.height + m.y - parent->frame().size.height;
    double sy = 0;
    if (fromTop < 7) sy = 7 - fromTop;
    else if (fromBottom < 10) sy = -(10 - fromBottom);

    if (sx == 0 && sy == 0) return CGPointZero;
    const MKCoordinateRegion region = map->region();
    // A 320-wide map over 0.32° of longitude gives 1000 points per degree, so sx = 18 moves the
    // centre 0.018° west.
    const double perDegreeLongitude = map->frame().size.width / region.span.longitudeDelta;
    const double perDegreeLatitude = map->frame().size.height / region.span.latitudeDelta;
    map->setCenterCoordinate(CLLocationCoordinate2DMake(region.center.latitude + sy / perDegreeLatitude,
                                                        region.center.longitude - sx / perDegreeLongitude),
                             true);
    CGRect f = frame();
    f.origin.x -= sx;
    f.origin.y -= sy;
    setFrame(f);
    const CGPoint offset = centerOffset();
    setCenterOffset(CGPointMake(offset.x - sx, offset.y));
    return CGPointMake(sx, sy);
}

double CalloutMapAnnotationView::xTransformForScale(double scale) const {
    // Scaling about the centre takes the pin end, d left of it, to -d·scale; adding d·scale - d
    // brings it back to -d. With d = 52 and scale 0.001, the shift is about -51.95.
    const double d = endFrame.size.width / 2 - relativeParentXPosition();
    return d * scale - d;
}

double CalloutMapAnnotationView::yTransformForScale(double scale) const {
    // The point e below the centre stays put: a 110-high bubble gives e = 55 - 16 + 8 = 47, so
    // scale 1.1 shifts by -4.7.
    const double e = endFrame.size.height / 2 + offsetFromParent.y + 6 + 2;
    return e - e * scale;
}

void CalloutMapAnnotationView::setScale(double scale) {
    setTransform(CGAffineTransformMake(scale, 0, 0, scale, xTransformForScale(scale), yTransformForScale(scale)));
}

void CalloutMapAnnotationView::animateStep(const char* name, double scale, double duration, UIViewAnimationCurve curve,
                                           void (CalloutMapAnnotationView::*next)()) {
    // Weak, so a pending did-stop callback neither keeps the view alive nor runs after it is gone;
    // a null next ends the chain.
    std::weak_ptr<CalloutMapAnnotationView> weak = selfAs<CalloutMapAnnotationView>();
    UIView::beginAnimations(name);
    UIView::setAnimationDuration(duration);
    UIView::setAnimationCurve(curve);
    if (next) {
        UIView::setAnimationDidStop([weak, next](const std::string&, bool) {
            if (auto self = weak.lock()) ((*self).*next)();
        });
    }
    setScale(scale);
    UIView::commitAnimations();
}

void CalloutMapAnnotationView::animateIn() {
    // Both translations read the end frame's size, so it is taken before the first transform is
    // set.
    endFrame = frame();
    setScale(0.001);
    animateStep("animateIn", 1.1, 0.075, UIViewAnimationCurveEaseOut, &CalloutMapAnnotationView::animateInStepTwo);
}

void CalloutMapAnnotationView::animateInStepTwo() {
    animateStep("animateInStepTwo", 0.95, 0.1, UIViewAnimationCurveEaseInOut,
                &CalloutMapAnnotationView::animateInStepThree);
}

void CalloutMapAnnotationView::animateInStepThree() {
    animateStep("animateInStepThree", 1.0, 0.075, UIViewAnimationCurveEaseInOut, nullptr);
}

void CalloutMapAnnotationView::didMoveToSuperview() {
    MKAnnotationView::didMoveToSuperview();
    // The pan comes first, so the frame that animateIn captures is already shifted.
    if (!superview()) return;
    adjustMapRegionIfNeeded();
    animateIn();
}

void CalloutMapAnnotationView::drawRect(const CGRect&) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    // A dark translucent bubble with a lighter band across its top half.
    const CGRect b = bounds();
    // A 320 by 110 view gives a body of (7.5, 0.5, 305, 93.5) and a band 46.75 high.
    const CGRect body = CGRectMake(7.5, 0.5, b.size.width - 15, b.size.height - 16.5);
    ctx->setRGBFillColor(0, 0, 0, 0.75);
    ctx->fillRect(body);
    ctx->setRGBFillColor(1, 1, 1, 0.15);
    ctx->fillRect(CGRectMake(body.origin.x, body.origin.y, body.size.width, body.size.height / 2));
}

}  // namespace app::report
