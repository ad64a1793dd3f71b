#pragma once
// MovieAsset: a movie file as the media framework shows it to the application: its duration
// from the MP4/QuickTime movie header ("moov"/"mvhd"), and a frame image. No video decoder
// runs: a frame is the movie's first picture when its first video track holds pictures (PNG
// or JPEG samples, as still-picture movies and the fixture clip do), else a placeholder of the
// movie's picture size (from the first track header that has one, else 160 x 120).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"

namespace platform::ui {

class UIImage;

// A time as a value over a timescale (value / timescale seconds); timescale 0 is no time.
struct CMTime {
    int64_t value = 0;
    int32_t timescale = 0;
};

class MovieAsset {
public:
    // Null when the file cannot be read.
    static std::shared_ptr<MovieAsset> assetWithPath(const std::string& path);

    // The movie header's duration; {0, 0} when the file holds no movie header.
    CMTime duration() const { return duration_; }
    bool isMovie() const { return hasMovieHeader_; }
    double width() const { return width_; }
    double height() const { return height_; }

    // The frame at `time`: null with an error (POSIX EINVAL) for a file that holds no movie or
    // a time past its end.
    std::shared_ptr<UIImage> copyFrameAtTime(CMTime time, ErrorRef* error) const;

private:
    std::string path_;
    uint64_t frameOffset_ = 0;  // the first picture sample, when there is one
    uint64_t frameSize_ = 0;
    CMTime duration_;
    bool hasMovieHeader_ = false;
    double width_ = 160, height_ = 120;
};

}  // namespace platform::ui
