#include "platform/ui/MovieAsset.h"

#include <cerrno>
#include <fstream>

#include "platform/ui/CGContext.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"

namespace platform::ui {

namespace {

// Boxes nest at most this deep and a container is read at most this far, so a hostile file
// cannot make the walk long.
constexpr int kMaxBoxDepth = 8;
constexpr int kMaxBoxesPerLevel = 4096;
// A first picture larger than this is not read.
constexpr uint64_t kMaxFrameBytes = 32u << 20;

bool isContainer(const std::string& name) {
    return name == "moov" || name == "trak" || name == "mdia" || name == "minf" || name == "stbl";
}

uint64_t readBig(std::istream& in, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        int c = in.get();
        if (c == EOF) return 0;
        v = (v << 8) | uint8_t(c);
    }
    return v;
}

struct BoxWalk {
    explicit BoxWalk(std::ifstream& file) : in(file) {}
    std::ifstream& in;
    CMTime duration;
    bool hasMovieHeader = false;
    double width = 0, height = 0;
    // The track being read: its sample format and first sample; the first picture found.
    std::string trackFormat;
    uint64_t trackOffset = 0, trackSize = 0;
    uint64_t frameOffset = 0, frameSize = 0;

    // Sample descriptions: the first entry's format.
    void sampleDescriptions(uint64_t start) {
        in.seekg(static_cast<std::streamoff>(start + 8 + 4));
        char format[4];
        if (in.read(format, 4)) trackFormat.assign(format, 4);
    }
    // Sample sizes: the common size, else the first sample's.
    void sampleSizes(uint64_t start) {
        in.seekg(static_cast<std::streamoff>(start + 4));
        const uint64_t common = readBig(in, 4), count = readBig(in, 4);
        trackSize = common ? common : count ? readBig(in, 4) : 0;
    }
    // Chunk offsets: the first chunk's, where the first sample starts.
    void chunkOffsets(uint64_t start, int offsetBytes) {
        in.seekg(static_cast<std::streamoff>(start + 4));
        if (readBig(in, 4) > 0) trackOffset = readBig(in, offsetBytes);
    }
    void endTrack() {
        const bool picture = trackFormat == "png " || trackFormat == "jpeg";
        if (frameSize == 0 && picture && trackSize > 0 && trackSize <= kMaxFrameBytes)
            frameOffset = trackOffset, frameSize = trackSize;
        trackFormat.clear();
        trackOffset = trackSize = 0;
    }

    void movieHeader(uint64_t start) {
        in.seekg(static_cast<std::streamoff>(start));
        const int version = in.get();
        in.ignore(3);  // flags
        const int timeBytes = version == 1 ? 8 : 4;
        in.ignore(std::streamsize{2} * timeBytes);  // creation and modification times
        const uint32_t timescale = static_cast<uint32_t>(readBig(in, 4));
        const uint64_t length = readBig(in, timeBytes);
        if (!in || timescale == 0 || timescale > INT32_MAX || length > uint64_t(INT64_MAX)) return;
        duration = {static_cast<int64_t>(length), static_cast<int32_t>(timescale)};
        hasMovieHeader = true;
    }

    void trackHeader(uint64_t start, uint64_t end) {
        if (width > 0) return;
        in.seekg(static_cast<std::streamoff>(start));
        const int version = in.get();
        // Width and height (16.16) are the header's last eight bytes.
        const uint64_t minimum = version == 1 ? 92 : 80;
        if (end - start < minimum) return;
        in.seekg(static_cast<std::streamoff>(end - 8));
        const double w = double(readBig(in, 4)) / 65536.0, h = double(readBig(in, 4)) / 65536.0;
        if (in && w >= 1 && h >= 1 && w <= 8192 && h <= 8192) width = w, height = h;
    }

    void walk(uint64_t start, uint64_t end, int depth) {
        uint64_t at = start;
        for (int n = 0; n < kMaxBoxesPerLevel && at + 8 <= end; ++n) {
            in.seekg(static_cast<std::streamoff>(at));
            uint64_t size = readBig(in, 4);
            char type[4];
            if (!in.read(type, 4)) return;
            uint64_t header = 8;
            if (size == 1) size = readBig(in, 8), header = 16;
            else if (size == 0) size = end - at;
            if (size < header || size > end - at) return;
            const std::string name(type, 4);
            const uint64_t body = at + header, boxEnd = at + size;
            if (name == "mvhd") movieHeader(body);
            else if (name == "tkhd") trackHeader(body, boxEnd);
            else if (name == "stsd") sampleDescriptions(body);
            else if (name == "stsz") sampleSizes(body);
            else if (name == "stco" || name == "co64") chunkOffsets(body, name == "stco" ? 4 : 8);
            else if (isContainer(name) && depth < kMaxBoxDepth) walk(body, boxEnd, depth + 1);
            if (name == "trak") endTrack();
            at = boxEnd;
        }
    }
};

}  // namespace

std::shared_ptr<MovieAsset> MovieAsset::assetWithPath(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return nullptr;
    const auto size = static_cast<uint64_t>(in.tellg());
    auto asset = std::make_shared<MovieAsset>();
    BoxWalk walk(in);
    walk.walk(0, size, 0);
    asset->path_ = path;
    asset->duration_ = walk.duration;
    asset->hasMovieHeader_ = walk.hasMovieHeader;
    if (walk.frameSize > 0 && walk.frameOffset + walk.frameSize <= size)
        asset->frameOffset_ = walk.frameOffset, asset->frameSize_ = walk.frameSize;
    if (walk.width > 0) asset->width_ = walk.width, asset->height_ = walk.height;
    return asset;
}

std::shared_ptr<UIImage> MovieAsset::copyFrameAtTime(CMTime time, ErrorRef* error) const {
    const bool pastEnd = time.timescale > 0 && duration_.timescale > 0 &&
                         double(time.value) / time.timescale > double(duration_.value) / duration_.timescale;
    if (!hasMovieHeader_ || pastEnd) {
        if (error)
            *error = Error::make(kPosixErrorDomain, EINVAL,
                                 hasMovieHeader_ ? "The time is past the movie's end" : "The file holds no movie");
        return nullptr;
    }
    if (frameSize_ > 0) {
        std::ifstream in(path_, std::ios::binary);
        std::string bytes(frameSize_, '\0');
        in.seekg(static_cast<std::streamoff>(frameOffset_));
        if (in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            if (auto picture = UIImage::imageWithData(bytes)) return picture;
    }
    UIGraphicsBeginImageContext({width_, height_});
    if (CGContext* context = UIGraphicsGetCurrentContext()) {
        context->setFillColorWithColor(UIColor::darkGrayColor());
        context->fillRect({{0, 0}, {width_, height_}});
    }
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

}  // namespace platform::ui
