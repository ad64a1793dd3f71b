#pragma once
// The fixture backend's test programmes, made with the ffmpeg command on first use and kept in a
// cache folder, so that a machine makes each once: a colour-bar pattern (320 x 180, 25 frames a
// second) with the programme's name and a running clock drawn in, a white bar along the bottom
// edge that grows from nothing to the full width over the programme, and a tone.
//   - a video: an MP4 file of kVideoSeconds, its moov box first
//   - a channel: kLoopSegments MPEG-TS segments of kSegmentSeconds (a key frame at each start),
//     which the live and time-shift playlists loop over
// Makers in several processes at once each write their own temporary file and rename it into
// place, so a reader never sees half a file.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/fixture-backend/TransportStreamLoop.h"

namespace tools::fixture {

class FixtureMedia {
public:
    static constexpr int kVideoSeconds = 4;
    static constexpr int kSegmentSeconds = 2;
    static constexpr int kLoopSegments = 5;
    static constexpr int kLoopSeconds = kSegmentSeconds * kLoopSegments;

    // The folder: TVAPP_FIXTURE_MEDIA when set, else `fallback`.
    static std::string folderFrom(const std::string& fallback);
    explicit FixtureMedia(std::string folder);

    // Programme names are 1 to 64 letters, digits, "-" and "_".
    static bool validName(const std::string& name);
    // The MP4 file of the video; empty when it cannot be made (the reason is on stderr).
    std::string videoFile(const std::string& name);
    // The channel's loop of segments; null when they cannot be made.
    std::shared_ptr<const TransportStreamLoop> channelLoop(const std::string& name);

private:
    bool makeVideo(const std::string& name, const std::string& path);
    bool makeLoop(const std::string& name, const std::string& folder);

    std::string folder_;
    std::mutex lock_;  // one programme made at a time; guards loops_
    std::map<std::string, std::shared_ptr<const TransportStreamLoop>> loops_;
};

}  // namespace tools::fixture
