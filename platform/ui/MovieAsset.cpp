#include "platform/ui/MovieAsset.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/FFmpegLibraries.h"
#include "platform/ui/IsoBoxes.h"
#include "platform/ui/UIImage.h"

namespace platform::ui {

namespace {

// Bounds for hostile files: a picture larger than this is refused before it is decoded, and a
// frame is given up when this many packets bring none (or, sought past, none at the time).
constexpr int kMaxSide = 16384;
constexpr int64_t kMaxPixels = 40'000'000;
constexpr int kMaxPacketsBeforeFrame = 300;
constexpr int kMaxPackets = 1200;
// What a file may cost before anything is decoded: no more streams than a phone or camera
// writes (video, sound, a few of metadata and time code), and the probe of the one stream read
// held to a few megabytes and seconds of it.
constexpr int kMaxStreams = 64;
constexpr int64_t kProbeBytes = 4 << 20;
constexpr int64_t kProbeMicroseconds = 3'000'000;
// The containers phones and cameras write (MP4 and QuickTime with 3GP, MPEG transport and
// program streams, AVI, Matroska): no playlist or list of files, which has FFmpeg open others.
constexpr const char* kMovieFormats = "mov,mp4,m4a,3gp,3g2,mj2,mpegts,mpeg,avi,matroska,webm";
constexpr int kReadBufferBytes = 64 * 1024;

// FFmpeg's functions, once an entry point has found its libraries loaded.
const FFmpegFunctions& ffmpeg() {
    const FFmpegFunctions* functions = loadFFmpeg();
    TVAPP_DCHECK(functions);
    return *functions;
}

void closeFormat(AVFormatContext* p) { ffmpeg().avformat_close_input(&p); }
void freeCodec(AVCodecContext* p) { ffmpeg().avcodec_free_context(&p); }
void freeFrame(AVFrame* p) { ffmpeg().av_frame_free(&p); }
void freePacket(AVPacket* p) { ffmpeg().av_packet_free(&p); }
using FormatHandle = UniqueHandle<AVFormatContext, closeFormat>;
using CodecHandle = UniqueHandle<AVCodecContext, freeCodec>;
using FrameHandle = UniqueHandle<AVFrame, freeFrame>;
using PacketHandle = UniqueHandle<AVPacket, freePacket>;
void freeScale(SwsContext* p) { ffmpeg().sws_freeContext(p); }
using ScaleHandle = UniqueHandle<SwsContext, freeScale>;
// The reading context's buffer is FFmpeg's to replace while it reads: freed as it is then.
void freeReader(AVIOContext* p) {
    ffmpeg().av_freep(&p->buffer);
    ffmpeg().avio_context_free(&p);
}
using ReaderHandle = UniqueHandle<AVIOContext, freeReader>;

// For tests: how often FFmpeg's demuxer opened a file, and handed out a packet of a stream other
// than the one decoded.
std::atomic<uint64_t> demuxerOpens{0};
std::atomic<uint64_t> otherStreamPackets{0};

ErrorRef movieError(int code, const std::string& text) { return Error::make(kPosixErrorDomain, code, text); }

bool pictureFits(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && int64_t{width} * height <= kMaxPixels;
}

bool isVideo(const AVStream& stream) {
    return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// The first video stream (cover art is no video); -1 when there is none.
int firstVideoStream(const AVFormatContext& format) {
    for (unsigned i = 0; i < format.nb_streams; ++i)
        if (isVideo(*format.streams[i])) return static_cast<int>(i);
    return -1;
}

// Where FFmpeg reads in the asset's file: each reader has its own place, and reads at it, so
// that frames can be taken on several threads from one descriptor.
struct FilePlace {
    int fd = -1;
    int64_t offset = 0;

    static int read(void* opaque, uint8_t* buffer, int size) {
        auto* place = static_cast<FilePlace*>(opaque);
        ssize_t n = 0;
        do n = ::pread(place->fd, buffer, static_cast<size_t>(size), place->offset);
        while (n < 0 && errno == EINTR);
        if (n < 0) return AVERROR(errno);
        if (n == 0) return AVERROR_EOF;
        place->offset += n;
        return static_cast<int>(n);
    }

    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* place = static_cast<FilePlace*>(opaque);
        struct stat st {};
        const bool sized = ::fstat(place->fd, &st) == 0;
        const int how = whence & ~AVSEEK_FORCE;
        if (how == AVSEEK_SIZE) return sized ? st.st_size : AVERROR(errno);
        int64_t to = offset;
        if (how == SEEK_CUR) to += place->offset;
        if (how == SEEK_END) to = sized ? st.st_size + offset : -1;
        if (to < 0) return AVERROR(EINVAL);
        return place->offset = to;
    }
};

// A file opened by FFmpeg's demuxer over the asset's descriptor. The members go in reverse order:
// the demuxer first, then the reader it reads through, then the place that reader reads at.
struct Media {
    FilePlace place;
    ReaderHandle reader;
    FormatHandle format;
};

// What an MP4 or QuickTime file's sample tables may claim. FFmpeg's demuxer builds an index
// entry for each sample the tables describe, whether the file holds it or not, so the tables are
// read first and held to what the file can hold: each sample takes at least a byte of it (a table
// of one size for every sample, that size), and a track no more samples a second than any camera
// writes. Sound counted in sound frames (one tick each) may pack several to a byte, as old
// QuickTime's compressed sound does, and has as many a second as its sampling rate.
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

    void claim(uint64_t count, uint64_t size) {
        samples = std::max(samples, count);
        bytes = std::max(bytes, count * std::max<uint64_t>(size, 1));
    }

    bool fitIn(int64_t fileBytes) const {
        const bool soundFrames = sound && !otherMedia && timed && framesTimed;
        if (bytes / (soundFrames ? kSoundFramesPerByte : 1) > static_cast<uint64_t>(fileBytes)) return false;
        if (timescale == 0) return true;
        const double length = std::max(seconds, static_cast<double>(ticks) / timescale);
        return static_cast<double>(samples) <= (soundFrames ? kSoundFramesPerSecond : kSamplesPerSecond) * (length + 1);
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
        return walk(start, file_.size(), 0, nullptr);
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
                return walk(box.contents, box.end, depth + 1, &claims) && claims.fitIn(file_.size());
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

    // A fragment's run of samples: every fragment's samples together take a byte each at least.
    bool readFragmentRun(const Box& box) {
        const std::optional<uint32_t> count = file_.be32(box.contents + 4);
        if (count) fragmentSamples_ += *count;
        return fragmentSamples_ <= static_cast<uint64_t>(file_.size());
    }

    // A box of a track's: false when it is a table that does not fit in its box.
    bool readTrackBox(const Box& box, TrackClaims& track) {
        const auto field = [&](int64_t offset) { return file_.be32(box.contents + offset).value_or(0); };
        const auto tableFits = [&](int64_t header, uint64_t entries, uint64_t entryBits) {
            return entries * entryBits <= static_cast<uint64_t>(std::max<int64_t>(box.contentBytes() - header, 0)) * 8;
        };
        switch (box.type) {
            case fourcc("stsz"): track.claim(field(8), field(4)); return field(4) != 0 || tableFits(12, field(8), 32);
            case fourcc("stz2"): track.claim(field(8), 1); return tableFits(12, field(8), field(4) & 0xff);
            case fourcc("stsc"): return tableFits(8, field(4), 96);
            case fourcc("stco"): return tableFits(8, field(4), 32);
            case fourcc("co64"): return tableFits(8, field(4), 64);
            case fourcc("stts"): return readTimes(box, track);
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
        if (uint64_t{entries} * 8 > static_cast<uint64_t>(std::max<int64_t>(box.contentBytes() - 8, 0))) return false;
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

    void readMediaHeader(const Box& box, TrackClaims& track) {
        const bool wide = file_.be32(box.contents).value_or(0) >> 24 == 1;  // version 1: 64-bit times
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
};

// Whether the container's header leaves unknown what an asset tells (its duration, its video's
// size), as a transport stream's does: only then is the file probed.
bool headerLeavesUnknown(const AVFormatContext& format, int video) {
    if (format.duration == AV_NOPTS_VALUE) return true;
    return video >= 0 && (format.streams[video]->codecpar->width <= 0 || format.streams[video]->codecpar->height <= 0);
}

// A file never opens another: a reference to one inside it is refused.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// The demuxer reading the descriptor, in a container a camera writes; null when it is none.
std::unique_ptr<Media> openDemuxer(int fd) {
    auto media = std::make_unique<Media>();
    media->place.fd = fd;
    auto* buffer = static_cast<unsigned char*>(ffmpeg().av_malloc(kReadBufferBytes));
    if (!buffer) return nullptr;
    media->reader.reset(ffmpeg().avio_alloc_context(buffer, kReadBufferBytes, 0, &media->place, &FilePlace::read,
                                                    nullptr, &FilePlace::seek));
    if (!media->reader) {
        ffmpeg().av_free(buffer);
        return nullptr;
    }
    AVFormatContext* opened = ffmpeg().avformat_alloc_context();
    if (!opened) return nullptr;
    opened->pb = media->reader.get();
    opened->io_open = refuseNestedOpen;
    AVDictionary* options = nullptr;
    ffmpeg().av_dict_set(&options, "format_whitelist", kMovieFormats, 0);
    ffmpeg().av_dict_set_int(&options, "max_streams", kMaxStreams, 0);
    ffmpeg().av_dict_set_int(&options, "probesize", kProbeBytes, 0);
    ffmpeg().av_dict_set_int(&options, "analyzeduration", kProbeMicroseconds, 0);
    demuxerOpens.fetch_add(1, std::memory_order_relaxed);
    const int status = ffmpeg().avformat_open_input(&opened, "", nullptr, &options);  // frees `opened` on failure
    ffmpeg().av_dict_free(&options);
    if (status < 0) return nullptr;
    media->format.reset(opened);
    return media;
}

// The file as FFmpeg's demuxer reads it; null when it is no movie, `tablesRefused` set when that
// is for sample tables claiming more than the file holds. Only the first video stream is read:
// every other is discarded, and the file is probed only where its header says too little, so a
// file of many streams costs what its first video does.
std::unique_ptr<Media> openMedia(int fd, bool* tablesRefused = nullptr) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return nullptr;
    if (!SampleTableCheck(fd, st.st_size).passes()) {
        if (tablesRefused) *tablesRefused = true;
        return nullptr;
    }
    std::unique_ptr<Media> media = openDemuxer(fd);
    if (!media) return nullptr;
    AVFormatContext& format = *media->format;
    const int video = firstVideoStream(format);
    for (unsigned i = 0; i < format.nb_streams; ++i)
        if (static_cast<int>(i) != video) format.streams[i]->discard = AVDISCARD_ALL;
    if (!headerLeavesUnknown(format, video)) return media;
    // Probing opens a decoder for each stream and decodes a little of the one read: under the
    // same bounds as our own decoding.
    std::vector<AVDictionary*> probing(format.nb_streams, nullptr);
    for (AVDictionary*& stream : probing) {
        ffmpeg().av_dict_set(&stream, "threads", "1", 0);
        ffmpeg().av_dict_set_int(&stream, "max_pixels", kMaxPixels, 0);
    }
    // Streams it cannot fully describe may still decode: a failure here is not the file's end.
    static_cast<void>(ffmpeg().avformat_find_stream_info(&format, probing.data()));
    for (AVDictionary*& stream : probing) ffmpeg().av_dict_free(&stream);
    return media;
}

bool hasTimedMedia(const AVFormatContext& format) {
    for (unsigned i = 0; i < format.nb_streams; ++i)
        if (isVideo(*format.streams[i]) || format.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return true;
    return false;
}

// How a stream's display matrix turns its pixels, as the signs of the matrix's 2 x 2 part:
// a source pixel (x, y) lands at (a x + c y, b x + d y), moved back into the picture. Only
// quarter turns and flips are taken; any other matrix leaves the picture as it is.
struct Orientation {
    int a = 1, b = 0, c = 0, d = 1;

    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1; }
    int width(int w, int h) const { return std::abs(a) * w + std::abs(c) * h; }
    int height(int w, int h) const { return std::abs(b) * w + std::abs(d) * h; }
};

int matrixSign(int32_t fixed16) {
    constexpr int32_t kHalf = 1 << 15;
    return fixed16 > kHalf ? 1 : fixed16 < -kHalf ? -1 : 0;
}

Orientation orientationOf(const AVStream& stream) {
#if LIBAVFORMAT_VERSION_INT >= AV_VERSION_INT(60, 15, 100)
    const AVPacketSideData* side = ffmpeg().av_packet_side_data_get(
        stream.codecpar->coded_side_data, stream.codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    const auto* matrix =
        side && side->size >= 9 * sizeof(int32_t) ? reinterpret_cast<const int32_t*>(side->data) : nullptr;
#else
    size_t size = 0;
    const auto* matrix =
        reinterpret_cast<const int32_t*>(ffmpeg().av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    if (size < 9 * sizeof(int32_t)) matrix = nullptr;
#endif
    if (!matrix) return {};
    const Orientation turn{matrixSign(matrix[0]), matrixSign(matrix[1]), matrixSign(matrix[3]), matrixSign(matrix[4])};
    const bool straight = turn.a && turn.d && !turn.b && !turn.c;
    const bool across = turn.b && turn.c && !turn.a && !turn.d;
    return straight || across ? turn : Orientation{};
}

// A word of the CGImage layout (0xAARRGGBB) premultiplied by its alpha.
uint32_t premultiplied(uint32_t argb) {
    const uint32_t alpha = argb >> 24;
    if (alpha == 0xff) return argb;
    const auto scale = [alpha](uint32_t channel) { return premultipliedChannel(alpha, channel); };
    return alpha << 24 | scale((argb >> 16) & 0xff) << 16 | scale((argb >> 8) & 0xff) << 8 | scale(argb & 0xff);
}

// Converts the decoded frame, scaled to `width` x `height`, to native ARGB words at `out`, rows
// `stride` words apart, premultiplied as the CGImage layout is; false when it cannot.
bool convertFrame(const AVFrame& frame, int width, int height, uint32_t* out, size_t stride) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    ScaleHandle scale(ffmpeg().sws_getContext(frame.width, frame.height, format, width, height, AV_PIX_FMT_RGB32,
                                              SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scale) return false;
    // The matrix the frame was encoded with (BT.601 when it names none, as encoders assume).
    const int colorspace = frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame.colorspace;
    const int fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    static_cast<void>(ffmpeg().sws_setColorspaceDetails(scale.get(), ffmpeg().sws_getCoefficients(colorspace),
                                                        fullRange, ffmpeg().sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                                        1 << 16, 1 << 16));
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(stride * 4), 0, 0, 0};
    if (ffmpeg().sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) != height)
        return false;
    const AVPixFmtDescriptor* described = ffmpeg().av_pix_fmt_desc_get(format);
    if (described && (described->flags & AV_PIX_FMT_FLAG_ALPHA)) {
        for (int y = 0; y < height; ++y) {
            uint32_t* row = out + static_cast<size_t>(y) * stride;
            for (int x = 0; x < width; ++x) row[x] = premultiplied(row[x]);
        }
    }
    return true;
}

// The size a picture of `width` x `height` is handed out at: reduced, never enlarged, so that
// both sides stay at least `minimumSide` pixels (0: its own size).
std::pair<int, int> reducedSize(int width, int height, int minimumSide) {
    if (minimumSide <= 0) return {width, height};
    const double scale = std::min(1.0, std::max(double(minimumSide) / width, double(minimumSide) / height));
    return {std::max(1, static_cast<int>(std::lround(width * scale))),
            std::max(1, static_cast<int>(std::lround(height * scale)))};
}

// The frame as a picture, turned upright and reduced as `reducedSize` says: converted once,
// straight to that size, into the picture itself when no turn is wanted.
CGImageRef uprightImage(const AVFrame& frame, Orientation turn, int minimumSide) {
    const auto [width, height] =
        reducedSize(turn.width(frame.width, frame.height), turn.height(frame.width, frame.height), minimumSide);
    auto image = CGImage::createUncleared(width, height);
    if (!image) return nullptr;
    TVAPP_DCHECK(image->bytesPerRow() % 4 == 0);
    const size_t stride = image->bytesPerRow() / 4;
    auto* out = reinterpret_cast<uint32_t*>(image->mutableData());
    if (turn.isIdentity()) return convertFrame(frame, width, height, out, stride) ? image : nullptr;
    // The frame at the picture's size before its turn, then each pixel put where the turn takes
    // it: along a source row the target moves by one fixed step.
    const bool across = turn.a == 0;
    const int w = across ? height : width, h = across ? width : height;
    const auto pixels = std::make_unique_for_overwrite<uint32_t[]>(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!convertFrame(frame, w, h, pixels.get(), static_cast<size_t>(w))) return nullptr;
    // Offsets are counted as numbers and a pointer is made only for a pixel inside: the offset
    // after a row's last pixel may lie outside the picture.
    const auto at = [stride](int x, int y) { return static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(stride) + x; };
    const int originX = (turn.a < 0 ? w - 1 : 0) + (turn.c < 0 ? h - 1 : 0);
    const int originY = (turn.b < 0 ? w - 1 : 0) + (turn.d < 0 ? h - 1 : 0);
    const ptrdiff_t step = at(turn.a, turn.b), words = at(0, height);
    for (int y = 0; y < h; ++y) {
        const uint32_t* from = pixels.get() + static_cast<size_t>(y) * static_cast<size_t>(w);
        ptrdiff_t to = at(turn.c * y + originX, turn.d * y + originY);
        TVAPP_DCHECK(to >= 0 && to < words && to + (w - 1) * step >= 0 && to + (w - 1) * step < words);
        for (int x = 0; x < w; ++x, to += step) out[static_cast<size_t>(to)] = from[x];
    }
    return image;
}

// One video stream's decoder, reading packets from its demuxer until the frame shown at a time.
class FrameReader {
public:
    FrameReader(AVFormatContext& format, int stream) : format_(format), stream_(*format.streams[stream]) {}

    // Null with an error when the stream's codec cannot be opened or its pictures are too big.
    ErrorRef open() {
        const AVCodecParameters& parameters = *stream_.codecpar;
        const AVCodec* decoder = ffmpeg().avcodec_find_decoder(parameters.codec_id);
        if (!decoder) return movieError(EINVAL, "The movie's video cannot be decoded");
        if ((parameters.width || parameters.height) && !pictureFits(parameters.width, parameters.height))
            return movieError(EINVAL, "The movie's picture is too large");
        codec_.reset(ffmpeg().avcodec_alloc_context3(decoder));
        if (!codec_ || ffmpeg().avcodec_parameters_to_context(codec_.get(), &parameters) < 0)
            return movieError(ENOMEM, "The movie's decoder cannot be made");
        codec_->thread_count = 1;  // one frame is wanted: no decoder threads
        codec_->max_pixels = kMaxPixels;
        codec_->pkt_timebase = stream_.time_base;
        if (ffmpeg().avcodec_open2(codec_.get(), decoder, nullptr) < 0)
            return movieError(EINVAL, "The movie's video cannot be decoded");
        return nullptr;
    }

    // The frame shown at `time` from the stream's start: the last one starting at or before
    // it (the first frame when none does); null when no frame decodes within the bounds.
    FrameHandle frameAt(CMTime time) {
        const int64_t start = stream_.start_time == AV_NOPTS_VALUE ? 0 : stream_.start_time;
        target_ = start + ffmpeg().av_rescale_q(time.value, AVRational{1, time.timescale}, stream_.time_base);
        if (time.value > 0)
            static_cast<void>(ffmpeg().av_seek_frame(&format_, stream_.index, target_, AVSEEK_FLAG_BACKWARD));
        PacketHandle packet(ffmpeg().av_packet_alloc());
        FrameHandle frame(ffmpeg().av_frame_alloc());
        if (!packet || !frame) return nullptr;
        for (int read = 0; read < kMaxPackets; ++read) {
            if (!kept_ && read >= kMaxPacketsBeforeFrame) return nullptr;
            if (ffmpeg().av_read_frame(&format_, packet.get()) < 0) break;
            const bool ours = packet->stream_index == stream_.index;
            if (!ours) otherStreamPackets.fetch_add(1, std::memory_order_relaxed);
            const bool sent = !ours || ffmpeg().avcodec_send_packet(codec_.get(), packet.get()) >= 0;
            ffmpeg().av_packet_unref(packet.get());
            if (sent && ours && receiveFrames(*frame)) return std::move(kept_);
        }
        // The decoder's last frames, held back until the end of its input.
        if (ffmpeg().avcodec_send_packet(codec_.get(), nullptr) >= 0) receiveFrames(*frame);
        return std::move(kept_);
    }

private:
    // Takes the frames the decoder has ready; true once the frame at the time is known.
    bool receiveFrames(AVFrame& frame) {
        while (ffmpeg().avcodec_receive_frame(codec_.get(), &frame) >= 0) {
            const int64_t at = frame.best_effort_timestamp;
            const bool later = at != AV_NOPTS_VALUE && at > target_;
            if (later && kept_) return true;
            if (!kept_) kept_.reset(ffmpeg().av_frame_alloc());
            if (!kept_) return true;
            ffmpeg().av_frame_unref(kept_.get());
            ffmpeg().av_frame_move_ref(kept_.get(), &frame);
            if (later || at == AV_NOPTS_VALUE) return true;  // no frame starts before it
        }
        return false;
    }

    AVFormatContext& format_;
    const AVStream& stream_;
    CodecHandle codec_;
    FrameHandle kept_;
    int64_t target_ = 0;
};

}  // namespace

std::shared_ptr<MovieAsset> MovieAsset::assetWithPath(const std::string& path) {
    UniqueFd file = FileUtil::openRegularFile(path);
    if (!file.valid()) {
        // Something there that is no file (a folder, a FIFO) is no movie; nothing there is no asset.
        if (FileUtil::fileExists(path) && !FileUtil::isRegularFile(path)) return std::make_shared<MovieAsset>();
        return nullptr;
    }
    auto asset = std::make_shared<MovieAsset>();
    if (!loadFFmpeg()) return asset;  // without FFmpeg no file is a movie
    const std::unique_ptr<Media> media = openMedia(file.get(), &asset->tablesRefused_);
    asset->file_ = std::move(file);
    if (!media || !hasTimedMedia(*media->format)) return asset;
    const AVFormatContext& format = *media->format;
    asset->isMovie_ = true;
    if (format.duration != AV_NOPTS_VALUE && format.duration > 0) asset->duration_ = {format.duration, AV_TIME_BASE};
    if (const int video = firstVideoStream(format); video >= 0) {
        const AVStream& stream = *format.streams[video];
        const Orientation turn = orientationOf(stream);
        asset->width_ = turn.width(stream.codecpar->width, stream.codecpar->height);
        asset->height_ = turn.height(stream.codecpar->width, stream.codecpar->height);
    }
    return asset;
}

std::shared_ptr<UIImage> MovieAsset::copyFrameAtTime(CMTime time, ErrorRef* error) const {
    return copyFrameAtTime(time, 0, error);
}

std::shared_ptr<UIImage> MovieAsset::copyFrameAtTime(CMTime time, int minimumSide, ErrorRef* error) const {
    const auto fail = [error](int code, const std::string& text) -> std::shared_ptr<UIImage> {
        if (error) *error = movieError(code, text);
        return nullptr;
    };
    if (std::string whyNot; !loadFFmpeg(&whyNot)) return fail(ENOSYS, "Movies cannot be read: " + whyNot);
    constexpr const char* kTablesRefused = "The movie's sample tables claim more samples than the file holds";
    if (tablesRefused_) return fail(EINVAL, kTablesRefused);
    if (!isMovie_) return fail(EINVAL, "The file holds no movie");
    const std::optional<double> at = time.seconds(), length = duration_.seconds();
    if (at && length && *at > *length) return fail(EINVAL, "The time is past the movie's end");
    if (time.timescale <= 0 || time.value < 0) time = {0, 1};
    bool tablesRefused = false;
    const std::unique_ptr<Media> media = openMedia(file_.get(), &tablesRefused);
    if (!media) return tablesRefused ? fail(EINVAL, kTablesRefused) : fail(ENOENT, "The file cannot be read");
    AVFormatContext& format = *media->format;
    const int video = firstVideoStream(format);
    if (video < 0) return fail(EINVAL, "The file holds no video");
    FrameReader reader(format, video);
    if (ErrorRef failure = reader.open()) {
        if (error) *error = failure;
        return nullptr;
    }
    const FrameHandle frame = reader.frameAt(time);
    if (!frame) return fail(EINVAL, "No frame of the movie's video decodes");
    if (!pictureFits(frame->width, frame->height)) return fail(EINVAL, "The movie's picture is too large");
    CGImageRef picture = uprightImage(*frame, orientationOf(*format.streams[video]), minimumSide);
    if (!picture) return fail(ENOMEM, "The movie's frame cannot be converted");
    return UIImage::imageWithCGImage(picture);
}

uint64_t MovieAsset::demuxerOpensForTesting() { return demuxerOpens.load(); }

uint64_t MovieAsset::otherStreamPacketsForTesting() { return otherStreamPackets.load(); }

}  // namespace platform::ui
