#pragma once
// The sample tables of an MP4 or QuickTime file, held against what the file can hold before
// FFmpeg's demuxer reads them: it builds an index entry for each sample the tables describe,
// whether the file holds it or not, so a few kilobytes of tables could cost seconds and a
// gigabyte an open.
//
// The boxes are walked as the demuxer reads them (a box's size and type read by IsoBoxes.h),
// through a window of the file, so that a walk over many small boxes costs few reads; the walk
// itself is bounded in depth and in boxes.
#include <cstdint>

namespace platform::ui::movie_sample_tables {

// The most entries of FFmpeg's index a file's tables and fragments may make, every track's
// together, as pictures have a pixel budget: at the budget FFmpeg's index takes some 120 MB and
// a fifth of a second to build, where 16 tracks of 4 M took 1.6 GB. An ordinary phone video fits
// with room to spare: two hours at 240 frames a second with its sound make about 2.1 M, and a
// metadata track a phone may write beside them one entry a frame.
inline constexpr uint64_t kMaxSampleEntries = 4'000'000;
// Sound counted in frames (one tick each, as PCM is) goes into the index about this many frames
// to an entry (half a second of 48 kHz PCM makes 24).
inline constexpr uint64_t kSoundFramesPerEntry = 1024;

// Whether the file open at `fd`, of `size` bytes, has sample tables (and fragments) that claim
// no more samples than it can hold: each sample takes at least a byte of it (a table of one size
// for every sample, that size), and a track has no more samples a second than any camera writes
// (sound counted in sound frames may pack several to a byte, and has as many a second as its
// sampling rate), and all tracks and fragments together make no more than kMaxSampleEntries
// entries of the index, a track's samples counted once for each edit of its edit list that shows
// media (FFmpeg lays each edit's samples out anew). A table (or edit list) that does not fit in
// its box, and a compressed movie header, fail.
// True for a file of any other kind.
bool claimsWithinTheFile(int fd, int64_t size);

}  // namespace platform::ui::movie_sample_tables
