/*
 * Serves fixture videos and channel streams. video() answers MP4 files, whole or by byte range.
 * stream() splits a live or time-shift path into a channel and a tail, applies channel faults and
 * then query faults, and hands the tail to a playlist or segment builder. Live playlists number
 * segments by the wall clock. Time-shift playlists number them from zero across a checked A-B
 * window. Every segment body comes from the channel's loop in media_. When a loop or video cannot
 * be made, the reply is 503.
 */
#include "tools/fixture-backend/StreamRoutes.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "tools/fixture-backend/Replies.h"

namespace tools::fixture {

using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

namespace {

// The live playlist lists this many finished segments, ending just before the current one.
constexpr int64_t kStreamWindowSegments = 4;
// The widest time-shift window in seconds (two days). streamWindow refuses anything wider.
constexpr int64_t kStreamLongestShift = int64_t{2} * 86400;
constexpr const char* kStreamPlaylistType = "application/vnd.apple.mpegurl";

// The rest of `text` after `prefix`, or none.
std::optional<std::string> streamAfter(const std::string& text, std::string_view prefix) {
    if (text.rfind(prefix, 0) != 0) return std::nullopt;
    return text.substr(prefix.size());
}

// A whole decimal number (digits only), or none.
std::optional<int64_t> streamNumber(const std::string& text) {
    // Only digits are accepted, so "", "-5" and " 5" give none. The limit of 15 digits keeps the
    // value far below the int64 range, so strtoll cannot overflow.
    if (text.empty() || text.size() > 15 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The number of a segment file "N.ts", or none.
std::optional<int64_t> streamSegmentNumber(const std::string& file) {
    constexpr std::string_view kSuffix = ".ts";
    // The name must be longer than ".ts", so ".ts" alone is refused. "12.ts" gives 12, and "x.ts"
    // fails in streamNumber.
    if (file.size() <= kSuffix.size() || file.compare(file.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return std::nullopt;
    return streamNumber(file.substr(0, file.size() - kSuffix.size()));
}

// "A-B" as its two numbers, A before B and not more than two days apart.
std::optional<std::pair<int64_t, int64_t>> streamWindow(const std::string& text) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) return std::nullopt;
    auto a = streamNumber(text.substr(0, dash));
    auto b = streamNumber(text.substr(dash + 1));
    // "100-107" gives (100, 107). "107-100" and "100-100" give none, and so does a gap over 172800
    // seconds. "1-2-3" fails because "2-3" is not a number.
    if (!a || !b || *b <= *a || *b - *a > kStreamLongestShift) return std::nullopt;
    return std::make_pair(*a, *b);
}

int64_t streamShiftSegments(const std::pair<int64_t, int64_t>& span) {
    // A ceiling division. With 2-second segments, a 7-second span gives (7 + 1) / 2 = 4 segments,
    // and an 8-second span also gives 4.
    return (span.second - span.first + FixtureMedia::kSegmentSeconds - 1) / FixtureMedia::kSegmentSeconds;
}

// Only faults that replace the reply are handled here. "missing" returns none and is applied by
// the playlist builders.
std::optional<TestResponse> streamFault(const platform::DictRef& query) {
    const std::string fault = query->get("fault").str();
    if (fault == "garbage") {
        std::string bytes(size_t{64} * 1024, '\0');
        // The same 64 KiB pattern is computed from each byte's index on every request. It is sent
        // as video/mp4 so that clients fail on decoding rather than on HTTP.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919 + 13) >> 3);
        return TestResponse::text(std::move(bytes), 200, "video/mp4");
    }
    if (fault == "stall") return TestResponse::withFault(TestResponse::Fault::NoReply);
    if (fault == "404") return TestResponse::text("not found", 404);
    return std::nullopt;
}

TestResponse unmade() { return TestResponse::text("the programme could not be made (is ffmpeg installed?)", 503); }

// A finished playlist carries the VOD type and an end tag, so players treat it as complete. A live
// one has neither, so players keep reloading it.
std::string streamPlaylist(int64_t first, const std::vector<std::string>& uris, bool finished) {
    std::string text =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(FixtureMedia::kSegmentSeconds) +
        "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
    if (finished) text += "#EXT-X-PLAYLIST-TYPE:VOD\n";
    for (const auto& uri : uris)
        text += "#EXTINF:" + std::to_string(FixtureMedia::kSegmentSeconds) + ".000,\n" + uri + "\n";
    if (finished) text += "#EXT-X-ENDLIST\n";
    return text;
}

// The requested byte range of a body of `size` bytes: "bytes=A-B", "bytes=A-" or "bytes=-N".
std::optional<std::pair<size_t, size_t>> streamRange(const std::string& header, size_t size) {
    auto spec = streamAfter(header, "bytes=");
    // With no "bytes=" prefix, spec is none and dash stays npos. The early return below therefore
    // happens before spec is dereferenced.
    const size_t dash = spec ? spec->find('-') : std::string::npos;
    if (dash == std::string::npos || spec->find(',') != std::string::npos) return std::nullopt;
    auto from = streamNumber(spec->substr(0, dash));
    auto to = streamNumber(spec->substr(dash + 1));
    // An empty start fails streamNumber. For a body of 1000 bytes, "bytes=-200" gives 800-999 and
    // "bytes=-5000" gives 0-999.
    if (!from && to) {  // the last N bytes
        if (*to == 0 || size == 0) return std::nullopt;
        return std::make_pair(size - std::min<size_t>(static_cast<size_t>(*to), size), size - 1);
    }
    // For 1000 bytes, "bytes=100-" and "bytes=100-5000" both give 100-999. "bytes=1000-" and
    // "bytes=5-2" give none, and so does a list containing a comma.
    if (!from || static_cast<size_t>(*from) >= size) return std::nullopt;
    const size_t last = to ? std::min<size_t>(static_cast<size_t>(*to), size - 1) : size - 1;
    if (last < static_cast<size_t>(*from)) return std::nullopt;
    return std::make_pair(static_cast<size_t>(*from), last);
}

TestResponse streamFileReply(std::string body, const std::optional<std::string>& range) {
    // With no Range header the whole file is sent with 200, and Accept-Ranges tells players they
    // may ask for parts.
    if (!range) return TestResponse::text(std::move(body), 200, "video/mp4").header("Accept-Ranges", "bytes");
    const size_t size = body.size();
    auto part = streamRange(*range, size);
    if (!part)
        return TestResponse::text("", 416, "video/mp4").header("Content-Range", "bytes */" + std::to_string(size));
    TestResponse response =
        TestResponse::text(body.substr(part->first, part->second - part->first + 1), 206, "video/mp4");
    response.header("Content-Range", "bytes " + std::to_string(part->first) + "-" + std::to_string(part->second) + "/" +
                                         std::to_string(size));
    return response;
}

}  // namespace

StreamRoutes::StreamRoutes(std::string mediaFolder, std::set<std::string> channels)
    : media_(std::move(mediaFolder)), channels_(std::move(channels)) {}

std::optional<TestResponse> StreamRoutes::video(const TestRequest& request, const std::string& path,
                                                const platform::DictRef& query) {
    auto file = streamAfter(path, "/video/");
    // At least five characters means at least one name character before ".mp4".
    if (!file || file->size() < 5 || file->compare(file->size() - 4, 4, ".mp4") != 0) return std::nullopt;
    // Faults are checked before the name, so "fault=" works even on names that validName would
    // refuse.
    if (auto fault = streamFault(query)) return fault;
    const std::string name = file->substr(0, file->size() - 4);
    if (!FixtureMedia::validName(name)) return TestResponse::text("not found", 404);
    const std::string made = media_.videoFile(name);
    // An empty path from videoFile and an empty file both count as not made.
    std::string body = made.empty() ? std::string() : readFileBytes(made);
    if (body.empty()) return unmade();
    return streamFileReply(std::move(body), request.header("Range"));
}

std::optional<TestResponse> StreamRoutes::stream(const std::string& endpoint, const platform::DictRef& query) {
    auto live = streamAfter(endpoint, "/live/");
    auto shift = streamAfter(endpoint, "/mod/live/ts/");
    // A path matches at most one of the two prefixes. When it matches neither, it is not a stream
    // path at all.
    auto rest = live ? live : shift;
    if (!rest) return std::nullopt;
    const size_t slash = rest->find('/');
    if (slash == std::string::npos) return TestResponse::text("not found", 404);
    const std::string channel = rest->substr(0, slash);
    const std::string tail = rest->substr(slash + 1);
    // Channel faults come first, so "silent" stalls and an unknown channel is 404 whatever
    // "fault=" asks.
    if (auto fault = channelFault(channel)) return fault;
    if (auto fault = streamFault(query)) return fault;
    // Any live tail other than index.m3u8 is taken for a segment file.
    if (live) return tail == "index.m3u8" ? livePlaylist(channel, query) : liveSegment(channel, tail);
    constexpr std::string_view kPlaylist = ".m3u8";
    // "A-B.m3u8" becomes a shift playlist for window "A-B". Any other tail must be "A-B/K.ts".
    if (tail.size() > kPlaylist.size() &&
        tail.compare(tail.size() - kPlaylist.size(), kPlaylist.size(), kPlaylist) == 0)
        return shiftPlaylist(channel, tail.substr(0, tail.size() - kPlaylist.size()), query);
    const size_t inner = tail.find('/');
    if (inner == std::string::npos) return TestResponse::text("not found", 404);
    return shiftSegment(channel, tail.substr(0, inner), tail.substr(inner + 1));
}

std::optional<TestResponse> StreamRoutes::channelFault(const std::string& channel) const {
    // "silent" is checked before channels_, so it stalls whether or not it is listed.
    if (channel == "silent") return TestResponse::withFault(TestResponse::Fault::NoReply);
    if (!channels_.count(channel)) return TestResponse::text("no such channel", 404);
    return std::nullopt;
}

TestResponse StreamRoutes::livePlaylist(const std::string& channel, const platform::DictRef& query) {
    if (!media_.channelLoop(channel)) return unmade();
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // For example, with 2-second segments at second 1000, current is 500 and the playlist lists
    // 496 to 499. Segment 500 is still being filled and is left out.
    const int64_t current = now / FixtureMedia::kSegmentSeconds;
    const int64_t first = current - kStreamWindowSegments;
    // Names like "missing-496.ts" fail streamSegmentNumber, so every listed segment answers 404.
    const std::string prefix = query->get("fault").str() == "missing" ? "missing-" : "";
    std::vector<std::string> uris;
    for (int64_t s = first; s < current; ++s) uris.push_back(prefix + std::to_string(s) + ".ts");
    // no-cache makes players fetch a fresh window on each reload.
    return TestResponse::text(streamPlaylist(first, uris, false), 200, kStreamPlaylistType)
        .header("Cache-Control", "no-cache");
}

TestResponse StreamRoutes::liveSegment(const std::string& channel, const std::string& file) {
    // Any number is served, not only those in the current playlist, so a player that falls behind
    // still gets segments.
    auto number = streamSegmentNumber(file);
    if (!number) return TestResponse::text("not found", 404);
    return loopSegment(channel, *number);
}

TestResponse StreamRoutes::shiftPlaylist(const std::string& channel, const std::string& window,
                                         const platform::DictRef& query) {
    auto span = streamWindow(window);
    // The window is checked before the loop is made, so a bad window gets 400 without media work.
    if (!span) return TestResponse::text("bad time window", 400);
    if (!media_.channelLoop(channel)) return unmade();
    const int64_t count = streamShiftSegments(*span);
    // The URIs are relative. From ".../CH/A-B.m3u8" they resolve to ".../CH/A-B/K.ts", which
    // stream() routes to shiftSegment.
    const std::string prefix = window + "/" + (query->get("fault").str() == "missing" ? "missing-" : "");
    std::vector<std::string> uris;
    for (int64_t k = 0; k < count; ++k) uris.push_back(prefix + std::to_string(k) + ".ts");
    // The media sequence starts at 0 to match the K numbers in the URIs.
    return TestResponse::text(streamPlaylist(0, uris, true), 200, kStreamPlaylistType);
}

TestResponse StreamRoutes::shiftSegment(const std::string& channel, const std::string& window,
                                        const std::string& file) {
    auto span = streamWindow(window);
    auto number = streamSegmentNumber(file);
    // K must be below the window's segment count. For "0-7" with 2-second segments there are 4
    // segments, so "3.ts" is served and "4.ts" is 404.
    if (!span || !number || *number >= streamShiftSegments(*span)) return TestResponse::text("not found", 404);
    return loopSegment(channel, *number);
}

TestResponse StreamRoutes::loopSegment(const std::string& channel, int64_t number) {
    auto loop = media_.channelLoop(channel);
    if (!loop) return unmade();
    // number came from digits only, so it is never negative and the cast keeps its value.
    return TestResponse::text(loop->segment(static_cast<uint64_t>(number)), 200, "video/mp2t");
}

}  // namespace tools::fixture
