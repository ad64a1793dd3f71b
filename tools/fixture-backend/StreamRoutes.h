#pragma once
// The fixture backend's streams (programmes from FixtureMedia; see there):
//
//   GET /video/NAME.mp4                  the video's MP4 file, byte ranges answered (206)
//   GET BASE/live/CH/index.m3u8          the live playlist of channel CH: the last four
//                                        segments before now, numbered by the clock (segment
//                                        S covers the seconds from 2S), over the channel's loop
//   GET BASE/live/CH/S.ts                segment S: the loop's segment S mod 5, its times moved
//                                        on by one loop for each time round, so they never go
//                                        back
//   GET BASE/mod/live/ts/CH/A-B.m3u8     the time-shift playlist of the seconds A to B (the
//                                        address the live module's "m3u8_format" gives): a
//                                        finished playlist of (B - A) / 2 segments, rounded up
//   GET BASE/mod/live/ts/CH/A-B/K.ts     its segment K
//
// Channels are those with a "/live/CH/" address in fixtures/live.json; any other is 404, and
// "silent" (whose live head never answers either) never answers. "fault=" on an address
// breaks it: "garbage" (200 with bytes that are no stream), "stall" (no answer at all),
// "missing" (on a playlist: every segment it lists is 404), "404".
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/Value.h"
#include "tools/fixture-backend/FixtureMedia.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tools::fixture {

class StreamRoutes {
public:
    StreamRoutes(std::string mediaFolder, std::set<std::string> channels);

    // The answer for a stream path (the server path for videos, below the base for the rest),
    // or none when it is not one.
    std::optional<tvapp::test::TestResponse> video(const tvapp::test::TestRequest& request, const std::string& path,
                                                   const platform::DictRef& query);
    std::optional<tvapp::test::TestResponse> stream(const std::string& endpoint, const platform::DictRef& query);

private:
    tvapp::test::TestResponse livePlaylist(const std::string& channel, const platform::DictRef& query);
    tvapp::test::TestResponse liveSegment(const std::string& channel, const std::string& file);
    tvapp::test::TestResponse shiftPlaylist(const std::string& channel, const std::string& window,
                                            const platform::DictRef& query);
    tvapp::test::TestResponse shiftSegment(const std::string& channel, const std::string& window,
                                           const std::string& file);
    tvapp::test::TestResponse loopSegment(const std::string& channel, int64_t number);
    std::optional<tvapp::test::TestResponse> channelFault(const std::string& channel) const;

    FixtureMedia media_;
    std::set<std::string> channels_;
};

}  // namespace tools::fixture
