/*
 * Keeps animation records in one process-wide vector, in the order they were added. Each record
 * gets an id from a counter that starts at 1 and is not reset by clearForTesting. add answers the
 * id that addKeyPath, update and markDone later look up, and each of them ignores an id it cannot
 * find.
 */
#include "platform/ui/AnimationLog.h"

#include <algorithm>

#include "platform/ui/Geometry.h"

namespace platform::ui {

namespace {
std::vector<AnimationRecord>& records() {
    static std::vector<AnimationRecord> r;
    return r;
}
uint64_t& nextId() {
    static uint64_t id = 0;
    return id;
}
AnimationRecord* lookup(uint64_t id) {
    auto& r = records();
    // A linear search; ids are unique because every add takes a fresh one.
    auto it = std::find_if(r.begin(), r.end(), [id](const AnimationRecord& a) { return a.id == id; });
    return it == r.end() ? nullptr : &*it;
}
}  // namespace

const std::vector<AnimationRecord>& AnimationLog::all() { return records(); }

std::vector<AnimationRecord> AnimationLog::pending() {
    std::vector<AnimationRecord> out;
    for (const auto& a : records())
        if (!a.done) out.push_back(a);
    return out;
}

// The pointer aims into the vector, so it holds only until the next add or clearForTesting, which
// may move or drop the records.
const AnimationRecord* AnimationLog::find(uint64_t id) { return lookup(id); }

void AnimationLog::clearForTesting() { records().clear(); }

std::string AnimationLog::dump() {
    std::string out;
    for (const auto& a : records()) {
        out += "#" + std::to_string(a.id) + " " + a.kind;
        if (!a.target.empty()) out += " " + a.target;
        if (!a.keyPaths.empty()) {
            out += " [";
            // Key paths "frame" and "alpha" print as " [frame,alpha]", with commas between and
            // none after the last.
            for (size_t i = 0; i < a.keyPaths.size(); ++i) out += (i ? "," : "") + a.keyPaths[i];
            out += "]";
        }
        out += " duration=" + formatCGFloat(a.duration) + " delay=" + formatCGFloat(a.delay) +
               " curve=" + std::to_string(a.curve);
        if (!a.context.empty()) out += " context=" + a.context;
        // A done record reads finished or cancelled by whether it ran to its end; one not yet done
        // reads pending.
        out += a.done ? (a.finished ? " finished" : " cancelled") : " pending";
        out += "\n";
    }
    return out;
}

uint64_t AnimationLog::add(AnimationRecord record) {
    // The counter is incremented before use, so the first id is 1 and the default id 0 never names
    // a record.
    record.id = ++nextId();
    records().push_back(std::move(record));
    return records().back().id;
}

void AnimationLog::addKeyPath(uint64_t id, const std::string& keyPath) {
    if (auto* a = lookup(id))
        if (std::find(a->keyPaths.begin(), a->keyPaths.end(), keyPath) == a->keyPaths.end())
            a->keyPaths.push_back(keyPath);
}

void AnimationLog::update(uint64_t id, double duration, double delay, UIViewAnimationCurve curve) {
    if (auto* a = lookup(id)) {
        a->duration = duration;
        a->delay = delay;
        a->curve = curve;
        // Example: startTime 10, delay 0.5, duration 0.3 gives endTime 10.8.
        a->endTime = a->startTime + delay + duration;
    }
}

void AnimationLog::markDone(uint64_t id, bool finished) {
    if (auto* a = lookup(id)) {
        // Only the first markDone counts, so a cancelled record can't later turn finished, nor the
        // reverse.
        if (a->done) return;
        a->done = true;
        a->finished = finished;
    }
}

}  // namespace platform::ui
