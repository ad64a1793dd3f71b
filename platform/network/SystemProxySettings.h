#pragma once
// The system's proxy settings: which proxy a URL should go through. On Linux they come from
// "http_proxy", "https_proxy", "all_proxy" and "no_proxy" (upper-case names too) and one
// setting, "TVAPP_PROXY_SCRIPT_URL", naming a proxy auto-configuration script. The values are
// read through a source that tests replace. The environment is read once, on first use, and
// again whenever the source is replaced (an empty source goes back to the environment as it is
// then).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/network/Url.h"

namespace platform::net {

struct ProxyEntry {
    enum class Kind { Http, Socks, AutoConfigurationScript } kind = Kind::Http;
    std::string host;
    int port = 0;
    std::optional<Url> scriptUrl;  // for AutoConfigurationScript
    // The platform's type name: "HTTP" or "SOCKS".
    std::string typeName() const { return kind == Kind::Socks ? "SOCKS" : "HTTP"; }
};

class SystemProxySettings {
public:
    // A setting's value by name; empty when unset.
    using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

    // The proxies for the URL, first choice first; empty for a direct connection. Absent only
    // when the settings cannot be read at all (a test source may say so).
    static std::optional<std::vector<ProxyEntry>> proxiesForURL(const Url& url);

    // The list a lookup gives for the URL (what proxiesForURL answers with the current source).
    static std::vector<ProxyEntry> proxiesForURL(const Url& url, const Lookup& lookup);
    // One proxy value ("http://host:port", "socks5://host:port", "host:port"); empty when it
    // names no host.
    static std::optional<ProxyEntry> parseProxy(const std::string& value);
    // Whether "no_proxy" exempts the host ("*", a host, or a domain suffix).
    static bool isExempt(const std::string& host, const std::string& noProxy);

    // A number that changes whenever the settings in force change (the source is replaced):
    // what was worked out from them, such as a proxy script's text, is stale once it moves.
    static unsigned long long generation();

    // Replaces the source (an empty function goes back to the environment, read anew). A
    // source marked unreadable simulates settings that cannot be read.
    struct Source {
        Lookup lookup;
        bool unreadable = false;
    };
    static void setSourceForTesting(Source source);
};

}  // namespace platform::net
