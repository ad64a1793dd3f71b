#include "platform/ui/HeifReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/foundation/Handle.h"
#include "platform/ui/BlockAverager.h"
#include "platform/ui/HeifGrids.h"
#include "platform/ui/HeifLibrary.h"

namespace platform::ui {

namespace {

using picture_decoding::PictureSource;

std::atomic<int> gDecodesStarted{0};

// libheif's functions, once decodeHEIF has found the library loaded.
const HeifFunctions& heif() {
    const HeifFunctions* functions = loadHeif();
    TVAPP_DCHECK(functions);
    return *functions;
}

void freeContext(heif_context* p) { heif().heif_context_free(p); }
void releaseItem(heif_image_handle* p) { heif().heif_image_handle_release(p); }
void releaseImage(heif_image* p) { heif().heif_image_release(p); }
void freeDecodingOptions(heif_decoding_options* p) { heif().heif_decoding_options_free(p); }
using HeifContextHandle = UniqueHandle<heif_context, freeContext>;
using HeifItemHandle = UniqueHandle<heif_image_handle, releaseItem>;
using HeifImageHandle = UniqueHandle<heif_image, releaseImage>;
using HeifDecodingOptionsHandle = UniqueHandle<heif_decoding_options, freeDecodingOptions>;

constexpr std::array<std::string_view, 6> kImageBrands = {"heic", "heix", "heim", "heis", "mif1", "mif2"};

bool isImageBrand(std::string_view brand) {
    return std::find(kImageBrands.begin(), kImageBrands.end(), brand) != kImageBrands.end();
}

uint32_t bigEndian32(std::string_view bytes) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[3]));
}

// An open file read as libheif asks, never held whole. It outlives the context reading it.
struct FileStream {
    std::FILE* file = nullptr;
    int64_t size = 0;
};

FileStream& streamOf(void* userData) { return *static_cast<FileStream*>(userData); }

int64_t streamPosition(void* userData) { return ::ftello(streamOf(userData).file); }

int streamRead(void* data, size_t size, void* userData) {
    return std::fread(data, 1, size, streamOf(userData).file) == size ? 0 : -1;
}

int streamSeek(int64_t position, void* userData) {
    return ::fseeko(streamOf(userData).file, static_cast<off_t>(position), SEEK_SET);
}

heif_reader_grow_status streamGrow(int64_t size, void* userData) {
    return size <= streamOf(userData).size ? heif_reader_grow_status_size_reached
                                           : heif_reader_grow_status_size_beyond_eof;
}

constexpr heif_reader kFileReader = {1, streamPosition, streamRead, streamSeek, streamGrow};

bool readInto(heif_context* context, const PictureSource& source, FileStream& stream) {
    if (!source.file)
        return heif()
                   .heif_context_read_from_memory_without_copy(context, source.bytes.data(), source.bytes.size(),
                                                               nullptr)
                   .code == heif_error_Ok;
    struct stat status {};
    if (::fstat(::fileno(source.file), &status) != 0) return false;
    stream = {source.file, static_cast<int64_t>(status.st_size)};
    return heif().heif_context_read_from_reader(context, &kFileReader, &stream, nullptr).code == heif_error_Ok;
}

struct Size {
    int width = 0, height = 0;
};

Size sizeOf(const heif_image_handle* item) {
    return {heif().heif_image_handle_get_width(item), heif().heif_image_handle_get_height(item)};
}

// The smallest thumbnail whose sides both reach `minimumSide` within the budget, or none. A
// thumbnail declaring a side past `largestSide` (the picture's) is none: libheif would refuse it.
HeifItemHandle thumbnailReaching(const heif_image_handle* primary, int minimumSide, long long maximumPixels,
                                 int largestSide) {
    const int count = heif().heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0) return nullptr;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    ids.resize(static_cast<size_t>(heif().heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count)));
    HeifItemHandle smallest;
    long long smallestPixels = 0;
    for (const heif_item_id id : ids) {
        heif_image_handle* raw = nullptr;
        if (heif().heif_image_handle_get_thumbnail(primary, id, &raw).code != heif_error_Ok) continue;
        HeifItemHandle thumbnail(raw);
        const Size size = sizeOf(thumbnail.get());
        const long long pixels = static_cast<long long>(size.width) * size.height;
        const int declaredSide = std::max(heif().heif_image_handle_get_ispe_width(thumbnail.get()),
                                          heif().heif_image_handle_get_ispe_height(thumbnail.get()));
        if (size.width < minimumSide || size.height < minimumSide || pixels > maximumPixels ||
            declaredSide > largestSide || (smallest && pixels >= smallestPixels))
            continue;
        smallest = std::move(thumbnail);
        smallestPixels = pixels;
    }
    return smallest;
}

// The item decoded by libheif, turned as the file says, 8 bits a channel, interleaved RGB or
// RGBA; null unless it comes at the size the item declares.
HeifImageHandle decodeItem(const heif_image_handle* item, Size size, int channels) {
    HeifDecodingOptionsHandle options(heif().heif_decoding_options_alloc());
    if (!options) return nullptr;
    options->convert_hdr_to_8bit = 1;
    heif_image* raw = nullptr;
    ++gDecodesStarted;
    const heif_error error = heif().heif_decode_image(
        item, &raw, heif_colorspace_RGB, channels == 4 ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
        options.get());
    HeifImageHandle image(raw);
    if (error.code != heif_error_Ok || !image ||
        heif().heif_image_get_width(image.get(), heif_channel_interleaved) != size.width ||
        heif().heif_image_get_height(image.get(), heif_channel_interleaved) != size.height ||
        heif().heif_image_get_bits_per_pixel(image.get(), heif_channel_interleaved) != channels * 8)
        return nullptr;
    return image;
}

// libheif's rows as bitmap words: the whole picture, or its blocks of `block` averaged.
CGImageRef bitmapOf(const heif_image* image, Size size, int channels, uint32_t block,
                    const PictureDecodeOptions& options) {
    int stride = 0;
    const uint8_t* plane = heif().heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    if (!plane || stride <= 0) return nullptr;
    const auto width = static_cast<size_t>(size.width);
    auto rowAt = [&](int y) { return plane + static_cast<size_t>(stride) * static_cast<size_t>(y); };
    if (block == 1) {
        auto bitmap = CGImage::createUncleared(size.width, size.height);
        if (!bitmap) return nullptr;
        uint8_t* pixels = bitmap->mutableData();
        for (int y = 0; y < size.height; ++y) {
            if (picture_decoding::isCalledOff(options)) return nullptr;
            rgbaToBitmapWords(rowAt(y), width, channels, pixels + bitmap->bytesPerRow() * static_cast<size_t>(y));
        }
        return bitmap;
    }
    BlockAverager averager(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), block);
    std::vector<uint8_t> words(width * 4);
    for (int y = 0; y < size.height; ++y) {
        if (picture_decoding::isCalledOff(options)) return nullptr;
        rgbaToBitmapWords(rowAt(y), width, channels, words.data());
        averager.addRow(words.data(), static_cast<uint32_t>(y), 0, 1, static_cast<uint32_t>(size.width));
    }
    return averager.finish();
}

HeifItemHandle primaryOf(heif_context* context) {
    heif_image_handle* raw = nullptr;
    if (heif().heif_context_get_primary_image_handle(context, &raw).code != heif_error_Ok) return nullptr;
    return HeifItemHandle(raw);
}

// The longest side libheif may make for a picture whose longer declared side (before its turn
// and crop) is `declaredSide`: HEVC codes in blocks of up to 64 pixels a side, so the coded picture
// reaches past the declared one to a whole block, and a picture under one block is coded as one.
// libheif also makes a grid's picture at the size its grid data declares, whatever its item says:
// no larger than this either.
int codedSideLimit(int declaredSide) {
    constexpr int kLargestCodingBlock = 64;
    return std::max(kLargestCodingBlock,
                    (declaredSide + kLargestCodingBlock - 1) / kLargestCodingBlock * kLargestCodingBlock);
}

DecodedPicture refusedForSize(Size declared) {
    return {nullptr, UIImageOrientationUp,
            PictureSize{static_cast<uint32_t>(declared.width), static_cast<uint32_t>(declared.height)}};
}

// The bitmap made of a `size` picture averaged in blocks of `block` can be: within the bounds
// of a reduced decode, or of any bitmap for a whole one.
bool resultFits(Size size, uint32_t block, const PictureDecodeOptions& options) {
    const auto width = static_cast<uint32_t>(size.width), height = static_cast<uint32_t>(size.height);
    return options.minimumSide > 0 ? picture_decoding::blockReductionFits(width, height, block)
                                   : picture_decoding::bitmapFits(width, height);
}

// The item decoded into the result, once the large decode's turn comes where libheif's own
// bitmap of it would pass the ordinary bound (PictureDecoding.h).
CGImageRef decodeInto(const heif_image_handle* item, Size size, uint32_t block, const PictureDecodeOptions& options) {
    const int channels = heif().heif_image_handle_has_alpha_channel(item) ? 4 : 3;
    if (picture_decoding::isCalledOff(options)) return nullptr;
    const auto width = static_cast<uint32_t>(size.width), height = static_cast<uint32_t>(size.height);
    const auto turn = picture_decoding::turnFor(picture_decoding::heifWorkingBytes(width, height, channels), options);
    if (!turn) return nullptr;
    const HeifImageHandle image = decodeItem(item, size, channels);
    return image ? bitmapOf(image.get(), size, channels, block, options) : nullptr;
}

}  // namespace

bool isHEIF(std::string_view head) {
    // The file-type box: its size, "ftyp", the major brand, a minor version, compatible brands.
    if (head.size() < 12 || head.substr(4, 4) != "ftyp") return false;
    if (isImageBrand(head.substr(8, 4))) return true;
    const size_t end = std::min<size_t>(head.size(), bigEndian32(head));
    for (size_t at = 16; at + 4 <= end; at += 4)
        if (isImageBrand(head.substr(at, 4))) return true;
    return false;
}

DecodedPicture decodeHEIF(const PictureSource& source, const PictureDecodeOptions& options) {
    if (!loadHeif()) return {};  // without libheif no HEIF photo is read
    FileStream stream;
    HeifContextHandle context(heif().heif_context_alloc());
    if (!context || !readInto(context.get(), source, stream)) return {};
    if (!heif_grids::gridsWithinTheirPictures(source)) return {};
    const HeifItemHandle primary = primaryOf(context.get());
    if (!primary) return {};
    const Size declared = sizeOf(primary.get());
    const int declaredSide = std::max(heif().heif_image_handle_get_ispe_width(primary.get()),
                                      heif().heif_image_handle_get_ispe_height(primary.get()));
    if (declared.width <= 0 || declared.height <= 0 || declaredSide <= 0) return {};
    if (!picture_decoding::withinPixelBudget(static_cast<unsigned long>(declared.width),
                                             static_cast<unsigned long>(declared.height), options.maximumPixels) ||
        declaredSide > CGImage::kMaximumSide)
        return refusedForSize(declared);
    // libheif refuses a coded picture past its limit, and a grid's picture that reaches it.
    heif().heif_context_set_maximum_image_size_limit(context.get(), codedSideLimit(declaredSide) + 1);
    const bool reduced = options.minimumSide > 0;
    const HeifItemHandle thumbnail =
        reduced ? thumbnailReaching(primary.get(), options.minimumSide, options.maximumPixels, declaredSide) : nullptr;
    const heif_image_handle* item = thumbnail ? thumbnail.get() : primary.get();
    const Size size = sizeOf(item);
    if (size.width <= 0 || size.height <= 0) return {};
    const uint32_t block = BlockAverager::blockFor(static_cast<uint32_t>(size.width),
                                                   static_cast<uint32_t>(size.height), options.minimumSide);
    if (!resultFits(size, block, options)) return refusedForSize(declared);
    return {decodeInto(item, size, block, options)};
}

int heifDecodesStartedForTesting() { return gDecodesStarted.load(); }

}  // namespace platform::ui
