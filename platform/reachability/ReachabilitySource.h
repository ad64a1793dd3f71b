#pragma once
// Where reachability flags come from. The process has one current source: the Linux system by
// default; tests install a scripted one.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace platform {
class RunLoop;
}

namespace platform::reachability {

struct ReachabilityTarget;

// Watching ends when this object goes.
class ReachabilityWatch {
public:
    virtual ~ReachabilityWatch();
};

class ReachabilitySource {
public:
    virtual ~ReachabilitySource();

    // The flags for `target` now; false when they cannot be read. Thread-safe.
    virtual bool flags(const ReachabilityTarget& target, uint32_t& out) = 0;

    // Calls `changed` on `loop`'s thread, in `mode`, whenever the network may have changed
    // (callers compare flags themselves). Null when watching cannot be set up. The loop must
    // outlive the watch.
    virtual std::unique_ptr<ReachabilityWatch> watch(RunLoop& loop, std::string_view mode,
                                                     std::function<void()> changed) = 0;

    // The current source; handles keep the source that was current when they were made.
    static std::shared_ptr<ReachabilitySource> current();
    // Null restores the Linux source with its default settings.
    static void setCurrent(std::shared_ptr<ReachabilitySource> source);
};

}  // namespace platform::reachability
