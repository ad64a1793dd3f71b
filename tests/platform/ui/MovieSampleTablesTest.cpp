// The walk of an MP4's sample tables, alone: files made here box by box, their tracks claiming
// what a phone's movie or a hostile file does, padded with free space (a sparse file: it costs
// no disk) so that each track on its own fits in the file. What is held is the sum of what
// every track and fragment claims, against the budget of index entries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Handle.h"
#include "platform/ui/MovieSampleTables.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::ui::movie_sample_tables::claimsWithinTheFile;
using platform::ui::movie_sample_tables::kMaxSampleEntries;

std::string be32(uint64_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string box(const std::string& type, const std::string& contents) {
    return be32(8 + contents.size()) + type + contents;
}

// A track's tables as a movie's are: `samples` samples of `ticks` each over `timescale` ticks a
// second, `size` bytes each (one size for all), in one chunk; and its edit list, when it has one:
// empty edits first (a media time of -1), then edits that show the media from its start.
struct Track {
    const char* handler;
    uint32_t timescale;
    uint64_t samples;
    uint32_t ticks;
    uint32_t size = 1;
    uint32_t emptyEdits = 0, shownEdits = 0;
    bool wideEdits = false;   // version 1: 64-bit times
    uint32_t namedEdits = 0;  // the count the list names, when not the edits it holds
};

constexpr uint64_t kTwoHours = uint64_t{2} * 3600;
// A phone's slow motion, two hours of it: 240 frames a second, each 64 ticks of 15360.
constexpr Track kVideo240{"vide", 15360, 240 * kTwoHours, 64};
// Its sound, AAC at 48 kHz: 1024 sound frames to a sample.
constexpr Track kAac{"soun", 48000, 48000 * kTwoHours / 1024, 1024};
// A camera's sound in PCM, timed in frames of one tick: 48000 a second.
constexpr Track kPcm{"soun", 48000, 48000 * kTwoHours, 1};
// A metadata track of one sample a frame beside the video, as phones may write.
constexpr Track kFrameMetadata{"meta", 15360, 240 * kTwoHours, 64};

std::string be64(uint64_t v) { return be32(v >> 32) + be32(v & 0xffff'ffff); }

std::string editsBox(const Track& t) {
    if (t.emptyEdits + t.shownEdits == 0) return {};
    const auto edit = [&](uint64_t mediaTime) {
        const uint64_t duration = 600;  // a second of the movie's ticks
        return (t.wideEdits ? be64(duration) + be64(mediaTime) : be32(duration) + be32(mediaTime)) + be32(0x10000);
    };
    std::string edits;
    for (uint32_t i = 0; i < t.emptyEdits; ++i) edits += edit(t.wideEdits ? ~uint64_t{0} : 0xffff'ffff);
    for (uint32_t i = 0; i < t.shownEdits; ++i) edits += edit(0);
    const uint32_t named = t.namedEdits ? t.namedEdits : t.emptyEdits + t.shownEdits;
    return box("edts", box("elst", be32(t.wideEdits ? 1u << 24 : 0) + be32(named) + edits));
}

std::string trackBox(const Track& t) {
    const std::string zero = be32(0);
    const std::string header = box("mdhd", zero + zero + zero + be32(t.timescale) + be32(0) + zero);
    const std::string handler = box("hdlr", zero + zero + t.handler + std::string(13, '\0'));
    const std::string tables = box("stts", zero + be32(1) + be32(t.samples) + be32(t.ticks)) +
                               box("stsc", zero + be32(1) + be32(1) + be32(t.samples) + be32(1)) +
                               box("stsz", zero + be32(t.size) + be32(t.samples)) +
                               box("stco", zero + be32(1) + be32(0));
    return box("trak", editsBox(t) + box("mdia", header + handler + box("minf", box("stbl", tables))));
}

// A fragment whose one run names `samples` samples.
std::string fragmentBox(uint64_t samples) {
    return box("moof", box("traf", box("tfhd", be32(0) + be32(1)) + box("trun", be32(0) + be32(samples))));
}

struct Movie {
    std::vector<Track> tracks;
    std::vector<uint64_t> fragments;  // samples each run names
    uint64_t bytes;                   // the file's size, its free space after the boxes
};

// The movie written to a file, as large as it says (sparse): its path.
std::string written(const Movie& movie) {
    std::string moov;
    for (const Track& t : movie.tracks) moov += trackBox(t);
    std::string bytes = box("ftyp", "isom" + be32(0) + "isom") + box("moov", moov);
    for (const uint64_t samples : movie.fragments) bytes += fragmentBox(samples);
    EXPECT_LE(bytes.size() + 8, movie.bytes);
    bytes += be32(movie.bytes - bytes.size()) + "free";
    std::string path = tvapp::test::makeTempDir("sample-tables") + "/movie.mp4";
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(movie.bytes)), 0);
    return path;
}

bool passes(const Movie& movie) {
    const platform::UniqueFd fd(::open(written(movie).c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(fd.valid());
    return claimsWithinTheFile(fd.get(), static_cast<int64_t>(movie.bytes));
}

Track video(uint64_t samples) { return {"vide", 600, samples, 20}; }

Track edited(Track track, uint32_t emptyEdits, uint32_t shownEdits, bool wide = false) {
    track.emptyEdits = emptyEdits;
    track.shownEdits = shownEdits;
    track.wideEdits = wide;
    return track;
}

// Every track and fragment of a file takes its entries from one budget, however many there are
// and however much free space pads the file: an ordinary long movie with its sound fits, tracks
// and fragments that together claim more than it are refused, to the entry.
TEST(MovieSampleTables, AllTracksAndFragmentsTogetherAreHeldToTheBudget) {
    constexpr uint64_t kMB = 1 << 20;
    const uint64_t half = kMaxSampleEntries / 2, quarter = kMaxSampleEntries / 4;
    struct Case {
        const char* name;
        Movie movie;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"16 tracks of 4 M one-byte samples in 4 MB", {std::vector<Track>(16, video(4'000'000)), {}, 4 * kMB}, false},
        {"2 h at 240 fps with AAC sound", {{kVideo240, kAac}, {}, 2 * kMB}, true},
        {"2 h at 240 fps with AAC sound and a metadata track, just under the budget",
         {{kVideo240, kAac, kFrameMetadata}, {}, 2 * kMB},
         true},
        {"2 h at 240 fps with PCM sound, counted in frames", {{kVideo240, kPcm}, {}, 48 * kMB}, true},
        {"two tracks at the budget", {{video(half), video(kMaxSampleEntries - half)}, {}, 3 * kMB}, true},
        {"two tracks one past it", {{video(half), video(kMaxSampleEntries - half + 1)}, {}, 3 * kMB}, false},
        {"a track and fragments at the budget",
         {{video(half)}, {quarter, kMaxSampleEntries - half - quarter}, 3 * kMB},
         true},
        {"a track and fragments one past it",
         {{video(half)}, {quarter, kMaxSampleEntries - half - quarter + 1}, 3 * kMB},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(passes(c.movie), c.passes);
    }
}

// FFmpeg lays out the samples of each edit that shows media anew in its index: a track's samples
// count once for each such edit, an empty edit for none. A phone's movie, one edit to a track
// (after an empty one where a track starts late), fits as it did; a few kilobytes of edits over a
// track of a few thousand samples (a gigabyte of index for 50 M) are refused.
TEST(MovieSampleTables, EachEditThatShowsMediaCountsItsTracksSamplesAgain) {
    constexpr uint64_t kMB = 1 << 20;
    const uint64_t half = kMaxSampleEntries / 2;
    Track cut = edited(video(1000), 0, 2);
    cut.namedEdits = 3;
    struct Case {
        const char* name;
        Movie movie;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"2 h at 240 fps with AAC sound, an edit to each, the sound's after an empty one",
         {{edited(kVideo240, 0, 1), edited(kAac, 1, 1)}, {}, 2 * kMB},
         true},
        {"a track shown by two edits, at the budget", {{edited(video(half), 0, 2)}, {}, 3 * kMB}, true},
        {"one past it", {{edited(video(half + 1), 0, 2)}, {}, 3 * kMB}, false},
        {"one past it in 64-bit edits", {{edited(video(half + 1), 0, 2, true)}, {}, 3 * kMB}, false},
        {"at the budget after 1000 empty 64-bit edits",
         {{edited(video(kMaxSampleEntries), 1000, 1, true)}, {}, 5 * kMB},
         true},
        {"5000 samples shown by 1000 edits", {{edited(video(5000), 0, 1000)}, {}, kMB}, false},
        {"an edit list naming more edits than its box holds", {{cut}, {}, kMB}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(passes(c.movie), c.passes);
    }
}

}  // namespace
