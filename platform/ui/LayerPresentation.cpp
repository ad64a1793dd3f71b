/*
 * Computes what a layer shows at a given clock time, and keeps two small pieces of drawing state.
 * presentationOf starts from the layer's model values and walks its animation keys in order; for
 * each animation showing at that moment, presentationProgress turns the elapsed time into a curved
 * progress, and applyBasic or applyKeyframes moves the working values along. Later animations work
 * on what earlier ones produced, so a missing to-value means the value as moved so far. The
 * drawing flag is process-wide, while the requested frame time belongs to the calling thread and
 * holds only the earliest request until it is taken.
 */
#include "platform/ui/LayerPresentation.h"

#include <atomic>
#include <cmath>
#include <string>
#include <utility>

#include "platform/ui/CABasicAnimation.h"
#include "platform/ui/CAKeyframeAnimation.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/NSValue.h"

namespace platform::ui {

namespace {

// Relaxed ordering: only the flag itself is read through it, nothing else is published with it.
std::atomic<bool> presentationDrawn{false};
// The earliest frame time requested on this thread since the last take; empty when none was
// requested.
thread_local std::optional<double> requestedFrame;

// How far along its timing curve an animation is at `now` (0 to 1); false when it does not
// show then: over, or before its start unless it is a view animation waiting out its delay.
bool presentationProgress(const CAAnimation& animation, double now, double& progress) {
    // A zero or negative duration falls back to a quarter second.
    const double duration = animation.duration() > 0 ? animation.duration() : 0.25;
    const double elapsed = now - animation.startTime();
    if (elapsed < 0) {
        progress = 0;
        return animation.ownedByBlock();
    }
    if (elapsed >= animation.activeDuration()) return false;
    // With autoreverse, one cycle runs forward then back: with duration 1 and 1.4 elapsed, the
    // cycle is 2, local 1.4 folds to 0.6, so t is 0.6.
    const double cycle = animation.autoreverses() ? 2 * duration : duration;
    double local = std::fmod(elapsed, cycle);
    if (local > duration) local = cycle - local;
    const double t = local / duration;
    const std::string& timing = animation.timingFunction();
    // At t 0.5, linear gives 0.5, ease-in 0.25 and ease-out 0.75; any other curve name uses the
    // smoothstep t²(3−2t), which also gives 0.5.
    if (timing == kCAMediaTimingFunctionLinear) progress = t;
    else if (timing == kCAMediaTimingFunctionEaseIn) progress = t * t;
    else if (timing == kCAMediaTimingFunctionEaseOut) progress = 1 - (1 - t) * (1 - t);
    else progress = t * t * (3 - 2 * t);
    return true;
}

double mixed(double from, double to, double t) { return from + (to - from) * t; }

CGPoint mixed(CGPoint from, CGPoint to, double t) { return {mixed(from.x, to.x, t), mixed(from.y, to.y, t)}; }

CGAffineTransform mixed(const CGAffineTransform& from, const CGAffineTransform& to, double t) {
    return {mixed(from.a, to.a, t), mixed(from.b, to.b, t),   mixed(from.c, to.c, t),
            mixed(from.d, to.d, t), mixed(from.tx, to.tx, t), mixed(from.ty, to.ty, t)};
}

const NSValue* geometryOf(const Value& value) { return value.as<NSValue>().get(); }

void applyBasic(const CABasicAnimation& animation, double t, LayerPresentation& p) {
    const std::string& path = animation.keyPath();
    const NSValue* from = geometryOf(animation.fromValue());
    const NSValue* to = geometryOf(animation.toValue());
    // A frame animation moves the position from the old frame's centre to the current position;
    // its to-value is not read.
    if (path == "frame" && from) {
        const CGRect was = from->CGRectValue();
        p.position = mixed(CGPoint{CGRectGetMidX(was), CGRectGetMidY(was)}, p.position, t);
    } else if (path == "position" && from) {
        // Without a to-value the animation ends at the position as moved so far.
        p.position = mixed(from->CGPointValue(), to ? to->CGPointValue() : p.position, t);
    } else if (path == "transform" && from) {
        const CGAffineTransform end = to ? CATransform3DGetAffineTransform(to->CATransform3DValue()) : p.transform;
        p.transform = mixed(CATransform3DGetAffineTransform(from->CATransform3DValue()), end, t);
    } else if (path == "opacity" && animation.fromValue().isNumber()) {
        const Value& end = animation.toValue();
        p.opacity = mixed(animation.fromValue().doubleValue(), end.isNumber() ? end.doubleValue() : p.opacity, t);
    }
}

void applyKeyframes(const CAKeyframeAnimation& animation, double t, LayerPresentation& p) {
    const auto& values = animation.values();
    const std::string& path = animation.keyPath();
    if (values.empty() || (path != "transform.rotation" && path != "transform.rotation.z")) return;
    // Spreads progress over the gaps between key values: with 3 values and t 0.75, at is 1.5, so i
    // is 1, j is 2, and the angle is halfway between them. At t 1, both i and j are clamped to the
    // last value.
    const double at = t * static_cast<double>(values.size() - 1);
    const size_t i = std::min(values.size() - 1, static_cast<size_t>(at));
    const size_t j = std::min(values.size() - 1, i + 1);
    const double angle = mixed(values[i].doubleValue(), values[j].doubleValue(), at - static_cast<double>(i));
    // The angle is added to the transform built so far instead of replacing it.
    p.transform = CGAffineTransformRotate(p.transform, angle);
}

}  // namespace

LayerPresentation presentationOf(const CALayer& layer, double now) {
    LayerPresentation p{layer.position(), layer.affineTransform(), layer.opacity()};
    for (const auto& key : layer.animationKeys()) {
        const auto animation = layer.animationForKey(key);
        double t = 0;
        if (!animation || !presentationProgress(*animation, now, t)) continue;
        // Only basic and key-frame animations change the result; other kinds are skipped.
        if (const auto* basic = dynamic_cast<const CABasicAnimation*>(animation.get())) applyBasic(*basic, t, p);
        else if (const auto* frames = dynamic_cast<const CAKeyframeAnimation*>(animation.get()))
            applyKeyframes(*frames, t, p);
    }
    return p;
}

bool drawsLayerPresentation() { return presentationDrawn.load(std::memory_order_relaxed); }

void setDrawsLayerPresentation(bool on) { presentationDrawn.store(on, std::memory_order_relaxed); }

void requestPresentationFrameAt(double when) {
    // Keeps the earliest time: asking for 5 and then 3 leaves 3, and asking for 3 and then 5 also
    // leaves 3.
    if (!requestedFrame || when < *requestedFrame) requestedFrame = when;
}

// Returns the pending time and clears it in one step, so the next take is empty until something
// asks again.
std::optional<double> takeRequestedPresentationFrame() { return std::exchange(requestedFrame, std::nullopt); }

}  // namespace platform::ui
