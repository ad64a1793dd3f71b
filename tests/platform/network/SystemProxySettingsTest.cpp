// The environment's proxy settings are read once and read again when the source is replaced;
// the proxy script address follows the setting's text.
#include "platform/network/SystemProxySettings.h"

#include <gtest/gtest.h>

#include <cstdlib>

using platform::net::ProxyEntry;
using platform::net::SystemProxySettings;
using platform::net::Url;

namespace {

// Leaves the environment and the source as the other tests expect them.
struct EnvironmentProxyGuard {
    ~EnvironmentProxyGuard() {
        ::unsetenv("http_proxy");
        ::unsetenv("no_proxy");
        SystemProxySettings::setSourceForTesting({});
    }
};

std::string firstHost(const Url& url) {
    auto proxies = SystemProxySettings::proxiesForURL(url);
    if (!proxies) return "<unreadable>";
    return proxies->empty() ? "" : proxies->front().host;
}

}  // namespace

TEST(SystemProxySettings, TheEnvironmentIsReadAgainOnlyWhenTheSourceIsReplaced) {
    EnvironmentProxyGuard guard;
    const Url url = *Url::parse("http://media.example.com/list");
    ::setenv("http_proxy", "http://first.proxy:3128", 1);
    SystemProxySettings::setSourceForTesting({});
    EXPECT_EQ(firstHost(url), "first.proxy");

    ::setenv("http_proxy", "http://second.proxy:3128", 1);
    EXPECT_EQ(firstHost(url), "first.proxy");
    SystemProxySettings::setSourceForTesting({});
    EXPECT_EQ(firstHost(url), "second.proxy");

    ::setenv("no_proxy", ".example.com", 1);
    SystemProxySettings::setSourceForTesting({});
    EXPECT_EQ(firstHost(url), "");
    EXPECT_EQ(firstHost(*Url::parse("http://elsewhere.org/")), "second.proxy");

    ::unsetenv("http_proxy");
    ::unsetenv("no_proxy");
    SystemProxySettings::setSourceForTesting({});
    EXPECT_EQ(firstHost(url), "");
}

TEST(SystemProxySettings, AReplacedSourceWinsOverTheEnvironmentUntilReset) {
    EnvironmentProxyGuard guard;
    const Url url = *Url::parse("http://media.example.com/list");
    ::setenv("http_proxy", "http://env.proxy:3128", 1);
    SystemProxySettings::Source unreadable;
    unreadable.unreadable = true;
    SystemProxySettings::setSourceForTesting(unreadable);
    EXPECT_EQ(firstHost(url), "<unreadable>");

    SystemProxySettings::Source fixed;
    fixed.lookup = [](const std::string& name) -> std::optional<std::string> {
        if (name == "http_proxy") return "socks5://fixed.proxy:1080";
        return std::nullopt;
    };
    SystemProxySettings::setSourceForTesting(fixed);
    auto proxies = SystemProxySettings::proxiesForURL(url);
    ASSERT_TRUE(proxies && proxies->size() == 1);
    EXPECT_EQ(proxies->front().kind, ProxyEntry::Kind::Socks);
    EXPECT_EQ(proxies->front().host, "fixed.proxy");

    SystemProxySettings::setSourceForTesting({});
    EXPECT_EQ(firstHost(url), "env.proxy");
}

TEST(SystemProxySettings, TheScriptAddressFollowsTheSettingsText) {
    EnvironmentProxyGuard guard;
    const Url url = *Url::parse("http://media.example.com/list");
    std::string setting;
    SystemProxySettings::Source source;
    source.lookup = [&setting](const std::string& name) -> std::optional<std::string> {
        if (name == "TVAPP_PROXY_SCRIPT_URL") return setting;
        return std::nullopt;
    };
    SystemProxySettings::setSourceForTesting(source);
    struct Case {
        const char* setting;
        const char* scriptUrl;
    } cases[] = {
        {"file:///etc/a.pac", "file:///etc/a.pac"},
        {" http://pac.example/b.pac/ ", "http://pac.example/b.pac"},
        {"file:///etc/a.pac", "file:///etc/a.pac"},
    };
    for (const Case& c : cases) {
        setting = c.setting;
        auto proxies = SystemProxySettings::proxiesForURL(url);
        ASSERT_TRUE(proxies && proxies->size() == 1) << c.setting;
        EXPECT_EQ(proxies->front().kind, ProxyEntry::Kind::AutoConfigurationScript) << c.setting;
        ASSERT_TRUE(proxies->front().scriptUrl) << c.setting;
        EXPECT_EQ(proxies->front().scriptUrl->absoluteString(), c.scriptUrl) << c.setting;
    }
}
