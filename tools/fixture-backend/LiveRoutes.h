#pragma once
// The live module's endpoints of the fixture backend (below the base path):
//   GET /mod/live                      the channel list of fixtures/live.json ("list", "params",
//                                      "${BASE}" filled in) with "serverTime" = now
//   GET /mod/live/epg.php?channelid=C&timestamp=T
//                                      {"result": [[...]]}: the "schedule" (seconds from the
//                                      start of the day) on the day that ends at T; days starting
//                                      more than a day from now have no programmes
//   GET /mod/live/head.php?ch=X        "live_head_ms:<ms>": the head set by the control path,
//                                      else now - 30 s; ch=silent never answers
//   GET /mod/live/icon/NAME.png        fixtures/live_icon.png
// Control path: /_fixture/live/head?s=SECONDS sets the live head (0: back to now - 30 s).
#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/Value.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tools::fixture {

class LiveRoutes {
public:
    explicit LiveRoutes(std::string fixturesDir);

    // The answer for an endpoint of the module, addresses below `baseUrl`; none for any other
    // endpoint.
    std::optional<tvapp::test::TestResponse> answer(const std::string& endpoint, const platform::DictRef& query,
                                                    const std::string& baseUrl) const;
    tvapp::test::TestResponse control(const platform::DictRef& query);
    // The channel names of the live addresses ".../live/NAME/...".
    std::set<std::string> streamChannels() const;

private:
    platform::Value fixture(const std::string& baseUrl) const;
    tvapp::test::TestResponse channels(const std::string& baseUrl) const;
    tvapp::test::TestResponse guide(const platform::DictRef& query) const;
    tvapp::test::TestResponse head(const platform::DictRef& query) const;

    std::string fixturesDir_;
    std::atomic<int64_t> head_{0};
};

}  // namespace tools::fixture
