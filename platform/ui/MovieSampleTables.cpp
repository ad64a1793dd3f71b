#include "platform/ui/MovieSampleTables.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/ui/IsoBoxes.h"

namespace platform::ui::movie_sample_tables {

namespace {

// What an MP4 or QuickTime file's sample tables may claim. FFmpeg's demuxer builds an index
// entry for each sample the tables describe, whether the file holds it or not, so the tables are
// read first and held to what the file can hold: each sample takes at least a byte of it (a table
// of one size for every sample, that size), and a track no more samples a second than any camera
// writes. Sound counted in sound frames (one tick each) may pack several to a byte, as old
// QuickTime's compressed sound does, and has as many a second as its sampling rate. Every
// track's and fragment's entries together are held to the budget (kMaxSampleEntries), a track's
// counted again for each edit of its edit list that shows media: FFmpeg lays each one's samples
// out in the index anew.
constexpr uint64_t kSoundFramesPerByte = 8;
constexpr double kSamplesPerSecond = 10'000;
constexpr double kSoundFramesPerSecond = 400'000;
// The walk itself is bounded: FFmpeg reads boxes no deeper than this, and no movie has this many.
constexpr int kMaxBoxDepth = 16;
constexpr int64_t kMaxBoxes = int64_t{1} << 22;

// A file's bytes read through a window of it, so that a walk over many small boxes costs few reads.
class FileWindow {
public:
    FileWindow(int fd, int64_t size) : fd_(fd), size_(size) {}

    int64_t size() const { return size_; }

    // The `n` bytes (a few) at `offset`; false past the file's end or when it cannot be read.
    bool read(int64_t offset, size_t n, uint8_t* out) {
        TVAPP_DCHECK(n <= kBytes);
        if (offset < 0 || offset + static_cast<int64_t>(n) > size_) return false;
        if (offset < start_ || offset + static_cast<int64_t>(n) > start_ + static_cast<int64_t>(filled_)) {
            ssize_t got = 0;
            do got = ::pread(fd_, bytes_, kBytes, offset);
            while (got < 0 && errno == EINTR);
            if (got < static_cast<ssize_t>(n)) return false;
            start_ = offset;
            filled_ = static_cast<size_t>(got);
        }
        std::memcpy(out, bytes_ + (offset - start_), n);
        return true;
    }

    // The big-endian number of `n` bytes (up to 8) at `offset`.
    std::optional<uint64_t> number(int64_t offset, size_t n) {
        uint8_t b[8];
        if (n > sizeof b || !read(offset, n, b)) return std::nullopt;
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = v << 8 | b[i];
        return v;
    }

    std::optional<uint32_t> be32(int64_t offset) {
        const std::optional<uint64_t> v = number(offset, 4);
        return v ? std::optional<uint32_t>(static_cast<uint32_t>(*v)) : std::nullopt;
    }

private:
    static constexpr size_t kBytes = size_t{16} * 1024;
    int fd_;
    int64_t size_;
    uint8_t bytes_[kBytes];
    int64_t start_ = 0;
    size_t filled_ = 0;
};

// A box: its type, where its contents start and where it ends.
struct Box {
    uint32_t type = 0;
    int64_t contents = 0, end = 0;

    int64_t contentBytes() const { return end - contents; }
};

// Whether a table of `entries` entries of `entryBits` bits each fits in its box after its
// `header` bytes.
bool tableFits(const Box& box, int64_t header, uint64_t entries, uint64_t entryBits) {
    return entries * entryBits <= static_cast<uint64_t>(std::max<int64_t>(box.contentBytes() - header, 0)) * 8;
}

// The box at `offset` in a parent ending at `limit`, as FFmpeg reads it: a size of 0 runs to the
// parent's end, and a box running past it is cut there. None where no box fits.
std::optional<Box> boxAt(FileWindow& file, int64_t offset, int64_t limit) {
    char head[16];
    const auto count = static_cast<size_t>(std::clamp<int64_t>(file.size() - offset, 0, sizeof head));
    if (!file.read(offset, count, reinterpret_cast<uint8_t*>(head))) return std::nullopt;
    const std::optional<IsoBoxHeader> header = isoBoxHeader(std::string_view(head, count));
    if (!header) return std::nullopt;
    const auto room = static_cast<uint64_t>(limit - offset);
    const uint64_t bytes = header->size == 0 ? room : header->size;
    if (bytes < header->headerSize) return std::nullopt;
    return Box{header->type, offset + static_cast<int64_t>(header->headerSize),
               bytes > room ? limit : offset + static_cast<int64_t>(bytes)};
}

// FFmpeg reads past ID3v2 tags at the start of any file before its demuxer reads the rest: where
// the file's boxes may start (0, and after each tag).
std::vector<int64_t> boxStarts(FileWindow& file) {
    std::vector<int64_t> starts{0};
    uint8_t h[10];
    while (file.read(starts.back(), sizeof h, h) && h[0] == 'I' && h[1] == 'D' && h[2] == '3' && h[3] != 0xff &&
           h[4] != 0xff && ((h[6] | h[7] | h[8] | h[9]) & 0x80) == 0) {
        const int64_t tag = int64_t{h[6]} << 21 | int64_t{h[7]} << 14 | int64_t{h[8]} << 7 | h[9];
        starts.push_back(starts.back() + 10 + tag + ((h[5] & 0x10) ? 10 : 0));
    }
    return starts;
}

// What one track's tables claim, each table on its own (FFmpeg keeps the last of each kind it
// meets, wherever in the track).
struct TrackClaims {
    uint64_t samples = 0;     // the most samples a table describes
    uint64_t bytes = 0;       // the most bytes they take: samples times their one size, or a byte each
    uint64_t ticks = 0;       // the longest duration a time table gives, in the media's ticks
    uint32_t timescale = 0;   // the media's ticks a second (the fewest named)
    double seconds = 0;       // the longest duration a media header gives
    bool sound = false;       // a handler names sound, and
    bool otherMedia = false;  // none other media
    bool timed = false;       // a time table, and each
    bool framesTimed = true;  // one run of one-tick samples (sound counted in frames)
    uint64_t shownEdits = 0;  // the most edits an edit list names that show media (not empty)

    void claim(uint64_t count, uint64_t size) {
        samples = std::max(samples, count);
        bytes = std::max(bytes, count * std::max<uint64_t>(size, 1));
    }

    bool soundFrames() const { return sound && !otherMedia && timed && framesTimed; }

    bool fitIn(int64_t fileBytes) const {
        if (bytes / (soundFrames() ? kSoundFramesPerByte : 1) > static_cast<uint64_t>(fileBytes)) return false;
        if (timescale == 0) return true;
        const double length = std::max(seconds, static_cast<double>(ticks) / timescale);
        return static_cast<double>(samples) <=
               (soundFrames() ? kSoundFramesPerSecond : kSamplesPerSecond) * (length + 1);
    }

    // The entries of FFmpeg's index the track's tables make: one a sample, sound counted in
    // frames taking many frames to one, as many times over as edits show media (past the budget:
    // one more than it).
    uint64_t entries() const {
        const uint64_t each = soundFrames() ? (samples + kSoundFramesPerEntry - 1) / kSoundFramesPerEntry : samples;
        const uint64_t layouts = std::max<uint64_t>(shownEdits, 1);
        return each > kMaxSampleEntries / layouts ? kMaxSampleEntries + 1 : each * layouts;
    }
};

// Whether an MP4 or QuickTime file's sample tables (and its fragments') claim no more samples
// than it can hold; true for a file of any other kind. The boxes are walked as FFmpeg's demuxer
// reads them: it takes a table wherever it meets one inside the boxes it opens, for the track
// last begun, and builds that track's index at the track's end.
class SampleTableCheck {
public:
    SampleTableCheck(int fd, int64_t size) : file_(fd, size) {}

    bool passes() {
        for (const int64_t start : boxStarts(file_)) {
            // Where it finds no movie, FFmpeg reads the boxes again, a "free" one that holds a
            // movie taken for it.
            if (start >= file_.size()) continue;
            if (!walkFile(start, false) || (!foundMovie_ && !walkFile(start, true))) return false;
        }
        return true;
    }

private:
    // The boxes FFmpeg opens to read the boxes inside (besides a track and a "meta" box).
    static bool isContainer(uint32_t type) {
        constexpr uint32_t kContainers[] = {fourcc("moov"), fourcc("mdia"), fourcc("minf"), fourcc("stbl"),
                                            fourcc("dinf"), fourcc("edts"), fourcc("udta"), fourcc("tref"),
                                            fourcc("mvex"), fourcc("moof"), fourcc("traf"), fourcc("sinf"),
                                            fourcc("schi"), fourcc("ilst"), fourcc("wave")};
        return std::find(std::begin(kContainers), std::end(kContainers), type) != std::end(kContainers);
    }

    bool walkFile(int64_t start, bool freeHoldsMovie) {
        freeHoldsMovie_ = freeHoldsMovie;
        foundMovie_ = false;
        fragmentSamples_ = 0;
        entries_ = 0;
        return walk(start, file_.size(), 0, nullptr);
    }

    // Adds `entries` to what the file's tracks and fragments make together; false past the budget.
    bool claimEntries(uint64_t entries) {
        TVAPP_DCHECK(entries_ <= kMaxSampleEntries);
        entries_ += std::min(entries, kMaxSampleEntries + 1);
        return entries_ <= kMaxSampleEntries;
    }

    // The boxes from `from` to `to`, inside `track` (null: in none); false to refuse the file.
    bool walk(int64_t from, int64_t to, int depth, TrackClaims* track) {
        if (depth > kMaxBoxDepth) return true;
        for (int64_t at = from; at + 8 <= to;) {
            const std::optional<Box> box = boxAt(file_, at, to);
            if (!box) return true;
            if (++boxes_ > kMaxBoxes || !read(*box, depth, track)) return false;
            at = box->end;
        }
        return true;
    }

    bool read(const Box& box, int depth, TrackClaims* track) {
        if (box.type == fourcc("moov") || holdsMovie(box)) foundMovie_ = true;
        if (isContainer(box.type) || holdsMovie(box)) return walk(box.contents, box.end, depth + 1, track);
        switch (box.type) {
            case fourcc("trak"): {
                TrackClaims claims;
                return walk(box.contents, box.end, depth + 1, &claims) && claims.fitIn(file_.size()) &&
                       claimEntries(claims.entries());
            }
            case fourcc("meta"): return walk(metaContents(box), box.end, depth + 1, track);
            case fourcc("cmov"): return false;  // a compressed movie header: no phone or camera writes one
            case fourcc("trun"): return readFragmentRun(box);
            default: return !track || readTrackBox(box, *track);
        }
    }

    // FFmpeg reads a "hoov" box (or a "free" one, when it reads the file again) as the movie when
    // its first box is the movie's header, or a compressed one.
    bool holdsMovie(const Box& box) {
        if (box.type != fourcc("hoov") && !(freeHoldsMovie_ && box.type == fourcc("free"))) return false;
        const std::optional<uint32_t> first = file_.be32(box.contents + 4);
        return first == fourcc("mvhd") || first == fourcc("cmov");
    }

    // FFmpeg reads a "meta" box's boxes from its handler on (a version may stand before it, or not).
    int64_t metaContents(const Box& box) {
        for (int64_t at = box.contents; at + 8 <= box.end; at += 4)
            if (file_.be32(at + 4) == fourcc("hdlr")) return at;
        return box.end;
    }

    // A fragment's run of samples: every fragment's samples together take a byte each at least,
    // and an entry of the index each.
    bool readFragmentRun(const Box& box) {
        const std::optional<uint32_t> count = file_.be32(box.contents + 4);
        if (!count) return true;
        fragmentSamples_ += *count;
        return fragmentSamples_ <= static_cast<uint64_t>(file_.size()) && claimEntries(*count);
    }

    // A box of a track's: false when it is a table that does not fit in its box.
    bool readTrackBox(const Box& box, TrackClaims& track) {
        const auto field = [&](int64_t offset) { return file_.be32(box.contents + offset).value_or(0); };
        switch (box.type) {
            case fourcc("stsz"):
                track.claim(field(8), field(4));
                return field(4) != 0 || tableFits(box, 12, field(8), 32);
            case fourcc("stz2"): track.claim(field(8), 1); return tableFits(box, 12, field(8), field(4) & 0xff);
            case fourcc("stsc"): return tableFits(box, 8, field(4), 96);
            case fourcc("stco"): return tableFits(box, 8, field(4), 32);
            case fourcc("co64"): return tableFits(box, 8, field(4), 64);
            case fourcc("stts"): return readTimes(box, track);
            case fourcc("elst"): return readEdits(box, track);
            case fourcc("mdhd"): readMediaHeader(box, track); return true;
            case fourcc("hdlr"): readHandler(field(8), track); return true;
            default: return true;
        }
    }

    // FFmpeg takes a track's kind of media from its handler: sound, video or subtitles.
    static void readHandler(uint32_t handler, TrackClaims& track) {
        if (handler == fourcc("soun")) track.sound = true;
        if (handler == fourcc("vide") || handler == fourcc("subp") || handler == fourcc("clcp"))
            track.otherMedia = true;
    }

    // The time table: how many samples it times, and for how long (sums held short of overflow).
    bool readTimes(const Box& box, TrackClaims& track) {
        constexpr uint64_t kMost = uint64_t{1} << 62;
        const uint32_t entries = file_.be32(box.contents + 4).value_or(0);
        if (!tableFits(box, 8, entries, 64)) return false;
        uint64_t samples = 0, ticks = 0;
        track.framesTimed = track.framesTimed && entries == 1;
        for (uint32_t i = 0; i < entries; ++i) {
            const auto count = file_.be32(box.contents + 8 + int64_t{i} * 8),
                       delta = file_.be32(box.contents + 12 + int64_t{i} * 8);
            if (!count || !delta) return true;
            samples = std::min(samples + *count, kMost);
            ticks = std::min(ticks + uint64_t{*count} * *delta, kMost);
            track.framesTimed = track.framesTimed && *delta == 1;
        }
        track.timed = true;
        track.claim(samples, 1);
        track.ticks = std::max(track.ticks, ticks);
        return true;
    }

    // The edit list: how many of its edits show media, an empty one (a media time of -1) none.
    bool readEdits(const Box& box, TrackClaims& track) {
        const bool wide = hasWideTimes(box);
        const int64_t entryBytes = wide ? 20 : 12, timeBytes = wide ? 8 : 4;
        const uint32_t entries = file_.be32(box.contents + 4).value_or(0);
        if (!tableFits(box, 8, entries, static_cast<uint64_t>(entryBytes) * 8)) return false;
        const uint64_t empty = wide ? ~uint64_t{0} : 0xffff'ffff;
        uint64_t shown = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            const int64_t edit = box.contents + 8 + int64_t{i} * entryBytes;
            const std::optional<uint64_t> mediaTime = file_.number(edit + timeBytes, static_cast<size_t>(timeBytes));
            if (!mediaTime) return true;
            if (*mediaTime != empty) ++shown;
        }
        track.shownEdits = std::max(track.shownEdits, shown);
        return true;
    }

    // A full box of version 1, whose times are 64-bit.
    bool hasWideTimes(const Box& box) { return file_.be32(box.contents).value_or(0) >> 24 == 1; }

    void readMediaHeader(const Box& box, TrackClaims& track) {
        const bool wide = hasWideTimes(box);
        const std::optional<uint32_t> timescale = file_.be32(box.contents + (wide ? 20 : 12));
        const std::optional<uint64_t> duration = file_.number(box.contents + (wide ? 24 : 16), wide ? 8 : 4);
        if (!timescale || *timescale == 0) return;
        track.timescale = track.timescale ? std::min(track.timescale, *timescale) : *timescale;
        if (duration) track.seconds = std::max(track.seconds, static_cast<double>(*duration) / *timescale);
    }

    FileWindow file_;
    int64_t boxes_ = 0;  // in every walk of the file
    bool freeHoldsMovie_ = false, foundMovie_ = false;
    uint64_t fragmentSamples_ = 0;
    uint64_t entries_ = 0;  // of the index, every track's and fragment's in this walk of the file
};

}  // namespace

bool claimsWithinTheFile(int fd, int64_t size) { return SampleTableCheck(fd, size).passes(); }

}  // namespace platform::ui::movie_sample_tables
