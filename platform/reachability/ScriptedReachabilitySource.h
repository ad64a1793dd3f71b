#pragma once
// A reachability source whose flags are set by hand (tests, demos). Each change wakes every
// watch on its own loop.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "platform/reachability/ReachabilitySource.h"

namespace platform::reachability {

class ScriptedReachabilitySource : public ReachabilitySource,
                                   public std::enable_shared_from_this<ScriptedReachabilitySource> {
public:
    // Keys of the two targets the application asks about (ReachabilityTarget::key()).
    static constexpr const char* kInternetKey = "0.0.0.0";
    static constexpr const char* kLinkLocalKey = "169.254.0.0";

    static std::shared_ptr<ScriptedReachabilitySource> create();

    // Flags for the target with this key; targets without their own flags get the default (0).
    void setFlags(const std::string& key, uint32_t flags);
    void setDefaultFlags(uint32_t flags);
    // While false, no flags can be read.
    void setReadable(bool readable);

    bool flags(const ReachabilityTarget& target, uint32_t& out) override;
    std::unique_ptr<ReachabilityWatch> watch(RunLoop& loop, std::string_view mode,
                                             std::function<void()> changed) override;

    // Watches alive now.
    size_t watchCount() const;

    struct Watcher;

private:
    ScriptedReachabilitySource() = default;
    void notifyAll();

    mutable platform::Mutex m_;
    std::map<std::string, uint32_t> flags_ GUARDED_BY(m_);
    uint32_t defaultFlags_ GUARDED_BY(m_) = 0;
    bool readable_ GUARDED_BY(m_) = true;
    std::vector<std::shared_ptr<Watcher>> watchers_ GUARDED_BY(m_);
};

}  // namespace platform::reachability
