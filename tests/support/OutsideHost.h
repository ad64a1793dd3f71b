#pragma once
// A host outside this machine, as far as the code under test can tell: plain http to its name
// ("outside.example") goes through the proxy settings to this loopback server, which logs every
// request and answers it; loopback names stay direct. The settings go back to the environment
// when it is gone. Header-only: the proxy settings live in the network library, which the test
// support library does not link.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/network/SystemProxySettings.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tvapp::test {

class OutsideHost {
public:
    static constexpr const char* kName = "outside.example";

    // Every request is answered by `reply` (by default a page naming nothing secret).
    explicit OutsideHost(TestResponse reply = TestResponse::text("outside")) {
        server_.setHandler([reply = std::move(reply)](const TestRequest&) { return reply; });
        const std::string proxy = server_.baseUrl();
        platform::net::SystemProxySettings::setSourceForTesting(
            {.lookup = [proxy](const std::string& name) -> std::optional<std::string> {
                if (name == "http_proxy") return proxy;
                if (name == "no_proxy") return std::string("127.0.0.1,localhost,::1");
                return std::nullopt;
            }});
    }
    ~OutsideHost() { platform::net::SystemProxySettings::setSourceForTesting({}); }
    OutsideHost(const OutsideHost&) = delete;
    OutsideHost& operator=(const OutsideHost&) = delete;

    std::string url(std::string_view pathAndQuery) const {
        return "http://" + std::string(kName) + std::string(pathAndQuery);
    }
    std::vector<TestRequest> requests() const { return server_.requests(); }

private:
    HttpTestServer server_;
};

}  // namespace tvapp::test
