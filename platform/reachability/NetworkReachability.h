#pragma once
// Network reachability of one target (a host name or a socket address): the platform's flag
// bits, read now or watched for changes from a run loop. Where the flags come from is a
// ReachabilitySource (the Linux system by default, a scripted one in tests).
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace platform {
class RunLoop;
}

namespace platform::reachability {

class ReachabilitySource;

// The platform's reachability flag bits.
enum ReachabilityFlags : uint32_t {
    kFlagTransientConnection = 1u << 0,
    kFlagReachable = 1u << 1,
    kFlagConnectionRequired = 1u << 2,
    kFlagConnectionOnTraffic = 1u << 3,
    kFlagInterventionRequired = 1u << 4,
    kFlagConnectionOnDemand = 1u << 5,
    kFlagIsLocalAddress = 1u << 16,
    kFlagIsDirect = 1u << 17,
    kFlagIsWWAN = 1u << 18,
};

// What a handle watches: a host name as given, or a socket address (IPv4 or IPv6).
struct ReachabilityTarget {
    enum class Kind { HostName, Address };
    Kind kind = Kind::HostName;
    std::string hostName;
    sockaddr_storage address{};

    // The host name, or the address in numeric form ("0.0.0.0", "169.254.0.0", "::1").
    std::string key() const;
};

class NetworkReachability;
using NetworkReachabilityRef = std::shared_ptr<NetworkReachability>;

class NetworkReachability : public Object {
public:
    using Callback = std::function<void(uint32_t flags)>;

    // Null for an empty name.
    static NetworkReachabilityRef createWithName(std::string_view hostName);
    // Null for a null address, a family other than IPv4 / IPv6, or a length that does not fit.
    static NetworkReachabilityRef createWithAddress(const sockaddr* address);

    const ReachabilityTarget& target() const;

    // False when the flags cannot be read (flags are then 0).
    bool getFlags(uint32_t& flags) const;

    // Called with the new flags, on the thread of the loop it is scheduled on, whenever they
    // differ from the last flags seen. An empty callback clears it. Always succeeds.
    bool setCallback(Callback callback);

    // Watches for changes from `loop` in `mode`. The loop must outlive the schedule; a schedule
    // on the calling thread's own loop ends by itself when that thread ends. Scheduling twice
    // on one loop and mode answers true and keeps one schedule. False when the source cannot
    // watch.
    [[nodiscard]] bool scheduleWithRunLoop(RunLoop& loop, std::string_view mode);
    // False when it was not scheduled there.
    bool unscheduleFromRunLoop(RunLoop& loop, std::string_view mode);

    std::string className() const override { return "SCNetworkReachability"; }
    ~NetworkReachability() override;  // ends every schedule

    struct State;

private:
    NetworkReachability(std::shared_ptr<ReachabilitySource> source, ReachabilityTarget target);
    std::shared_ptr<State> state_;
};

}  // namespace platform::reachability
