#pragma once
// What the media picker does with a movie the person chose: reads its length from the movie's
// header (MovieAsset), for the picker's videoMaximumDuration, says its size, for its
// videoMaximumFileSize, and copies the file into the temporary folder, as the system hands
// recordings over.
//
// The copy is made by the kernel where it can (FileUtil::copyContents), never through a buffer
// the size of the file, whatever its size. It checks `cancelled` between blocks, and leaves
// nothing behind when it does not finish. Any thread.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::ui {

// The movie's length in seconds; none when the file holds no movie header.
std::optional<double> pickedMovieLength(const std::string& path);

// Whether a movie of that length is past the picker's videoMaximumDuration: its length to the
// nearest second, as the library's grid shows it, is longer.
bool movieExceedsLimit(double seconds, double maximumSeconds);

// A movie's size as the picker's refusal says it: gigabytes (of 2^30 bytes) to a tenth ("4 GB",
// "2.5 GB"), whole megabytes below one, rounded up, so that a movie over a limit never reads as
// smaller than the limit.
std::string movieSizeText(uint64_t bytes);

// The copy's path ("capture-XXXXXX" and the movie's extension, a name of its own); none when
// the movie is no regular file, cannot be read or written, or `cancelled` turned true first.
std::optional<std::string> copyPickedMovie(const std::string& path, const std::atomic<bool>* cancelled = nullptr);

// Copies of a movie of this file name (no folder) first wait until `cancelled` turns true (a few
// minutes at most), so that a check of a live display can watch the picker busy for as long as
// it needs, whatever the machine's speed; empty ends the hold.
void holdCopiesOfFileForTesting(std::string name);

}  // namespace platform::ui
