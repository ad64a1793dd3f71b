/*
 * Supplies reachability flags by reading a fresh NetworkSnapshot on each query, and change notices
 * through a watch tied to a run loop. A netlink route socket subscribed to link, address and route
 * events is preferred. When netlink is turned off or the socket cannot be opened, a timer on the
 * loop calls back at the polling interval instead. Either watch only signals that something may
 * have changed and leaves comparing flags to the caller. Destroying the returned watch detaches it
 * from the loop.
 */
#include "platform/reachability/LinuxReachabilitySource.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/foundation/Handle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace platform::reachability {

namespace {

// The socket outlives the watch while the loop is still inside its callback.
struct NetlinkSocket {
    UniqueFd fd;
};

class NetlinkWatch : public ReachabilityWatch {
public:
    NetlinkWatch(RunLoop& loop, std::shared_ptr<NetlinkSocket> socket, RunLoop::SourceId id)
        : loop_(loop), socket_(std::move(socket)), id_(id) {}
    // Removes the fd source from the loop; a callback already running still holds the socket
    // through its own locked reference.
    ~NetlinkWatch() override { loop_.removeFdSource(id_); }

private:
    RunLoop& loop_;
    std::shared_ptr<NetlinkSocket> socket_;
    RunLoop::SourceId id_;
};

class PollWatch : public ReachabilityWatch {
public:
    explicit PollWatch(TimerRef timer) : timer_(std::move(timer)) {}
    ~PollWatch() override { timer_->invalidate(); }

private:
    TimerRef timer_;
};

std::shared_ptr<NetlinkSocket> openNetlink() {
    auto s = std::make_shared<NetlinkSocket>();
    // Non-blocking, so the drain loop below stops instead of waiting once the queue is empty.
    s->fd = UniqueFd(::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!s->fd.valid()) return nullptr;
    sockaddr_nl sa{};
    sa.nl_family = AF_NETLINK;
    sa.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(s->fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return nullptr;
    return s;
}

}  // namespace

std::shared_ptr<LinuxReachabilitySource> LinuxReachabilitySource::create(LinuxReachabilitySettings settings) {
    return std::shared_ptr<LinuxReachabilitySource>(new LinuxReachabilitySource(std::move(settings)));
}

bool LinuxReachabilitySource::flags(const ReachabilityTarget& target, uint32_t& out) {
    out = 0;
    NetworkSnapshot snapshot;
    // Each call reads interfaces and route tables afresh. It returns false only when the snapshot
    // cannot be read, and out is then left at 0.
    if (!NetworkSnapshot::read(settings_.procNetDir, snapshot)) return false;
    out = snapshot.flagsFor(target, settings_.roles);
    return true;
}

std::unique_ptr<ReachabilityWatch> LinuxReachabilitySource::watch(RunLoop& loop, std::string_view mode,
                                                                  std::function<void()> changed) {
    if (!changed) return nullptr;
    if (settings_.useNetlink) {
        if (auto socket = openNetlink()) {
            std::weak_ptr<NetlinkSocket> weak = socket;
            auto id = loop.addFdSource(
                socket->fd.get(), POLLIN,
                [weak, changed](short) {
                    // The callback holds only a weak reference. Locking it keeps the socket open
                    // until this call returns, even if changed() destroys the watch.
                    auto s = weak.lock();
                    if (!s) return;
                    // Only "something changed" matters: drain every pending message, look once.
                    char buf[8192];
                    while (::recv(s->fd.get(), buf, sizeof buf, MSG_DONTWAIT) > 0) {}
                    changed();
                },
                mode);
            return std::make_unique<NetlinkWatch>(loop, std::move(socket), id);
        }
    }
    // Reached when netlink is off or could not be opened; a non-positive interval gives no watch
    // at all.
    if (settings_.pollInterval <= 0) return nullptr;
    auto timer = Timer::make(settings_.pollInterval, true, [changed](Timer&) { changed(); });
    loop.addTimer(timer, mode);
    return std::make_unique<PollWatch>(std::move(timer));
}

}  // namespace platform::reachability
