// UIView's block animations: final values apply at once; each block is recorded with its
// timing, its changed key paths become layer animations (from the value before the change, for
// a live display to play), and its completion runs on the run loop's clock after delay +
// duration (or on the next turn, unfinished, when one of its layer animations is removed or
// replaced first).
#include <memory>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/CABasicAnimation.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

namespace {

struct Block;

// The one delegate shared by every layer animation a block creates. It holds the block weakly
// while the block owns it, so the pair never keeps each other alive; the run-loop lambdas are what
// keep a closed block alive.
class BlockDelegate : public Object, public CAAnimationDelegate {
public:
    std::weak_ptr<Block> block;
    void animationDidStop(CAAnimation&, bool finished) override;
};

// One animation block, open while it sits on openBlocks() and closed by close(). Timing values are
// stored already stretched by timeScale().
struct Block {
    uint64_t recordId = 0;
    double duration = 0.2;
    double delay = 0;
    UIViewAnimationCurve curve = UIViewAnimationCurveEaseInOut;
    UIViewAnimationOptions options = 0;
    double repeatCount = 0;
    std::string animationID;
    UIView::Completion completion;
    std::function<void(const std::string&)> willStart;
    std::function<void(const std::string&, bool)> didStop;
    // Its identity is how noteAnimatedChange() tells this block's own layer animations from other
    // blocks'.
    std::shared_ptr<BlockDelegate> delegate = std::make_shared<BlockDelegate>();
    // Set by the first finish(), so a timer end and an early stop together report only once.
    bool done = false;
};

// Stack of nested open blocks. Only the innermost (back) block receives changes and setAnimation*
// calls.
std::vector<std::shared_ptr<Block>>& openBlocks() {
    static std::vector<std::shared_ptr<Block>> blocks;
    return blocks;
}

bool& animationsEnabled() {
    static bool enabled = true;
    return enabled;
}

// How much longer every block's timing runs than asked (1: as asked); main thread only.
double& timeScale() {
    static double scale = 1;
    return scale;
}

// Negative times clamp to 0. For example, with scale 2, 0.3 becomes 0.6 and -1 becomes 0.
double stretched(double seconds) { return seconds < 0 ? 0 : seconds * timeScale(); }

// Runs once per block. It marks the log first, then calls didStop, then calls the completion.
void finish(const std::shared_ptr<Block>& b, bool finished) {
    if (b->done) return;
    b->done = true;
    AnimationLog::markDone(b->recordId, finished);
    if (b->didStop) b->didStop(b->animationID, finished);
    if (b->completion) b->completion(finished);
}

void BlockDelegate::animationDidStop(CAAnimation&, bool finished) {
    if (finished) return;  // the block's own timer reports the normal end
    auto b = block.lock();
    // The block may already be destroyed or reported, for example when several of its animations
    // are stopped; either way nothing more is sent.
    if (!b || b->done) return;
    // Stopped early: the completion hears it on the next turn, unfinished.
    RunLoop::current().performAfter(
        0, [b] { finish(b, false); }, RunLoop::kCommonModes);
}

// The value a change starts from, for a live display to move from (see LayerPresentation.h).
Value presentedValue(const CALayer& layer, std::string_view keyPath) {
    if (keyPath == "frame") return Value(NSValue::valueWithCGRect(layer.frame()));
    if (keyPath == "position") return Value(NSValue::valueWithCGPoint(layer.position()));
    if (keyPath == "transform") return Value(NSValue::valueWithCATransform3D(layer.transform()));
    if (keyPath == "opacity") return Value(layer.opacity());
    return {};
}

// The curve sits in bits 16–17 of the options. For example, options 0x30000 yields curve 3, and 0
// yields curve 0.
UIViewAnimationCurve curveOf(UIViewAnimationOptions options) {
    return static_cast<UIViewAnimationCurve>((options >> 16) & 0x3);
}

const char* timingName(UIViewAnimationCurve c) {
    switch (c) {
        case UIViewAnimationCurveEaseIn: return kCAMediaTimingFunctionEaseIn;
        case UIViewAnimationCurveEaseOut: return kCAMediaTimingFunctionEaseOut;
        case UIViewAnimationCurveLinear: return kCAMediaTimingFunctionLinear;
        // Any curve not listed, including out-of-range values, falls back to ease-in-ease-out.
        default: return kCAMediaTimingFunctionEaseInEaseOut;
    }
}

std::shared_ptr<Block> open(double duration, double delay, UIViewAnimationOptions options, std::string id) {
    auto b = std::make_shared<Block>();
    // The weak back-pointer is set before the block is shared, so a stop arriving later can find
    // it.
    b->delegate->block = b;
    b->duration = stretched(duration);
    b->delay = stretched(delay);
    b->options = options;
    b->curve = curveOf(options);
    b->animationID = std::move(id);
    AnimationRecord rec;
    rec.kind = "block";
    rec.duration = b->duration;
    rec.delay = b->delay;
    rec.curve = b->curve;
    rec.options = options;
    rec.context = b->animationID;
    rec.startTime = Clock::now();
    // The end time covers a single pass, delay + duration, with no repeats or autoreverse counted.
    rec.endTime = rec.startTime + b->delay + b->duration;
    b->recordId = AnimationLog::add(rec);
    openBlocks().push_back(b);
    return b;
}

// By value: the caller may pass the open list's entry, which pop_back() would destroy under a
// reference.
// NOLINTNEXTLINE(performance-unnecessary-value-param): the copy keeps the block alive, see above
void close(std::shared_ptr<Block> b) {
    auto& open = openBlocks();
    // The block leaves the stack only when it is the innermost one.
    if (!open.empty() && open.back() == b) open.pop_back();
    // Total run time. For example, duration 0.5 with repeatCount 3 and autoreverse gives 0.5 × 3 ×
    // 2 = 3 s; a repeatCount of 0 or 0.5 counts as one pass.
    double total = b->duration * (b->repeatCount > 1 ? b->repeatCount : 1);
    if (b->options & UIViewAnimationOptionAutoreverse) total *= 2;
    if (b->willStart) {
        // The callback and ID are copied now, so changes made to the block after close do not
        // alter what fires at the start.
        auto cb = b->willStart;
        auto id = b->animationID;
        RunLoop::current().performAfter(
            b->delay, [cb, id] { cb(id); }, RunLoop::kCommonModes);
    }
    // A repeating animation never ends by itself.
    if (b->options & UIViewAnimationOptionRepeat) return;
    // The lambda's shared_ptr keeps the block alive until its timer fires.
    RunLoop::current().performAfter(
        b->delay + total, [b] { finish(b, true); }, RunLoop::kCommonModes);
}

}  // namespace

void UIView::noteAnimatedChange(const char* keyPath) {
    if (openBlocks().empty() || !animationsEnabled()) return;
    // The key path is logged even when the existing animation is kept below.
    const auto& b = openBlocks().back();
    AnimationLog::addKeyPath(b->recordId, keyPath);
    // A second change of the same property in one block keeps the animation it has.
    if (auto existing = layer_->animationForKey(keyPath); existing && existing->delegate() == b->delegate) return;
    auto anim = CABasicAnimation::animationWithKeyPath(keyPath);
    anim->setFromValue(presentedValue(*layer_, keyPath));
    anim->setDuration(b->duration);
    // Begin time is absolute clock time, set only for a positive delay; otherwise the animation
    // starts at once.
    if (b->delay > 0) anim->setBeginTime(Clock::now() + b->delay);
    anim->setTimingFunction(timingName(b->curve));
    anim->setRepeatCount(b->repeatCount);
    anim->setAutoreverses(b->options & UIViewAnimationOptionAutoreverse);
    anim->setOwnedByBlock(true);
    anim->setRecordId(b->recordId);
    anim->setDelegate(b->delegate);
    // Keyed by property, so an earlier block's animation of the same property on this layer gives
    // way to this one.
    layer_->addAnimation(anim, keyPath);
}

void UIView::animateWithDuration(double duration, const Animations& animations) {
    animateWithDuration(duration, 0, 0, animations, nullptr);
}

void UIView::animateWithDuration(double duration, const Animations& animations, Completion completion) {
    animateWithDuration(duration, 0, 0, animations, std::move(completion));
}

// Enabled: the block is opened and its completion stored before the changes run, so each change
// made inside `animations` is recorded against this block, and close() then schedules the end.
// Disabled: the changes are applied with no record or layer animation, and the completion still
// runs on the next turn with finished = true.
void UIView::animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
                                 const Animations& animations, Completion completion) {
    if (!animationsEnabled()) {
        if (animations) animations();
        if (completion)
            RunLoop::current().performAfter(
                0, [completion] { completion(true); }, RunLoop::kCommonModes);
        return;
    }
    auto b = open(duration, delay, options, {});
    b->completion = std::move(completion);
    if (animations) animations();
    close(b);
}

// Notes a "transition" change on the view before the caller's changes. That key path has no
// presented value, so its animation has no from-value. A null view is skipped, and the delay is
// always 0.
void UIView::transitionWithView(const UIViewRef& view, double duration, UIViewAnimationOptions options,
                                Animations animations, Completion completion) {
    animateWithDuration(
        duration, 0, options,
        [view, animations = std::move(animations)] {
            if (view) view->noteAnimatedChange("transition");
            if (animations) animations();
        },
        std::move(completion));
}

// Opens a block with the default 0.2 s, which is then stretched. It stays on the stack until
// commitAnimations(), and the setters below adjust it in between.
void UIView::beginAnimations(const std::string& animationID) { open(0.2, 0, 0, animationID); }

// With no open block this does nothing.
void UIView::commitAnimations() {
    if (openBlocks().empty()) return;
    close(openBlocks().back());
}

// Only layer animations added after this call use the new duration. Ones already created keep the
// value they copied, while close() uses the latest.
void UIView::setAnimationDuration(double duration) {
    if (openBlocks().empty()) return;
    auto& b = openBlocks().back();
    b->duration = stretched(duration);
    AnimationLog::update(b->recordId, b->duration, b->delay, b->curve);
}

void UIView::setAnimationDelay(double delay) {
    if (openBlocks().empty()) return;
    auto& b = openBlocks().back();
    b->delay = stretched(delay);
    AnimationLog::update(b->recordId, b->duration, b->delay, b->curve);
}

void UIView::setAnimationCurve(UIViewAnimationCurve curve) {
    if (openBlocks().empty()) return;
    auto& b = openBlocks().back();
    // Only the curve field changes; the curve bits inside `options` are left as they were.
    b->curve = curve;
    AnimationLog::update(b->recordId, b->duration, b->delay, b->curve);
}

void UIView::setAnimationRepeatCount(double count) {
    // Read when animations are created, and by close() for the total time. It is not passed to the
    // log.
    if (!openBlocks().empty()) openBlocks().back()->repeatCount = count;
}

void UIView::setAnimationBeginsFromCurrentState(bool b) {
    // Can only add the option. Passing false leaves it as it was.
    if (!openBlocks().empty() && b) openBlocks().back()->options |= UIViewAnimationOptionBeginFromCurrentState;
}

void UIView::setAnimationWillStart(std::function<void(const std::string&)> callback) {
    if (!openBlocks().empty()) openBlocks().back()->willStart = std::move(callback);
}

void UIView::setAnimationDidStop(std::function<void(const std::string&, bool)> callback) {
    if (!openBlocks().empty()) openBlocks().back()->didStop = std::move(callback);
}

void UIView::setAnimationsEnabled(bool enabled) { animationsEnabled() = enabled; }

void UIView::setAnimationTimeScaleForTesting(double scale) {
    // Applies to blocks opened afterwards and to later setter calls, not to values already stored.
    TVAPP_DCHECK(scale > 0);
    timeScale() = scale;
}

bool UIView::areAnimationsEnabled() { return animationsEnabled(); }

void UIView::performWithoutAnimation(const Animations& actions) {
    // Restores the previous value rather than true, so nested calls keep an outer disable in
    // force.
    bool was = animationsEnabled();
    animationsEnabled() = false;
    if (actions) actions();
    animationsEnabled() = was;
}

bool UIView::isInAnimationBlock() { return !openBlocks().empty() && animationsEnabled(); }

}  // namespace platform::ui
