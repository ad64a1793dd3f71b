/*
 * Wraps a platform reachability handle for one target and turns its flag bits into a
 * NetworkStatus; the local Wi-Fi handle is read by a stricter rule. The factories build the handle
 * and return null when the platform gives none. startNotifier sets a callback that posts
 * kNetworkReachabilityChangedNotification and schedules the handle on the calling thread's run
 * loop; stopNotifier unschedules it from the run loop current at its call. Each flag reading is
 * logged as a line of letters.
 */
#include "src/common/utils/Reachability.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/reachability/NetworkReachability.h"

namespace common::utils {

namespace pr = platform::reachability;

namespace {

constexpr const char* kFlagStatusFormat = "Reachability Flag Status: %c%c %c%c%c%c%c%c%c %s\n";

void logFlags(uint32_t flags, const char* comment) {
    // Each flag shows its letter when set and '-' when clear, in the order W R, then t c C i D l
    // d.
    auto on = [flags](uint32_t bit, char letter) { return (flags & bit) ? letter : '-'; };
    char line[128];
    int n = std::snprintf(line, sizeof line, kFlagStatusFormat, on(pr::kFlagIsWWAN, 'W'), on(pr::kFlagReachable, 'R'),
                          on(pr::kFlagTransientConnection, 't'), on(pr::kFlagConnectionRequired, 'c'),
                          on(pr::kFlagConnectionOnTraffic, 'C'), on(pr::kFlagInterventionRequired, 'i'),
                          on(pr::kFlagConnectionOnDemand, 'D'), on(pr::kFlagIsLocalAddress, 'l'),
                          on(pr::kFlagIsDirect, 'd'), comment);
    std::string text(line, n > 0 ? static_cast<size_t>(n) : 0);
    // The log ends every line itself.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    platform::log(text);
}

sockaddr_in ipv4(uint32_t hostOrder) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // htonl because the address is given in host order and the socket structure holds network
    // order.
    a.sin_addr.s_addr = htonl(hostOrder);
    return a;
}

}  // namespace

Reachability::Reachability(std::shared_ptr<pr::NetworkReachability> ref, bool localWiFi)
    : reachabilityRef_(std::move(ref)), localWiFiRef_(localWiFi) {}

Reachability::~Reachability() = default;

ReachabilityRef Reachability::make(std::shared_ptr<pr::NetworkReachability> ref, bool localWiFi) {
    // A null platform handle gives a null Reachability, so every factory result must be checked.
    if (!ref) return nullptr;
    return ReachabilityRef(new Reachability(std::move(ref), localWiFi));
}

ReachabilityRef Reachability::reachabilityWithHostName(std::string_view hostName) {
    return make(pr::NetworkReachability::createWithName(hostName), false);
}

ReachabilityRef Reachability::reachabilityWithAddress(const sockaddr* hostAddress) {
    return make(pr::NetworkReachability::createWithAddress(hostAddress), false);
}

ReachabilityRef Reachability::reachabilityForInternetConnection() {
    const sockaddr_in zero = ipv4(INADDR_ANY);
    return reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&zero));
}

ReachabilityRef Reachability::reachabilityForLocalWiFi() {
    const sockaddr_in linkLocal = ipv4(0xA9FE0000);  // 169.254.0.0
    // Built through make directly so that the handle is marked for the local Wi-Fi reading of
    // flags.
    return make(pr::NetworkReachability::createWithAddress(reinterpret_cast<const sockaddr*>(&linkLocal)), true);
}

bool Reachability::startNotifier() {
    // The callback refers to this object without keeping it alive.
    std::weak_ptr<platform::Object> weak = weak_from_this();
    // The flags passed to the callback are ignored; only the object is posted.
    if (!reachabilityRef_->setCallback([weak](uint32_t) {
            if (auto self = weak.lock())
                platform::NotificationCenter::defaultCenter().post(kNetworkReachabilityChangedNotification, self);
        }))
        return false;
    // True only when both setting the callback and scheduling succeed.
    return reachabilityRef_->scheduleWithRunLoop(platform::RunLoop::current(), platform::RunLoop::kDefaultMode);
}

void Reachability::stopNotifier() {
    // Uses the run loop current at this call, so only a call on the thread that started the
    // notifier undoes its scheduling.
    reachabilityRef_->unscheduleFromRunLoop(platform::RunLoop::current(), platform::RunLoop::kDefaultMode);
}

NetworkStatus Reachability::localWiFiStatusForFlags(uint32_t flags) const {
    logFlags(flags, "localWiFiStatusForFlags");
    // Local Wi-Fi counts only when the target is both reachable and direct; reachable without the
    // direct flag gives NetworkUnreachable.
    if ((flags & pr::kFlagReachable) && (flags & pr::kFlagIsDirect)) return NetworkViaWiFi;
    return NetworkUnreachable;
}

NetworkStatus Reachability::networkStatusForFlags(uint32_t flags) const {
    logFlags(flags, "networkStatusForFlags");
    if (!(flags & pr::kFlagReachable)) return NetworkUnreachable;
    // With Reachable, ConnectionRequired and ConnectionOnTraffic but no InterventionRequired,
    // status starts unreachable and becomes NetworkViaWiFi; any reachable flags that include
    // IsWWAN end as NetworkViaWWAN.
    NetworkStatus status = (flags & pr::kFlagConnectionRequired) ? NetworkUnreachable : NetworkViaWiFi;
    if ((flags & (pr::kFlagConnectionOnDemand | pr::kFlagConnectionOnTraffic)) &&
        !(flags & pr::kFlagInterventionRequired))
        status = NetworkViaWiFi;
    if (flags & pr::kFlagIsWWAN) status = NetworkViaWWAN;
    return status;
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    uint32_t flags = 0;
    // Flags that cannot be read count as unreachable.
    if (!reachabilityRef_->getFlags(flags)) return NetworkUnreachable;
    return localWiFiRef_ ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

bool Reachability::connectionRequired() const {
    uint32_t flags = 0;
    // Flags that cannot be read count as no connection required.
    if (!reachabilityRef_->getFlags(flags)) return false;
    return (flags & pr::kFlagConnectionRequired) != 0;
}

}  // namespace common::utils
