#include "platform/ui/MovieAsset.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/FFmpegLibraries.h"
#include "platform/ui/MovieSampleTables.h"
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
// FFmpeg keeps the samples an edit list leaves out, from the key frame the shown ones start at to
// the next key frame after them, in its index, marked to be discarded, and its seek walks a run of
// them over and over: its time grows with the square of the run (250 k took 24 s, for each
// stream). A phone's movie keeps a few (a priming offset, the rest of a group of pictures a trim
// cut): 20 k cost a seek under a tenth of a second.
constexpr int64_t kMaxDiscardedEntries = 20'000;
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

// Whether FFmpeg's index keeps more entries only to discard them than kMaxDiscardedEntries, every
// stream's together: a seek searches each stream's.
bool keepsTooManyToDiscard(const AVFormatContext& format) {
    int64_t discarded = 0;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const int entries = ffmpeg().avformat_index_get_entries_count(format.streams[i]);
        for (int n = 0; n < entries; ++n) {
            const AVIndexEntry* entry = ffmpeg().avformat_index_get_entry(format.streams[i], n);
            if (entry && (entry->flags & AVINDEX_DISCARD_FRAME) && ++discarded > kMaxDiscardedEntries) return true;
        }
    }
    return false;
}

// The file as FFmpeg's demuxer reads it; null when it is no movie, `tablesRefused` set when that
// is for sample tables claiming more than the file holds or the budget of index entries allows,
// or an edit list keeping more samples only to discard them than a movie does. Only the first video
// stream is read: every other is discarded, and the file is probed only where its header says too little, so a file of
// many streams costs what its first video does.
std::unique_ptr<Media> openMedia(int fd, bool* tablesRefused = nullptr) {
    const auto refuseTables = [tablesRefused]() -> std::unique_ptr<Media> {
        if (tablesRefused) *tablesRefused = true;
        return nullptr;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return nullptr;
    if (!movie_sample_tables::claimsWithinTheFile(fd, st.st_size)) return refuseTables();
    std::unique_ptr<Media> media = openDemuxer(fd);
    if (!media) return nullptr;
    if (keepsTooManyToDiscard(*media->format)) return refuseTables();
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
    constexpr const char* kTablesRefused =
        "The movie's sample tables claim more samples than the file holds or a movie may have";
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
