#pragma once
// The default reachability source: flags derived from the Linux system (interfaces, routing
// tables), changes from a netlink route socket on the watching loop, or by polling when no
// such socket can be opened.
#include <memory>
#include <string>

#include "platform/reachability/NetworkSnapshot.h"
#include "platform/reachability/ReachabilitySource.h"

namespace platform::reachability {

struct LinuxReachabilitySettings {
    InterfaceRoles roles;
    std::string procNetDir = "/proc/net";
    bool useNetlink = true;
    // Seconds between checks when polling.
    double pollInterval = 2.0;
};

class LinuxReachabilitySource : public ReachabilitySource {
public:
    static std::shared_ptr<LinuxReachabilitySource> create(LinuxReachabilitySettings settings = {});

    const LinuxReachabilitySettings& settings() const { return settings_; }

    bool flags(const ReachabilityTarget& target, uint32_t& out) override;
    std::unique_ptr<ReachabilityWatch> watch(RunLoop& loop, std::string_view mode,
                                             std::function<void()> changed) override;

private:
    explicit LinuxReachabilitySource(LinuxReachabilitySettings settings) : settings_(std::move(settings)) {}
    LinuxReachabilitySettings settings_;
};

}  // namespace platform::reachability
