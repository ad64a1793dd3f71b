/*
 * Implements the layer tree and its software drawing. Geometry is kept as bounds, position, anchor
 * point and transform, and frame is derived from them and written back into them. Animations are
 * kept by key in insertion order, logged unless a view block owns them, and dropped by a run-loop
 * callback when they end. Drawing paints a layer's own content, then its sublayers and its view's
 * subview layers, each placed by position, transform and anchor, and the border last.
 */
#include "platform/ui/CALayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/CAAnimation.h"
#include "platform/ui/CAGradientLayer.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/CGGradient.h"
#include "platform/ui/LayerPresentation.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Names other than linear, ease-in and ease-out, "default" included, are logged as ease-in-out.
UIViewAnimationCurve curveFor(const std::string& timing) {
    if (timing == kCAMediaTimingFunctionLinear) return UIViewAnimationCurveLinear;
    if (timing == kCAMediaTimingFunctionEaseIn) return UIViewAnimationCurveEaseIn;
    if (timing == kCAMediaTimingFunctionEaseOut) return UIViewAnimationCurveEaseOut;
    return UIViewAnimationCurveEaseInOut;
}

// Nothing happens when the weak delegate is gone or is not a CAAnimationDelegate.
void tellStopped(const std::shared_ptr<CAAnimation>& anim, bool finished) {
    if (auto d = anim->delegate())
        if (auto* role = dynamic_cast<CAAnimationDelegate*>(d.get())) role->animationDidStop(*anim, finished);
}
}  // namespace

CGPath roundedRectPath(const CGRect& rectIn, double radius, unsigned corners) {
    CGPath p;
    CGRect r = CGRectStandardize(rectIn);
    // The radius is capped at half the shorter side: 100 x 40 with radius 30 rounds at 20.
    double rad = std::min({radius, r.size.width / 2, r.size.height / 2});
    if (rad <= 0 || (corners & kCALayerAllCorners) == 0) {
        p.addRect(r);
        return p;
    }
    double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    // Each corner: a quarter arc when it is rounded, else the square corner point.
    auto corner = [&](unsigned which, CGPoint square, CGPoint centre, double from) {
        if (corners & which) p.addArc(centre, rad, from, from + kPi / 2, false);
        else p.addLineToPoint(square);
    };
    // The path starts past the top-left arc when that corner is rounded, because the last corner
    // call arcs back into that point.
    p.moveToPoint({(corners & kCALayerMinXMinYCorner) ? x0 + rad : x0, y0});
    corner(kCALayerMaxXMinYCorner, {x1, y0}, {x1 - rad, y0 + rad}, -kPi / 2);
    corner(kCALayerMaxXMaxYCorner, {x1, y1}, {x1 - rad, y1 - rad}, 0);
    corner(kCALayerMinXMaxYCorner, {x0, y1}, {x0 + rad, y1 - rad}, kPi / 2);
    corner(kCALayerMinXMinYCorner, {x0, y0}, {x0 + rad, y0 + rad}, kPi);
    p.closeSubpath();
    return p;
}

CALayer::CALayer() : borderColor_(UIColor::blackColor()), shadowColor_(UIColor::blackColor()) {}

// Remaining animations are logged as not finished, except block-owned ones; their delegates are
// not told.
CALayer::~CALayer() {
    for (auto& key : animationOrder_) {
        auto it = animations_.find(key);
        if (it == animations_.end() || it->second->ownedByBlock()) continue;
        AnimationLog::markDone(it->second->recordId(), false);
    }
}

CALayerRef CALayer::layer() { return std::make_shared<CALayer>(); }

std::shared_ptr<CAGradientLayer> CAGradientLayer::layer() { return std::make_shared<CAGradientLayer>(); }

void CALayer::setBounds(const CGRect& bounds) {
    CGSize old = bounds_.size;
    bounds_ = CGRectStandardize(bounds);
    // The view hears only of a size change, and it receives the old size.
    if (old != bounds_.size && viewRaw_) viewRaw_->boundsSizeDidChange(old);
}

void CALayer::setPosition(CGPoint position) { position_ = position; }
void CALayer::setAnchorPoint(CGPoint anchor) { anchor_ = anchor; }
void CALayer::setTransform(const CATransform3D& t) { transform_ = t; }
void CALayer::setBackgroundColor(UIColorRef c) { backgroundColor_ = std::move(c); }
void CALayer::setOpacity(double o) { opacity_ = std::clamp(o, 0.0, 1.0); }
void CALayer::setHidden(bool h) { hidden_ = h; }

// Example: bounds 100 x 50, anchor (0.5, 0.5), identity transform and position (60, 40) turn the
// local rect (-50, -25, 100, 50) into frame (10, 15, 100, 50).
CGRect CALayer::frame() const {
    CGRect local = CGRectMake(-anchor_.x * bounds_.size.width, -anchor_.y * bounds_.size.height, bounds_.size.width,
                              bounds_.size.height);
    CGRect t = CGRectApplyAffineTransform(local, affineTransform());
    return CGRectOffset(t, position_.x, position_.y);
}

void CALayer::setFrame(const CGRect& frameIn) {
    CGRect f = CGRectStandardize(frameIn);
    CGAffineTransform t = affineTransform();
    CGSize size = f.size;
    // The bounds size solves width = |a|w + |c|h and height = |b|w + |d|h: scale 2 with frame 200
    // x 100 gives 100 x 50. A singular system, as at 45 degrees, or a negative side keeps the old
    // size.
    if (!CGAffineTransformIsIdentity(t)) {
        double a = std::fabs(t.a), b = std::fabs(t.b), c = std::fabs(t.c), d = std::fabs(t.d);
        double det = a * d - c * b;
        size = bounds_.size;
        if (std::fabs(det) > 1e-12) {
            double w = (f.size.width * d - f.size.height * c) / det;
            double h = (f.size.height * a - f.size.width * b) / det;
            if (w >= -1e-9 && h >= -1e-9) size = {std::max(0.0, w), std::max(0.0, h)};
        }
    }
    CGPoint mid{f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
    // Position is the frame centre minus the transformed offset from the anchor to the centre:
    // anchor (0, 0), size 100 x 50 and frame origin (10, 15) give position (10, 15).
    CGSize off = CGSizeApplyAffineTransform({(0.5 - anchor_.x) * size.width, (0.5 - anchor_.y) * size.height}, t);
    position_ = {mid.x - off.width, mid.y - off.height};
    setBounds(CGRectMake(bounds_.origin.x, bounds_.origin.y, size.width, size.height));
}

void CALayer::addSublayer(const CALayerRef& layer) { insertSublayerAtIndex(layer, sublayers_.size()); }

void CALayer::insertSublayerAtIndex(const CALayerRef& layer, size_t index) {
    // Null or self is ignored. keep holds the layer while it leaves its old parent, which may be
    // this layer, and the index is clamped after that removal.
    if (!layer || layer.get() == this) return;
    CALayerRef keep = layer;
    layer->removeFromSuperlayer();
    sublayers_.insert(sublayers_.begin() + static_cast<long>(std::min(index, sublayers_.size())), layer);
    layer->superlayer_ = selfAs<CALayer>();
}

void CALayer::insertSublayerBelow(const CALayerRef& layer, const CALayerRef& sibling) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    // A sibling that is not found puts the layer at the bottom.
    insertSublayerAtIndex(layer, it == sublayers_.end() ? 0 : static_cast<size_t>(it - sublayers_.begin()));
}

void CALayer::insertSublayerAbove(const CALayerRef& layer, const CALayerRef& sibling) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    // A sibling that is not found puts the layer on top.
    insertSublayerAtIndex(
        layer, it == sublayers_.end() ? sublayers_.size() : static_cast<size_t>(it - sublayers_.begin()) + 1);
}

void CALayer::removeFromSuperlayer() {
    auto sup = superlayer_.lock();
    if (!sup) return;
    auto self = selfAs<CALayer>();
    auto it = std::find(sup->sublayers_.begin(), sup->sublayers_.end(), self);
    if (it != sup->sublayers_.end()) sup->sublayers_.erase(it);
    superlayer_.reset();
}

// ---- animations ----

void CALayer::addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& keyIn) {
    if (!animation) return;
    // An empty key becomes a counter-based key unique on this layer. If the key is already in use,
    // its animation is stopped as unfinished first.
    std::string key = keyIn.empty() ? "animation-" + std::to_string(++keyCounter_) : keyIn;
    if (animations_.count(key)) stopAnimation(key, false);
    animations_[key] = animation;
    animationOrder_.push_back(key);

    const double now = Clock::now();
    // A positive begin time is an absolute clock time; the logged delay is how far ahead it lies,
    // never negative.
    const double start = animation->beginTime() > 0 ? animation->beginTime() : now;
    const double end = start + animation->activeDuration();
    animation->setStartTime(start);
    if (!animation->ownedByBlock()) {
        AnimationRecord rec;
        rec.kind = "layer";
        auto v = view_.lock();
        rec.target = (v ? v->className() : className()) + " key=" + key;
        if (!animation->keyPathForLog().empty()) rec.keyPaths.push_back(animation->keyPathForLog());
        // The log gets one pass, with 0 meaning 0.25 s, while the end time covers repeats.
        rec.duration = animation->duration() > 0 ? animation->duration() : 0.25;
        rec.delay = std::max(0.0, start - now);
        rec.curve = curveFor(animation->timingFunction());
        rec.context = key;
        rec.startTime = now;
        rec.endTime = end;
        animation->setRecordId(AnimationLog::add(rec));
    }
    // The start is announced at once, even when the begin time lies ahead.
    if (auto d = animation->delegate())
        if (auto* role = dynamic_cast<CAAnimationDelegate*>(d.get())) role->animationDidStart(*animation);

    // An animation that repeats without end stays until it is removed by key.
    if (!std::isfinite(end)) return;
    // The layer is held weakly so a pending end does not keep it alive; the destructor logs
    // whatever animations remain.
    std::weak_ptr<CALayer> weak = selfAs<CALayer>();
    RunLoop::current().performAfter(
        std::max(0.0, end - now),
        [weak, key, animation] {
            auto self = weak.lock();
            if (!self) return;
            auto it = self->animations_.find(key);
            // An animation that was removed or replaced has already been logged and told by
            // stopAnimation.
            if (it == self->animations_.end() || it->second != animation) return;
            // An animation not removed on completion stays listed under its key, although it is
            // logged done and its delegate is told it finished.
            if (animation->isRemovedOnCompletion()) {
                self->animations_.erase(it);
                self->animationOrder_.erase(std::find(self->animationOrder_.begin(), self->animationOrder_.end(), key));
            }
            if (!animation->ownedByBlock()) AnimationLog::markDone(animation->recordId(), true);
            tellStopped(animation, true);
        },
        RunLoop::kCommonModes);
}

std::shared_ptr<CAAnimation> CALayer::animationForKey(const std::string& key) const {
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : it->second;
}

std::vector<std::string> CALayer::animationKeys() const { return animationOrder_; }

void CALayer::stopAnimation(const std::string& key, bool finished) {
    // Unknown keys do nothing. The animation leaves the map and the order before the log and the
    // delegate hear.
    auto it = animations_.find(key);
    if (it == animations_.end()) return;
    auto anim = it->second;
    animations_.erase(it);
    animationOrder_.erase(std::find(animationOrder_.begin(), animationOrder_.end(), key));
    if (!anim->ownedByBlock()) AnimationLog::markDone(anim->recordId(), finished);
    tellStopped(anim, finished);
}

void CALayer::removeAnimationForKey(const std::string& key) { stopAnimation(key, false); }

void CALayer::removeAllAnimations() {
    // The keys are copied because each stop erases from animationOrder_.
    auto keys = animationOrder_;
    for (const auto& k : keys) stopAnimation(k, false);
}

// ---- drawing ----

void CALayer::drawInContext(CGContext&) {}

void CAGradientLayer::drawInContext(CGContext& ctx) {
    if (colors_.empty()) return;
    auto g =
        CGGradient::createWithColors(colors_, locations_.size() == colors_.size() ? locations_ : std::vector<double>{});
    if (!g) return;
    CGRect b = bounds();
    ctx.saveGState();
    ctx.addPath(roundedRectPath(b, cornerRadius(), maskedCorners()));
    ctx.clip();
    // The default start and end on bounds (0, 0, 100, 200) become (50, 0) and (50, 200). The end
    // colours extend past both points within the rounded clip.
    CGPoint s{b.origin.x + start_.x * b.size.width, b.origin.y + start_.y * b.size.height};
    CGPoint e{b.origin.x + end_.x * b.size.width, b.origin.y + end_.y * b.size.height};
    ctx.drawLinearGradient(*g, s, e, kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    ctx.restoreGState();
}

namespace {

void renderLayerContent(CALayer& layer, CGContext& ctx);

bool castsShadow(const CALayer& layer) {
    return layer.shadowOpacity() > 0 && layer.shadowColor() && layer.shadowColor()->alpha() > 0;
}

// The layer's shadow in the context's state: its colour at the layer's shadow opacity, its
// offset, its radius as the blur.
void setLayerShadow(const CALayer& layer, CGContext& ctx) {
    const UIColorRef& color = layer.shadowColor();
    ctx.setShadowWithColor(layer.shadowOffset(), layer.shadowRadius(),
                           color->colorWithAlphaComponent(color->alpha() * layer.shadowOpacity()));
}

// A shadow path casts the shadow alone, under the layer's content.
void renderShadowPath(const CALayer& layer, CGContext& ctx) {
    ctx.saveGState();
    setLayerShadow(layer, ctx);
    // A fully transparent fill, so only the shadow state can paint.
    ctx.setRGBFillColor(0, 0, 0, 0);
    ctx.addPath(*layer.shadowPath());
    ctx.fillPath();
    ctx.restoreGState();
}

void renderChild(CALayer& layer, CGContext& ctx) {
    if (layer.isHidden()) return;
    // Presentation values are used only while a live display draws; otherwise the model values are
    // used. Hidden or fully transparent layers skip their sublayers too.
    const LayerPresentation shown = drawsLayerPresentation()
                                        ? presentationOf(layer, Clock::now())
                                        : LayerPresentation{layer.position(), layer.affineTransform(), layer.opacity()};
    if (shown.opacity <= 0) return;
    CGRect b = layer.bounds();
    CGPoint a = layer.anchorPoint();
    ctx.saveGState();
    ctx.translateCTM(shown.position.x, shown.position.y);
    ctx.concatCTM(shown.transform);
    // Puts the anchor point of the bounds on the position: bounds (0, 0, 100, 50) with anchor
    // (0.5, 0.5) shift by (-50, -25).
    ctx.translateCTM(-a.x * b.size.width - b.origin.x, -a.y * b.size.height - b.origin.y);
    const bool shadowed = castsShadow(layer);
    if (shadowed && layer.shadowPath()) renderShadowPath(layer, ctx);
    // Without a path the content casts the shadow: it is drawn as one picture.
    const bool contentCastsShadow = shadowed && !layer.shadowPath();
    // Uses one transparency layer, so overlapping content blends once and the combined picture
    // casts a single shadow.
    if (shown.opacity < 1 || contentCastsShadow) {
        if (contentCastsShadow) setLayerShadow(layer, ctx);
        ctx.setAlpha(shown.opacity);
        ctx.beginTransparencyLayer();
        renderLayerContent(layer, ctx);
        ctx.endTransparencyLayer();
    } else {
        renderLayerContent(layer, ctx);
    }
    ctx.restoreGState();
}

void renderLayerContent(CALayer& layer, CGContext& ctx) {
    CGRect b = layer.bounds();
    const double radius = layer.cornerRadius();
    // Drawing order: rounded background, drawInContext, contents image, the view's drawRect,
    // sublayers, subview layers, then the border.
    if (const auto& bg = layer.backgroundColor(); bg && bg->alpha() > 0) {
        ctx.saveGState();
        ctx.setFillColorWithColor(bg);
        ctx.addPath(roundedRectPath(b, radius, layer.maskedCorners()));
        ctx.fillPath();
        ctx.restoreGState();
    }
    layer.drawInContext(ctx);
    if (const auto& contents = layer.contents()) {
        ctx.saveGState();
        // Mirrors y about the middle of the bounds: for (0, 10, 100, 50) the shift is 70, which
        // sends y 10 to 60 and y 60 to 10.
        ctx.translateCTM(0, b.origin.y * 2 + b.size.height);
        ctx.scaleCTM(1, -1);
        ctx.drawImage(b, contents);
        ctx.restoreGState();
    }
    auto view = layer.delegateView();
    // The view draws only into non-empty bounds, with this context as the current UIGraphics
    // context, and its needs-display flag is cleared afterwards.
    if (view && !CGRectIsEmpty(b)) {
        ctx.saveGState();
        if (layer.masksToBounds()) {
            ctx.addPath(roundedRectPath(b, radius, layer.maskedCorners()));
            ctx.clip();
        }
        UIGraphicsPushContext(ctx);
        view->drawRect(b);
        UIGraphicsPopContext();
        view->clearNeedsDisplay();
        ctx.restoreGState();
    }
    ctx.saveGState();
    if (layer.masksToBounds()) {
        ctx.addPath(roundedRectPath(b, radius, layer.maskedCorners()));
        ctx.clip();
    }
    auto sublayers = layer.sublayers();
    // Sublayers draw below the subview layers, and both are clipped to the rounded bounds when
    // masksToBounds is set.
    for (auto& s : sublayers) renderChild(*s, ctx);
    if (view) {
        auto subviews = view->subviews();
        for (auto& v : subviews) renderChild(*v->layer(), ctx);
    }
    ctx.restoreGState();
    // The border is inset by half its width so it stays inside the bounds: width 2 and radius 10
    // on 100 x 50 stroke (1, 1, 98, 48) with radius 9.
    if (layer.borderWidth() > 0 && layer.borderColor() && layer.borderColor()->alpha() > 0) {
        double w = layer.borderWidth();
        ctx.saveGState();
        ctx.setStrokeColorWithColor(layer.borderColor());
        ctx.setLineWidth(w);
        ctx.addPath(
            roundedRectPath(CGRectInset(b, w / 2, w / 2), std::max(0.0, radius - w / 2), layer.maskedCorners()));
        ctx.strokePath();
        ctx.restoreGState();
    }
}

}  // namespace

// Draws the content at the context's current transform, ignoring this layer's own position,
// transform, opacity and hidden flag, and then restores the caller's state.
void CALayer::renderInContext(CGContext& context) {
    context.saveGState();
    renderLayerContent(*this, context);
    context.restoreGState();
}

std::string CALayer::description() const {
    char addr[32];
    std::snprintf(addr, sizeof addr, "%p", static_cast<const void*>(this));
    return "<" + className() + ": " + addr + ">";
}

}  // namespace platform::ui
