#include "platform/reachability/ReachabilitySource.h"

#include <mutex>

#include "platform/reachability/LinuxReachabilitySource.h"

namespace platform::reachability {

namespace {
std::mutex& currentMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<ReachabilitySource>& currentSource() {
    static auto* s = new std::shared_ptr<ReachabilitySource>;
    return *s;
}
}  // namespace

ReachabilityWatch::~ReachabilityWatch() = default;
ReachabilitySource::~ReachabilitySource() = default;

std::shared_ptr<ReachabilitySource> ReachabilitySource::current() {
    std::lock_guard lock(currentMutex());
    auto& s = currentSource();
    if (!s) s = LinuxReachabilitySource::create();
    return s;
}

void ReachabilitySource::setCurrent(std::shared_ptr<ReachabilitySource> source) {
    std::lock_guard lock(currentMutex());
    currentSource() = std::move(source);
}

}  // namespace platform::reachability
