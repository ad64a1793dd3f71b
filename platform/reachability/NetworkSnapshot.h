#pragma once
// What the Linux system says about its network at one moment (interfaces and their addresses,
// the IPv4 and IPv6 routing tables), and the reachability flags a target gets from it.
#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::reachability {

struct ReachabilityTarget;

struct NetworkInterface {
    std::string name;
    unsigned flags = 0;  // IFF_* bits
    std::vector<in_addr> ipv4;
    std::vector<in6_addr> ipv6;
    bool usable() const;  // up and running
};

struct Route4 {
    std::string interface;
    uint32_t destination = 0;  // as in in_addr::s_addr
    uint32_t gateway = 0;
    uint32_t mask = 0;
    unsigned flags = 0;  // RTF_* bits
    unsigned metric = 0;
};

struct Route6 {
    std::string interface;
    in6_addr destination{};
    int prefixLength = 0;
    in6_addr nextHop{};
    unsigned flags = 0;
    unsigned metric = 0;
};

// Which interfaces mean what; the platform's own names differ from Linux's.
struct InterfaceRoles {
    // The interface that carries the local (link-local) Wi-Fi network.
    std::string wifiInterface = "en0";
    // Interfaces whose name starts with one of these run over the mobile network.
    std::vector<std::string> wwanPrefixes = {"pdp_ip", "wwan", "rmnet"};
    bool isWWAN(std::string_view interface) const;
};

struct NetworkSnapshot {
    std::vector<NetworkInterface> interfaces;
    std::vector<Route4> routes4;
    std::vector<Route6> routes6;

    // Reads getifaddrs() and `<procNetDir>/route`, `<procNetDir>/ipv6_route`. A missing table
    // counts as empty; false when the interfaces cannot be listed.
    [[nodiscard]] static bool read(const std::string& procNetDir, NetworkSnapshot& out);
    // The text of /proc/net/route and /proc/net/ipv6_route; malformed lines are skipped.
    static std::vector<Route4> parseRoutes4(std::string_view text);
    static std::vector<Route6> parseRoutes6(std::string_view text);

    const NetworkInterface* findInterface(std::string_view name) const;
    // The reachability flags of `target`: the route that would carry it (its own address or a
    // loopback one: reachable, local, direct; a route without gateway: direct; a mobile
    // interface: WWAN). The any-address asks for any default route, IPv4 first. A host name
    // that is not numeric has no answer without a lookup, so it counts as the any-address.
    uint32_t flagsFor(const ReachabilityTarget& target, const InterfaceRoles& roles) const;
};

}  // namespace platform::reachability
