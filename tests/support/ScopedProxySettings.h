#pragma once
// The system proxy settings' source for a scope: set by the test, and back to the environment
// when the scope ends however it ends (an ASSERT that returns early included), so that no later
// test runs under settings an earlier one left. Header-only: the proxy settings live in the
// network library, which the test support library does not link.
#include <utility>

#include "platform/network/SystemProxySettings.h"

namespace tvapp::test {

class ScopedProxySettings {
public:
    using Source = platform::net::SystemProxySettings::Source;
    // An empty source reads the environment, as the tests' environment leaves it (no proxy).
    explicit ScopedProxySettings(Source source = {}) { set(std::move(source)); }
    ~ScopedProxySettings() { platform::net::SystemProxySettings::setSourceForTesting({}); }
    ScopedProxySettings(const ScopedProxySettings&) = delete;
    ScopedProxySettings& operator=(const ScopedProxySettings&) = delete;

    // Replaces the source for the rest of the scope.
    void set(Source source) { platform::net::SystemProxySettings::setSourceForTesting(std::move(source)); }
};

}  // namespace tvapp::test
