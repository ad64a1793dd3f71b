#pragma once
// Every animation started through the stand-in (view block animations and layer animations),
// with its timing, for tests and the inspection dump. Animations never run frames: final
// values apply at once and completions come on the run loop's clock.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/UITypes.h"

namespace platform::ui {

struct AnimationRecord {
    uint64_t id = 0;
    std::string kind;                   // "block" (UIView animations) or "layer" (CALayer addAnimation)
    std::string target;                 // layer animations: the layer's owner description and key
    std::vector<std::string> keyPaths;  // what changed: "frame", "alpha", "transform", ...
    double duration = 0;
    double delay = 0;
    UIViewAnimationCurve curve = UIViewAnimationCurveEaseInOut;
    UIViewAnimationOptions options = 0;
    std::string context;   // beginAnimations: id, or the layer animation's key
    double startTime = 0;  // clock time when made
    double endTime = 0;    // when it completes: start + delay + duration (x repeats)
    bool done = false;
    bool finished = false;  // done by running to the end (false: removed or cancelled early)
};

class AnimationLog {
public:
    static const std::vector<AnimationRecord>& all();
    // Not yet done.
    static std::vector<AnimationRecord> pending();
    static const AnimationRecord* find(uint64_t id);
    static void clearForTesting();
    // One line per record.
    static std::string dump();

    // Used by the stand-in.
    static uint64_t add(AnimationRecord record);
    static void addKeyPath(uint64_t id, const std::string& keyPath);
    static void update(uint64_t id, double duration, double delay, UIViewAnimationCurve curve);
    static void markDone(uint64_t id, bool finished);
};

}  // namespace platform::ui
