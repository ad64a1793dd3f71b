#pragma once
// The live module's endpoints of the fixture backend (below the base path):
//   GET /mod/live                      the channel list of fixtures/live.json ("list", "params",
//                                      "${BASE}" filled in) with "serverTime" = now; each
//                                      channel's "liveEpgName" is its programme on at the live
//                                      head (null for a channel without a schedule)
//   GET /mod/live/epg.php?channelid=C&timestamp=T
//                                      {"result": [[...]]}: channel C's "schedule" (seconds from
//                                      the start of the local day; each covers the whole day) on
//                                      the day that ends at T; days starting more than a day from
//                                      now, and channels without a schedule, have no programmes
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
    // The live head: the time set by the control path, else now - 30 s.
    int64_t liveHead() const;
    // The name of the programme of `channelId` in the fixture `all` on air at `at`, or null.
    static platform::Value onAir(const platform::Value& all, const std::string& channelId, int64_t at);
    tvapp::test::TestResponse channels(const std::string& baseUrl) const;
    tvapp::test::TestResponse guide(const platform::DictRef& query) const;
    tvapp::test::TestResponse head(const platform::DictRef& query) const;

    std::string fixturesDir_;
    std::atomic<int64_t> head_{0};
};

}  // namespace tools::fixture
