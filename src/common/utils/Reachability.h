#pragma once
// Whether one target (a host, an address, any route to the internet, or the local Wi-Fi
// network) can be reached now, as one of three statuses, and a notification whenever the
// platform reports a change.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

struct sockaddr;

namespace platform::reachability {
class NetworkReachability;
}

namespace common::utils {

enum NetworkStatus : int {
    NetworkUnreachable = 0,  // no route, or the flags cannot be read
    NetworkViaWiFi = 1,      // reachable without the mobile network
    NetworkViaWWAN = 2,      // reachable over the mobile network
};

// Posted on the default center with the Reachability as its object, on the thread that
// started the notifier.
inline constexpr const char* kNetworkReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

class Reachability;
using ReachabilityRef = std::shared_ptr<Reachability>;

class Reachability : public platform::Object {
public:
    // Null when the platform cannot make a handle for the target.
    static ReachabilityRef reachabilityWithHostName(std::string_view hostName);
    static ReachabilityRef reachabilityWithAddress(const sockaddr* hostAddress);
    // 0.0.0.0: any route.
    static ReachabilityRef reachabilityForInternetConnection();
    // 169.254.0.0, read with the local Wi-Fi interpretation of the flags.
    static ReachabilityRef reachabilityForLocalWiFi();

    // Watches from the calling thread's run loop (default mode); false when that fails.
    bool startNotifier();
    // Stops watching from the calling thread's run loop.
    void stopNotifier();

    NetworkStatus currentReachabilityStatus() const;
    bool connectionRequired() const;
    NetworkStatus localWiFiStatusForFlags(uint32_t flags) const;
    NetworkStatus networkStatusForFlags(uint32_t flags) const;

    bool localWiFiRef() const { return localWiFiRef_; }

    std::string className() const override { return "Reachability"; }
    // Ends every notifier of this object.
    ~Reachability() override;

private:
    Reachability(std::shared_ptr<platform::reachability::NetworkReachability> ref, bool localWiFi);
    static ReachabilityRef make(std::shared_ptr<platform::reachability::NetworkReachability> ref, bool localWiFi);

    std::shared_ptr<platform::reachability::NetworkReachability> reachabilityRef_;
    bool localWiFiRef_ = false;
};

}  // namespace common::utils
