/*
 * Tests how NetworkSnapshot reads the kernel's IPv4 and IPv6 routing tables from text, and how
 * flagsFor derives reachability flags for a target from a snapshot's interfaces, routes and
 * InterfaceRoles. Small builders make interfaces, routes and targets from address literals.
 * wired() is the baseline snapshot that the table-driven case test copies and varies. Each case
 * varies one thing and checks the exact flag set expected.
 */
#include "platform/reachability/NetworkSnapshot.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <net/route.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/reachability/NetworkReachability.h"

namespace {

using namespace platform::reachability;

// Returns the address in network byte order, as s_addr holds it; the inet_pton result is not
// checked, so every caller passes a well-formed literal.
uint32_t ip4(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

in6_addr ip6(const char* text) {
    in6_addr a{};
    inet_pton(AF_INET6, text, &a);
    return a;
}

// Compares all 16 bytes, so "fe80::" and "fe80::1" count as different.
bool same6(const in6_addr& a, const char* text) {
    const in6_addr b = ip6(text);
    return memcmp(&a, &b, sizeof a) == 0;
}

// A /proc/net/route line in the kernel's own layout (addresses as the raw 32-bit value).
std::string route4Line(const char* iface, const char* dest, const char* gw, unsigned flags, unsigned metric,
                       const char* mask) {
    char line[200];
    std::snprintf(line, sizeof line, "%s\t%08X\t%08X\t%04X\t0\t0\t%u\t%08X\t0\t0\t0\n", iface, ip4(dest), ip4(gw),
                  flags, metric, ip4(mask));
    return line;
}

TEST(NetworkSnapshotTest, ParsesTheIPv4RoutingTable) {
    // Five lines go in: a header, two well-formed routes, one with a non-hex destination and one
    // too short. Only two routes may come out, so the header must yield no route either.
    const std::string text = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n" +
                             route4Line("eth0", "0.0.0.0", "192.168.1.1", 0x3, 100, "0.0.0.0") +
                             route4Line("eth0", "192.168.1.0", "0.0.0.0", 0x1, 100, "255.255.255.0") +
                             "eth0\tZZZZ\t00000000\t0001\t0\t0\t0\t00000000\n" +  // malformed: skipped
                             "short line\n";
    auto routes = NetworkSnapshot::parseRoutes4(text);
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].interface, "eth0");
    EXPECT_EQ(routes[0].destination, 0u);
    EXPECT_EQ(routes[0].gateway, ip4("192.168.1.1"));
    // The 0x3 written by route4Line is compared as RTF_UP | RTF_GATEWAY.
    EXPECT_EQ(routes[0].flags, unsigned(RTF_UP | RTF_GATEWAY));
    EXPECT_EQ(routes[0].metric, 100u);
    EXPECT_EQ(routes[1].destination, ip4("192.168.1.0"));
    EXPECT_EQ(routes[1].mask, ip4("255.255.255.0"));
}

TEST(NetworkSnapshotTest, ParsesTheIPv6RoutingTable) {
    // Each line holds these columns: destination, prefix length, source, source prefix length,
    // next hop, metric, refcount, use, flags, interface, with all numbers in hex. Here "40" is 64
    // and "00000400" is 1024. The last line is too short and is dropped, which leaves three
    // routes.
    const std::string text =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fe800000000000000000000000000001 "
        "00000400 00000001 00000000 00000003     eth0\n"
        "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 00000000000000000000000000000000 "
        "00000100 00000001 00000000 00000001     eth0\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
        "ffffffff 00000001 00000000 00200200       lo\n"
        "fe80 40 broken\n";
    auto routes = NetworkSnapshot::parseRoutes6(text);
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[0].prefixLength, 0);
    EXPECT_TRUE(same6(routes[0].nextHop, "fe80::1"));
    EXPECT_EQ(routes[0].metric, 0x400u);
    EXPECT_EQ(routes[0].flags, 3u);
    EXPECT_EQ(routes[1].prefixLength, 64);
    EXPECT_TRUE(same6(routes[1].destination, "fe80::"));
    EXPECT_EQ(routes[2].interface, "lo");
    EXPECT_EQ(routes[2].flags, 0x00200200u);
}

NetworkInterface iface(const char* name, bool running, std::initializer_list<const char*> v4 = {},
                       std::initializer_list<const char*> v6 = {}) {
    NetworkInterface i;
    i.name = name;
    // Every built interface is IFF_UP; IFF_RUNNING follows `running`, and only the name "lo" gets
    // IFF_LOOPBACK.
    i.flags = IFF_UP | (running ? IFF_RUNNING : 0) | (std::string(name) == "lo" ? IFF_LOOPBACK : 0);
    for (auto a : v4) i.ipv4.push_back(in_addr{ip4(a)});
    for (auto a : v6) i.ipv6.push_back(ip6(a));
    return i;
}

Route4 route4(const char* ifc, const char* dest, const char* mask, const char* gw, unsigned metric = 100) {
    Route4 r;
    r.interface = ifc;
    r.destination = ip4(dest);
    r.mask = ip4(mask);
    r.gateway = ip4(gw);
    r.flags = RTF_UP | (r.gateway ? RTF_GATEWAY : 0);
    r.metric = metric;
    return r;
}

Route6 route6(const char* ifc, const char* dest, int plen, const char* hop, unsigned flags, unsigned metric = 256) {
    Route6 r;
    r.interface = ifc;
    r.destination = ip6(dest);
    r.prefixLength = plen;
    r.nextHop = ip6(hop);
    r.flags = flags;
    r.metric = metric;
    return r;
}

ReachabilityTarget host(const char* name) {
    ReachabilityTarget t;
    t.hostName = name;
    return t;
}

ReachabilityTarget address(const char* text) {
    ReachabilityTarget t;
    t.kind = ReachabilityTarget::Kind::Address;
    // A colon in the text selects the sockaddr_in6 layout inside t.address; any other text is
    // written as sockaddr_in.
    if (std::string(text).find(':') != std::string::npos) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&t.address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = ip6(text);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&t.address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = ip4(text);
    }
    return t;
}

constexpr uint32_t R = kFlagReachable, L = kFlagIsLocalAddress, D = kFlagIsDirect, W = kFlagIsWWAN;

NetworkSnapshot wired() {
    NetworkSnapshot s;
    s.interfaces = {iface("lo", true, {"127.0.0.1"}, {"::1"}), iface("eth0", true, {"192.168.1.10"})};
    s.routes4 = {route4("eth0", "0.0.0.0", "0.0.0.0", "192.168.1.1"),
                 route4("eth0", "192.168.1.0", "255.255.255.0", "0.0.0.0")};
    return s;
}

TEST(NetworkSnapshotTest, FlagsFollowTheRouteThatWouldCarryTheTarget) {
    InterfaceRoles roles;
    InterfaceRoles wlan0;
    wlan0.wifiInterface = "wlan0";

    NetworkSnapshot withWifi = wired();
    withWifi.interfaces.push_back(iface("wlan0", true, {"10.0.0.5"}));

    NetworkSnapshot mobile;
    mobile.interfaces = {iface("wwan0", true, {"10.64.0.2"})};
    mobile.routes4 = {route4("wwan0", "0.0.0.0", "0.0.0.0", "0.0.0.0")};

    NetworkSnapshot both = wired();
    both.interfaces.push_back(iface("wwan0", true, {"10.64.0.2"}));
    // The second default uses metric 700, so the eth0 default at 100 is expected to win and no W
    // flag appears.
    both.routes4.push_back(route4("wwan0", "0.0.0.0", "0.0.0.0", "10.64.0.1", 700));

    NetworkSnapshot cableOut = wired();
    // Replacing index 1 keeps eth0 up but not running; the expected result is then no flags at
    // all, even with routes present.
    cableOut.interfaces[1] = iface("eth0", false, {"192.168.1.10"});

    NetworkSnapshot v6only;
    v6only.interfaces = {iface("eth0", true, {}, {"2001:db8::10"})};
    v6only.routes6 = {route6("eth0", "::", 0, "fe80::1", RTF_UP | RTF_GATEWAY),
                      route6("eth0", "fe80::", 64, "::", RTF_UP),
                      route6("lo", "::", 0, "::", RTF_UP | RTF_REJECT, 0xffffffff)};

    struct Case {
        const char* name;
        NetworkSnapshot snapshot;
        InterfaceRoles roles;
        ReachabilityTarget target;
        uint32_t flags;
    };
    const Case cases[] = {
        {"any route over a gateway", wired(), roles, address("0.0.0.0"), R},
        {"a host name counts as any route", wired(), roles, host("www.example.org"), R},
        {"the IPv6 any-address takes the IPv4 default", wired(), roles, address("::"), R},
        {"a host on the local subnet", wired(), roles, address("192.168.1.20"), R | D},
        {"a numeric host name", wired(), roles, host("192.168.1.20"), R | D},
        {"an address of this host", wired(), roles, address("192.168.1.10"), R | L | D},
        {"loopback", wired(), roles, address("127.0.0.1"), R | L | D},
        {"localhost", wired(), roles, host("localhost"), R | L | D},
        {"link-local through the gateway only", wired(), roles, address("169.254.0.0"), R},
        {"link-local on the named Wi-Fi interface", withWifi, wlan0, address("169.254.0.0"), R | D},
        {"Wi-Fi interface named but absent", wired(), wlan0, address("169.254.0.0"), R},
        {"mobile default route", mobile, roles, address("0.0.0.0"), R | W},
        {"the lower metric wins", both, roles, address("0.0.0.0"), R},
        {"interface not running", cableOut, roles, address("0.0.0.0"), 0},
        {"nothing at all", NetworkSnapshot{}, roles, address("0.0.0.0"), 0},
        {"IPv6 only: any route", v6only, roles, address("::"), R},
        {"IPv6 only: the IPv4 any-address falls back", v6only, roles, address("0.0.0.0"), R},
        {"IPv6 global over the gateway", v6only, roles, address("2001:db8:1::5"), R},
        {"IPv6 link-local is direct", v6only, roles, address("fe80::99"), R | D},
        {"IPv6 own address", v6only, roles, address("2001:db8::10"), R | L | D},
        {"IPv4 host without IPv4 routes", v6only, roles, address("192.0.2.1"), 0},
    };
    // The case name is streamed into the failure message so a failing row can be identified.
    for (const auto& c : cases) EXPECT_EQ(c.snapshot.flagsFor(c.target, c.roles), c.flags) << c.name;
}

TEST(NetworkSnapshotTest, WwanPrefixesAreASetting) {
    InterfaceRoles roles;
    // Default prefixes match pdp_ip0 and wwan0; assigning wwanPrefixes replaces them, so
    // afterwards wwan0 no longer counts and usb0 does.
    EXPECT_TRUE(roles.isWWAN("pdp_ip0"));
    EXPECT_TRUE(roles.isWWAN("wwan0"));
    EXPECT_FALSE(roles.isWWAN("eth0"));
    roles.wwanPrefixes = {"usb"};
    EXPECT_TRUE(roles.isWWAN("usb0"));
    EXPECT_FALSE(roles.isWWAN("wwan0"));
}

}  // namespace
