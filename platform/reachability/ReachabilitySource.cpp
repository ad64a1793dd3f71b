/*
 * Keeps the process's one current reachability source behind a single mutex, and creates the Linux
 * source on the first request made while none is installed.
 */
#include "platform/reachability/ReachabilitySource.h"

#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/reachability/LinuxReachabilitySource.h"

namespace platform::reachability {

namespace {
platform::Mutex& currentMutex() {
    static NoDestructor<platform::Mutex> m;
    return *m;
}
std::shared_ptr<ReachabilitySource>& currentSource() REQUIRES(currentMutex()) {
    static NoDestructor<std::shared_ptr<ReachabilitySource>> s;
    return *s;
}
}  // namespace

ReachabilityWatch::~ReachabilityWatch() = default;
ReachabilitySource::~ReachabilitySource() = default;

std::shared_ptr<ReachabilitySource> ReachabilitySource::current() {
    platform::MutexLock lock(currentMutex());
    auto& s = currentSource();
    // An empty slot, including one left by setCurrent(nullptr), is filled here with a new Linux
    // source, so callers never get null.
    if (!s) s = LinuxReachabilitySource::create();
    return s;
}

void ReachabilitySource::setCurrent(std::shared_ptr<ReachabilitySource> source) {
    platform::MutexLock lock(currentMutex());
    currentSource() = std::move(source);
}

}  // namespace platform::reachability
