/*
 * Builds a snapshot of the system's network state, made of interfaces with their flags and
 * addresses from getifaddrs plus IPv4 and IPv6 route tables parsed from text files under a
 * directory. It then derives reachability flag bits for a target from that snapshot. A target
 * first becomes an address: localhost and numeric names are parsed, and other names fall back to
 * the default-route flags. An address that is loopback or owned by a usable interface gets local
 * flags. Any other address gets the flags of its best covering route, which is direct unless that
 * route uses a gateway.
 */
#include "platform/reachability/NetworkSnapshot.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/foundation/Handle.h"
#include "platform/reachability/NetworkReachability.h"

namespace platform::reachability {

namespace {

// Splits on runs of spaces and tabs. Leading, trailing and repeated separators give no empty
// fields, so a blank line gives none.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// Splits on '\n' and drops the separator. A final newline adds no empty line, but "a\n\nb" gives
// "a", "", "b".
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool hexNumber(std::string_view s, unsigned long long& out) {
    // Allows at most 16 digits, so the 4-bit shifts never overflow 64 bits; for example, "1F"
    // gives 31. No sign or "0x" prefix is accepted.
    if (s.empty() || s.size() > 16) return false;
    unsigned long long v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = (v << 4) | static_cast<unsigned>(d);
    }
    out = v;
    return true;
}

bool decNumber(std::string_view s, unsigned long long& out) {
    // Allows at most 19 digits, so the value stays below 10^19 and fits in unsigned long long.
    if (s.empty() || s.size() > 19) return false;
    unsigned long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    out = v;
    return true;
}

bool hexAddress6(std::string_view s, in6_addr& out) {
    // Needs exactly 32 hex digits, read two at a time into the 16 bytes in order.
    if (s.size() != 32) return false;
    for (size_t i = 0; i < 16; ++i) {
        unsigned long long b;
        if (!hexNumber(s.substr(i * 2, 2), b)) return false;
        out.s6_addr[i] = static_cast<uint8_t>(b);
    }
    return true;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives empty text, which parses to no routes.
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool samePrefix6(const in6_addr& a, const in6_addr& b, int bits) {
    // Compares whole bytes, then the top bits of the next byte. For bits 20 this gives full 2,
    // rest 4 and mask 0xF0. Bits 128 stop after all 16 bytes, and bits 0 match every address.
    int full = bits / 8;
    if (std::memcmp(a.s6_addr, b.s6_addr, static_cast<size_t>(full)) != 0) return false;
    int rest = bits % 8;
    if (rest == 0) return true;
    uint8_t mask = static_cast<uint8_t>(0xFF << (8 - rest));
    return (a.s6_addr[full] & mask) == (b.s6_addr[full] & mask);
}

bool isZero6(const in6_addr& a) {
    for (uint8_t b : a.s6_addr)
        if (b) return false;
    return true;
}

uint32_t routeFlags(const InterfaceRoles& roles, const std::string& interface, bool gatewayed) {
    // Every route counts as reachable. Only a route without a gateway is direct, and a WWAN
    // interface adds the WWAN bit.
    uint32_t f = kFlagReachable;
    if (!gatewayed) f |= kFlagIsDirect;
    if (roles.isWWAN(interface)) f |= kFlagIsWWAN;
    return f;
}

constexpr uint32_t kLocalFlags = kFlagReachable | kFlagIsLocalAddress | kFlagIsDirect;

}  // namespace

bool NetworkInterface::usable() const { return (flags & IFF_UP) && (flags & IFF_RUNNING); }

bool InterfaceRoles::isWWAN(std::string_view interface) const {
    // An empty prefix is ignored, since it would match every name.
    for (const auto& p : wwanPrefixes)
        if (!p.empty() && interface.substr(0, p.size()) == p) return true;
    return false;
}

std::vector<Route4> NetworkSnapshot::parseRoutes4(std::string_view text) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
    std::vector<Route4> out;
    for (auto line : lines(text)) {
        auto f = fields(line);
        // Skips the header line, lines with fewer than 8 fields, and lines with a malformed field
        // or a value above 32 bits.
        if (f.size() < 8 || f[0] == "Iface") continue;
        unsigned long long dest, gw, flags, metric, mask;
        if (!hexNumber(f[1], dest) || !hexNumber(f[2], gw) || !hexNumber(f[3], flags) || !decNumber(f[6], metric) ||
            !hexNumber(f[7], mask) || dest > 0xFFFFFFFFull || gw > 0xFFFFFFFFull || mask > 0xFFFFFFFFull)
            continue;
        Route4 r;
        r.interface = std::string(f[0]);
        r.destination = static_cast<uint32_t>(dest);
        r.gateway = static_cast<uint32_t>(gw);
        r.mask = static_cast<uint32_t>(mask);
        r.flags = static_cast<unsigned>(flags);
        r.metric = static_cast<unsigned>(metric);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<Route6> NetworkSnapshot::parseRoutes6(std::string_view text) {
    // dest plen src splen nexthop metric refcnt use flags iface
    std::vector<Route6> out;
    for (auto line : lines(text)) {
        auto f = fields(line);
        // Skips lines short of 10 fields or with a malformed address, a prefix above 128 or a bad
        // hex field. The metric here is hex, unlike the decimal metric of the IPv4 table.
        if (f.size() < 10) continue;
        Route6 r;
        unsigned long long plen, metric, flags;
        if (!hexAddress6(f[0], r.destination) || !hexNumber(f[1], plen) || plen > 128 ||
            !hexAddress6(f[4], r.nextHop) || !hexNumber(f[5], metric) || !hexNumber(f[8], flags))
            continue;
        r.prefixLength = static_cast<int>(plen);
        r.metric = static_cast<unsigned>(metric);
        r.flags = static_cast<unsigned>(flags);
        r.interface = std::string(f[9]);
        out.push_back(std::move(r));
    }
    return out;
}

bool NetworkSnapshot::read(const std::string& procNetDir, NetworkSnapshot& out) {
    // Reset first, so a false return leaves an empty snapshot.
    out = {};
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0) return false;
    const UniqueHandle<ifaddrs, ::freeifaddrs> list(raw);
    // getifaddrs lists one entry per address. Entries are therefore merged by name into one
    // interface with their flags ORed, and an entry without an address still records its
    // interface.
    for (ifaddrs* a = list.get(); a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        NetworkInterface* iface = nullptr;
        for (auto& i : out.interfaces)
            if (i.name == a->ifa_name) iface = &i;
        if (!iface) {
            out.interfaces.push_back({});
            iface = &out.interfaces.back();
            iface->name = a->ifa_name;
        }
        iface->flags |= a->ifa_flags;
        if (!a->ifa_addr) continue;
        if (a->ifa_addr->sa_family == AF_INET)
            iface->ipv4.push_back(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr);
        else if (a->ifa_addr->sa_family == AF_INET6)
            iface->ipv6.push_back(reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr);
    }
    // Absent route files just give no routes, and read still returns true.
    out.routes4 = parseRoutes4(readFile(procNetDir + "/route"));
    out.routes6 = parseRoutes6(readFile(procNetDir + "/ipv6_route"));
    return true;
}

const NetworkInterface* NetworkSnapshot::findInterface(std::string_view name) const {
    for (const auto& i : interfaces)
        if (i.name == name) return &i;
    return nullptr;
}

namespace {

bool snapshotUsable(const NetworkSnapshot& s, const std::string& name) {
    const NetworkInterface* i = s.findInterface(name);
    return i && i->usable();
}

// Picks the up route with destination and mask both 0 on a usable interface; of several, the
// lowest metric wins.
const Route4* snapshotDefaultRoute4(const NetworkSnapshot& s) {
    const Route4* best = nullptr;
    for (const auto& r : s.routes4)
        if ((r.flags & RTF_UP) && r.destination == 0 && r.mask == 0 && snapshotUsable(s, r.interface) &&
            (!best || r.metric < best->metric))
            best = &r;
    return best;
}

const Route6* snapshotDefaultRoute6(const NetworkSnapshot& s) {
    const Route6* best = nullptr;
    // Routes that are rejected or on "lo" are excluded from the IPv6 default.
    for (const auto& r : s.routes6)
        if ((r.flags & RTF_UP) && !(r.flags & RTF_REJECT) && r.prefixLength == 0 && r.interface != "lo" &&
            snapshotUsable(s, r.interface) && (!best || r.metric < best->metric))
            best = &r;
    return best;
}

// The any-address: any default route, IPv4 first, never direct.
uint32_t snapshotAnyRouteFlags(const NetworkSnapshot& s, const InterfaceRoles& roles) {
    // The route is passed as not gatewayed and IsDirect is cleared anyway, so WWAN is the only bit
    // that can join Reachable.
    if (const Route4* r = snapshotDefaultRoute4(s)) return routeFlags(roles, r->interface, false) & ~kFlagIsDirect;
    if (const Route6* r = snapshotDefaultRoute6(s)) return routeFlags(roles, r->interface, false) & ~kFlagIsDirect;
    return 0;
}

bool snapshotHasLoopback(const NetworkSnapshot& s) {
    for (const auto& i : s.interfaces)
        if ((i.flags & IFF_LOOPBACK) && i.usable()) return true;
    return false;
}

// Only addresses of usable interfaces count, so an address on a down interface is not local.
bool snapshotOwns4(const NetworkSnapshot& s, in_addr a) {
    for (const auto& i : s.interfaces)
        if (i.usable())
            for (const auto& own : i.ipv4)
                if (own.s_addr == a.s_addr) return true;
    return false;
}

bool snapshotOwns6(const NetworkSnapshot& s, const in6_addr& a) {
    for (const auto& i : s.interfaces)
        if (i.usable())
            for (const auto& own : i.ipv6)
                if (std::memcmp(&own, &a, sizeof a) == 0) return true;
    return false;
}

// The usable route with the longest mask covering `a`, then the lowest metric.
const Route4* snapshotRouteTo4(const NetworkSnapshot& s, in_addr a) {
    const Route4* best = nullptr;
    for (const auto& r : s.routes4) {
        if (!(r.flags & RTF_UP) || (r.flags & RTF_REJECT) || !snapshotUsable(s, r.interface)) continue;
        // The route covers the address when both agree on every bit of its mask; a zero mask
        // covers all addresses.
        if ((a.s_addr & r.mask) != (r.destination & r.mask)) continue;
        // A mask with more set bits wins whatever the metrics, for example 24 bits over 16. Equal
        // masks fall back to the lower metric, and other ties keep the earlier route.
        if (!best || std::popcount(r.mask) > std::popcount(best->mask) ||
            (r.mask == best->mask && r.metric < best->metric))
            best = &r;
    }
    return best;
}

// The usable route with the longest prefix covering `a`, then the lowest metric.
const Route6* snapshotRouteTo6(const NetworkSnapshot& s, const in6_addr& a) {
    const Route6* best = nullptr;
    for (const auto& r : s.routes6) {
        if (!(r.flags & RTF_UP) || (r.flags & RTF_REJECT) || r.interface == "lo" || !snapshotUsable(s, r.interface))
            continue;
        // A prefix length of 0 covers every address, so a default route loses to any longer match.
        if (!samePrefix6(a, r.destination, r.prefixLength)) continue;
        if (!best || r.prefixLength > best->prefixLength ||
            (r.prefixLength == best->prefixLength && r.metric < best->metric))
            best = &r;
    }
    return best;
}

template <class Route>
uint32_t snapshotRouteFlags(const InterfaceRoles& roles, const Route* r) {
    // No covering route gives 0.
    return r ? routeFlags(roles, r->interface, (r->flags & RTF_GATEWAY) != 0) : 0;
}

uint32_t snapshotFlagsFor4(const NetworkSnapshot& s, const InterfaceRoles& roles, in_addr a) {
    if (a.s_addr == 0) return snapshotAnyRouteFlags(s, roles);
    // Converted to host order so the leading bits can be tested by shifting.
    const uint32_t host = ntohl(a.s_addr);
    // Any address in the 127/8 block is local when a usable loopback interface exists, even if no
    // interface owns that address.
    if ((host >> 24) == 127) return snapshotHasLoopback(s) ? kLocalFlags : 0;
    if (snapshotOwns4(s, a)) return kLocalFlags;
    uint32_t f = snapshotRouteFlags(roles, snapshotRouteTo4(s, a));
    // The platform's link-local network is its Wi-Fi interface's own.
    if ((host >> 16) == 0xA9FE && !(f & kFlagIsDirect)) {
        // Reached when the top 16 bits are 0xA9FE and no direct route covers the address. A usable
        // Wi-Fi interface with an IPv4 address then makes the result only Reachable and Direct,
        // dropping any WWAN bit.
        const NetworkInterface* wifi = s.findInterface(roles.wifiInterface);
        if (wifi && wifi->usable() && !wifi->ipv4.empty()) f = kFlagReachable | kFlagIsDirect;
    }
    return f;
}

uint32_t snapshotFlagsFor6(const NetworkSnapshot& s, const InterfaceRoles& roles, const in6_addr& a) {
    if (isZero6(a)) return snapshotAnyRouteFlags(s, roles);
    // Only the single address ::1 is loopback here.
    if (IN6_IS_ADDR_LOOPBACK(&a)) return snapshotHasLoopback(s) ? kLocalFlags : 0;
    if (snapshotOwns6(s, a)) return kLocalFlags;
    return snapshotRouteFlags(roles, snapshotRouteTo6(s, a));
}

// The target's address: "localhost" and numeric host names read, an address as given; false
// for any other host name.
bool snapshotTargetAddress(const ReachabilityTarget& target, sockaddr_storage& addr) {
    if (target.kind != ReachabilityTarget::Kind::HostName) {
        addr = target.address;
        return true;
    }
    const std::string& host = target.hostName;
    // Both pointers view the zeroed storage; each branch writes the address field and then the
    // family.
    auto* a4 = reinterpret_cast<sockaddr_in*>(&addr);
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&addr);
    // Checked first because inet_pton does not parse names.
    if (host == "localhost") {
        a4->sin_family = AF_INET;
        a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else if (::inet_pton(AF_INET, host.c_str(), &a4->sin_addr) == 1) {
        a4->sin_family = AF_INET;
    } else if (::inet_pton(AF_INET6, host.c_str(), &a6->sin6_addr) == 1) {
        a6->sin6_family = AF_INET6;
    } else {
        return false;
    }
    return true;
}

}  // namespace

uint32_t NetworkSnapshot::flagsFor(const ReachabilityTarget& target, const InterfaceRoles& roles) const {
    sockaddr_storage addr{};
    // Host names that are neither localhost nor numeric are not resolved. They get the any-address
    // flags, so a named host reads as reachable whenever a default route is up.
    if (!snapshotTargetAddress(target, addr)) return snapshotAnyRouteFlags(*this, roles);
    if (addr.ss_family == AF_INET)
        return snapshotFlagsFor4(*this, roles, reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr);
    if (addr.ss_family == AF_INET6)
        return snapshotFlagsFor6(*this, roles, reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr);
    // A stored address of any other family gives 0.
    return 0;
}

}  // namespace platform::reachability
