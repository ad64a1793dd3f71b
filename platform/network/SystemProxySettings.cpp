/*
 * Decides which proxy, if any, a request URL uses, from settings read through a lookup function.
 * The source is either the process environment, captured once into an immutable snapshot, or one a
 * test installs. The current source is a shared pointer in a never-destroyed slot, swapped under a
 * mutex; readers copy the pointer and use it outside the lock, and a generation counter rises with
 * every swap. A script URL that parses wins; otherwise no_proxy exemptions apply, then the
 * scheme's proxy or all_proxy, parsed into a host and port.
 */
#include "platform/network/SystemProxySettings.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/Utf.h"

namespace platform::net {

namespace {

// The only names the snapshot copies; the lookup built from it answers no other name.
constexpr const char* kSettingNames[] = {"TVAPP_PROXY_SCRIPT_URL", "no_proxy", "https_proxy", "http_proxy",
                                         "all_proxy"};

// The source in force. The environment is read once into a snapshot: scanning it for every
// request costs more than a small exchange, and the process does not change its own proxy
// settings while it runs. Replacing the source (going back to the environment included) takes
// a new snapshot.
struct CurrentSource {
    SystemProxySettings::Source source;
    // Set from a snapshot only; a source installed with its own lookup keeps false.
    bool empty = false;  // the snapshot names no setting at all: every URL goes direct
};

struct SourceSlot {
    Mutex lock;  // guards source (the pointer; what it points at is immutable)
    std::shared_ptr<const CurrentSource> source GUARDED_BY(lock);
    // Atomic so generation() reads it without the lock; the first lazy snapshot in currentSource
    // does not raise it.
    std::atomic<unsigned long long> generation{0};  // counts replacements
};

// Never destroyed: the network thread may still ask for proxies while the process's statics go.
SourceSlot& sourceSlot() {
    static NoDestructor<SourceSlot> slot;
    return *slot;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::optional<std::string> environmentValue(const std::string& name) {
    for (const std::string& n : {name, upper(name)}) {
        // The lowercase name is tried first, then its uppercase form; an empty value counts as
        // unset, so http_proxy="" falls through to HTTP_PROXY.
        const char* v = std::getenv(n.c_str());
        if (v && *v) return std::string(v);
    }
    return std::nullopt;
}

std::shared_ptr<const CurrentSource> environmentSnapshot() {
    auto values = std::make_shared<std::map<std::string, std::string>>();
    for (const char* name : kSettingNames)
        if (auto v = environmentValue(name)) (*values)[name] = std::move(*v);
    auto current = std::make_shared<CurrentSource>();
    current->empty = values->empty();
    // The lambda shares ownership of the map, so the lookup keeps working after this function
    // returns, for as long as any copy of the Source lives.
    current->source.lookup = [values](const std::string& name) -> std::optional<std::string> {
        auto it = values->find(name);
        if (it == values->end()) return std::nullopt;
        return it->second;
    };
    return current;
}

std::shared_ptr<const CurrentSource> sourceFor(SystemProxySettings::Source source) {
    // A source with neither a lookup nor the unreadable flag means going back to the environment,
    // through a fresh snapshot.
    if (!source.lookup && !source.unreadable) return environmentSnapshot();
    auto current = std::make_shared<CurrentSource>();
    current->source = std::move(source);
    return current;
}

std::shared_ptr<const CurrentSource> currentSource() {
    SourceSlot& slot = sourceSlot();
    MutexLock lock(slot.lock);
    // Concurrent first callers queue on the lock, so only one snapshot is built.
    if (!slot.source) slot.source = environmentSnapshot();
    return slot.source;
}

// Used when the proxy value names no port: https 443, http 80, any other scheme (socks ones
// included) 1080.
int defaultProxyPort(const std::string& scheme) {
    if (scheme == "https") return 443;
    if (scheme == "http") return 80;
    return 1080;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '/')) s.pop_back();
    return s;
}

// The script address parsed, remembered for the last text on this thread: every request reads
// the same setting, and parsing depends on the text alone.
const std::optional<Url>& parsedScriptUrl(const std::string& text) {
    // Per thread, so no lock is needed; the result, a failed parse included, is kept until the
    // text changes, and the returned reference sees the next call's result on this thread.
    thread_local struct {
        std::string text;
        std::optional<Url> url;
        bool parsed = false;
    } last;
    if (!last.parsed || last.text != text) {
        last.url = Url::parse(trimmed(text));
        last.text = text;
        last.parsed = true;
    }
    return last.url;
}

}  // namespace

// Trace: "user:pw@[::1]:3128/" loses its slash, keeps scheme http, drops everything up to the last
// '@', takes 3128 after the last colon, then strips the brackets to host "::1". With no port,
// "[::1]" has ']' after its last colon, so it stays whole and port 80 applies.
std::optional<ProxyEntry> SystemProxySettings::parseProxy(const std::string& value) {
    std::string text = trimmed(value);
    std::string scheme = "http";
    if (size_t p = text.find("://"); p != std::string::npos) {
        scheme = utf::asciiLower(text.substr(0, p));
        text = text.substr(p + 3);
    }
    if (size_t at = text.rfind('@'); at != std::string::npos) text = text.substr(at + 1);
    if (size_t slash = text.find('/'); slash != std::string::npos) text.resize(slash);
    ProxyEntry entry;
    // Any scheme beginning with "socks" gives a SOCKS entry; every other scheme is taken as HTTP.
    entry.kind = scheme.rfind("socks", 0) == 0 ? ProxyEntry::Kind::Socks : ProxyEntry::Kind::Http;
    entry.port = defaultProxyPort(scheme);
    size_t colon = text.rfind(':');
    if (colon != std::string::npos && text.find(']', colon) == std::string::npos) {
        std::string port = text.substr(colon + 1);
        // At most five digits, so stoi cannot overflow; 65536 to 99999 are then rejected by the
        // range check below.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        entry.port = std::stoi(port);
        text.resize(colon);
    }
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    if (text.empty() || entry.port <= 0 || entry.port > 65535) return std::nullopt;
    entry.host = text;
    return entry;
}

// Each comma-separated item is trimmed, lowercased and stripped of a leading dot; "*" exempts any
// host, and otherwise the host must equal the item or end in "." plus it. With ".example.com",
// both example.com and a.example.com are exempt, but badexample.com is not.
bool SystemProxySettings::isExempt(const std::string& host, const std::string& noProxy) {
    const std::string h = utf::asciiLower(host);
    size_t start = 0;
    // <= so an empty list or a trailing comma still yields an empty item, which matches nothing.
    while (start <= noProxy.size()) {
        size_t end = noProxy.find(',', start);
        std::string item =
            utf::asciiLower(trimmed(noProxy.substr(start, end == std::string::npos ? end : end - start)));
        if (!item.empty() && item.front() == '.') item.erase(0, 1);
        if (item == "*") return true;
        if (!item.empty() && (h == item || (h.size() > item.size() && h.ends_with("." + item)))) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

std::vector<ProxyEntry> SystemProxySettings::proxiesForURL(const Url& url, const Lookup& lookup) {
    // The script setting outranks every other setting, no_proxy included, whenever it parses as a
    // URL; a value that does not parse falls through to the plain proxy settings.
    if (auto script = lookup("TVAPP_PROXY_SCRIPT_URL")) {
        if (const std::optional<Url>& u = parsedScriptUrl(*script)) {
            ProxyEntry entry;
            entry.kind = ProxyEntry::Kind::AutoConfigurationScript;
            entry.scriptUrl = u;
            return {entry};
        }
    }
    const std::string host = url.host().value_or("");
    if (auto noProxy = lookup("no_proxy"); noProxy && isExempt(host, *noProxy)) return {};
    // https URLs read https_proxy and every other scheme http_proxy, with all_proxy as the
    // fallback; a value that does not parse means direct.
    std::optional<std::string> value = lookup(url.schemeLower() == "https" ? "https_proxy" : "http_proxy");
    if (!value) value = lookup("all_proxy");
    if (!value) return {};
    if (auto entry = parseProxy(*value)) return {*entry};
    return {};
}

// nullopt tells the caller the settings could not be read, unlike an empty list, which means
// direct; an empty snapshot skips every lookup.
std::optional<std::vector<ProxyEntry>> SystemProxySettings::proxiesForURL(const Url& url) {
    const std::shared_ptr<const CurrentSource> current = currentSource();
    if (current->source.unreadable) return std::nullopt;
    if (current->empty) return std::vector<ProxyEntry>{};
    return proxiesForURL(url, current->source.lookup);
}

unsigned long long SystemProxySettings::generation() { return sourceSlot().generation.load(); }

// The new source, an environment snapshot included, is built before the lock is taken; after the
// swap, generation() differs from any value read before it.
void SystemProxySettings::setSourceForTesting(Source source) {
    std::shared_ptr<const CurrentSource> next = sourceFor(std::move(source));
    SourceSlot& slot = sourceSlot();
    MutexLock lock(slot.lock);
    slot.source = std::move(next);
    slot.generation.fetch_add(1);
}

}  // namespace platform::net
