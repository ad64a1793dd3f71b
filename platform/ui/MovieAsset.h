#pragma once
// MovieAsset: a movie file as the media framework shows it to the application, read with
// FFmpeg's libraries (any codec they read): the container's duration, and the
// first video stream's frames, decoded and turned upright by the stream's display matrix
// (rotations and flips). A picture is the frame's encoded pixels: no pixel aspect ratio or
// clean aperture is applied. A file without a decodable video stream (sound, with or without a
// cover picture; a damaged or foreign file) has no frames; a sound file still has its duration.
//
// The work is bounded for hostile files: only the containers phones and cameras write are read
// (MP4 and QuickTime, 3GP, MPEG transport and program streams, AVI, Matroska: no playlist or
// list of other files), a file of more streams than a camera writes (64) is no movie, nor an MP4
// or QuickTime file whose sample tables claim more samples than it can hold (a byte each at
// least, and no more a second than a camera writes) or than the budget of index entries all its
// tracks and fragments share (4 M, MovieSampleTables.h), nor one whose edit lists have FFmpeg keep
// more than 20 k samples they leave out only to discard them (a seek walks them over and over);
// only the first video stream is probed and decoded, a frame is given up after a few hundred
// packets without one, and pictures over 16384 pixels a side or 40 M pixels are refused.
//
// FFmpeg's libraries are loaded by the first asset made (FFmpegLibraries.h); where they cannot
// be, no file is a movie and every frame fails with ENOSYS, its text naming what is missing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Handle.h"

namespace platform::ui {

class UIImage;

// A time as a value over a timescale (value / timescale seconds); timescale 0 is no time.
struct CMTime {
    int64_t value = 0;
    int32_t timescale = 0;

    // In seconds; none for no time.
    std::optional<double> seconds() const {
        if (timescale <= 0) return std::nullopt;
        return static_cast<double>(value) / timescale;
    }
};

class MovieAsset {
public:
    // Null when the file cannot be read; an asset that is no movie when FFmpeg does not know
    // its format or the path is no regular file (a folder, a FIFO). The file is opened once,
    // without waiting, and every frame is read from what was opened, whatever the path names
    // later.
    static std::shared_ptr<MovieAsset> assetWithPath(const std::string& path);

    // The container's duration (microseconds); {0, 0} when it gives none.
    CMTime duration() const { return duration_; }
    // FFmpeg opened the file as timed media (video or audio).
    bool isMovie() const { return isMovie_; }
    // The upright picture size of the first video stream; 0 x 0 without one.
    double width() const { return width_; }
    double height() const { return height_; }

    // The frame shown at `time` (time 0: the first decodable frame), upright. Null with an
    // error (POSIX EINVAL) for a file without decodable video (its text naming sample tables
    // that were refused), a time past the movie's end, or a picture too large; ENOENT when the
    // file cannot be read any more.
    std::shared_ptr<UIImage> copyFrameAtTime(CMTime time, ErrorRef* error) const;
    // The same frame reduced, never enlarged, so that both its upright sides stay at least
    // `minimumSide` pixels (a thumbnail's; 0: its own size): converted once, straight to that
    // size, so that it costs the decoded frame and the small picture alone.
    std::shared_ptr<UIImage> copyFrameAtTime(CMTime time, int minimumSide, ErrorRef* error) const;

    // For tests: how many times FFmpeg's demuxer has opened a file, and how many packets of a
    // stream other than the one decoded it has handed out, in this process.
    static uint64_t demuxerOpensForTesting();
    static uint64_t otherStreamPacketsForTesting();

private:
    UniqueFd file_;
    CMTime duration_;
    bool isMovie_ = false;
    bool tablesRefused_ = false;
    double width_ = 0, height_ = 0;
};

}  // namespace platform::ui
