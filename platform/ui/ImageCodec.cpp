#include "platform/ui/ImageCodec.h"

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/foundation/Handle.h"
#include "platform/ui/BlockAverager.h"
#include "platform/ui/HeifReader.h"
#include "platform/ui/LargeDecodeGate.h"
#include "platform/ui/PictureDecoding.h"

namespace platform::ui {

namespace {

using picture_decoding::bitmapFits;
using picture_decoding::isCalledOff;
using picture_decoding::PictureSource;
using picture_decoding::withinPixelBudget;

// The decode refuses the picture for the size it declares.
bool refuseForSize(std::optional<PictureSize>& tooLarge, uint32_t width, uint32_t height) {
    tooLarge = PictureSize{width, height};
    return false;
}

// ---- PNG ----

// A libpng read struct with its info struct, freed together as libpng wants.
class PngReader {
public:
    PngReader() = default;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    png_structp png = nullptr;
    png_infop info = nullptr;
};

void pngRead(png_structp png, png_bytep data, size_t length) {
    auto* in = static_cast<PictureSource*>(png_get_io_ptr(png));
    if (in->file) {
        if (std::fread(data, 1, length, in->file) != length) png_error(png, "cut short");
        return;
    }
    if (in->bytes.size() - in->pos < length) png_error(png, "cut short");
    std::memcpy(data, in->bytes.data() + in->pos, length);
    in->pos += length;
}

[[noreturn]] void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void pngSilent(png_structp, png_const_charp) {}

// Rows of 8-bit RGBA, or RGB with a filler byte, become the bitmap's premultiplied words.
void toBitmapWords(png_structp, png_row_infop row, png_bytep data) {
    rgbaToBitmapWords(data, row->rowbytes / 4, 4, data);
}

// Every kind of PNG read as 8-bit RGB or RGBA (palettes and grey expanded, transparency as
// alpha, 16 bits cut to 8, opaque pixels filled), then made bitmap words row by row.
void setBitmapOutput(png_structp png, png_infop info) {
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (depth < 8) png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_read_user_transform_fn(png, toBitmapWords);
}

// libpng reports errors by longjmp: as for JPEG below, everything the jump may cross lives in
// the job, behind one pointer taken before setjmp.
struct PngDecodeJob {
    std::optional<LargeDecodeGate::Turn> turn;  // a large decode's, given back once all else is freed
    PngReader reader;
    PictureSource input;
    PictureDecodeOptions options;
    std::vector<png_byte> row;
    std::unique_ptr<BlockAverager> averager;
    CGImageRef image;
    std::optional<PictureSize> tooLarge;
};

// After png_read_update_info: rows come as one bitmap word a pixel.
bool rowsAreBitmapWords(const PngReader& r, uint32_t width) {
    const int colorType = png_get_color_type(r.png, r.info);
    return png_get_bit_depth(r.png, r.info) == 8 &&
           (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA) &&
           png_get_rowbytes(r.png, r.info) == static_cast<size_t>(width) * 4;
}

// The one buffer of the decode: rows go straight into the bitmap.
bool readWholePNG(PngDecodeJob* job, uint32_t width, uint32_t height) {
    PngReader& r = job->reader;
    const int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    if (!rowsAreBitmapWords(r, width)) return false;
    job->image = CGImage::create(static_cast<int>(width), static_cast<int>(height));
    if (!job->image) return false;
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) {
            if (isCalledOff(job->options)) return false;
            png_read_row(r.png, job->image->mutableData() + job->image->bytesPerRow() * y, nullptr);
        }
    }
    return true;
}

// `rows` rows of `columns` pixels read into the block sums: the i-th at the picture's row
// `rowOf(i)`, its pixels from column `first` every `step` columns.
template <class RowOf>
bool addRowsToSums(PngDecodeJob* job, uint32_t rows, uint32_t columns, uint32_t first, uint32_t step, RowOf rowOf) {
    for (uint32_t i = 0; i < rows; ++i) {
        if (isCalledOff(job->options)) return false;
        png_read_row(job->reader.png, job->row.data(), nullptr);
        job->averager->addRow(job->row.data(), rowOf(i), first, step, columns);
    }
    return true;
}

// One row at a time into the block sums. An interlaced picture comes pass by pass, each pass
// a sparser grid of the picture's pixels (libpng leaves out the passes that hold none).
bool readReducedPNG(PngDecodeJob* job, uint32_t width, uint32_t height, uint32_t block) {
    PngReader& r = job->reader;
    png_read_update_info(r.png, r.info);
    if (!rowsAreBitmapWords(r, width)) return false;
    job->row.resize(png_get_rowbytes(r.png, r.info));
    job->averager = std::make_unique<BlockAverager>(width, height, block);
    if (png_get_interlace_type(r.png, r.info) == PNG_INTERLACE_NONE) {
        if (!addRowsToSums(job, height, width, 0, 1, [](uint32_t i) { return i; })) return false;
    } else {
        for (int pass = 0; pass < 7; ++pass) {
            const uint32_t columns = PNG_PASS_COLS(width, pass), rows = PNG_PASS_ROWS(height, pass);
            if (columns == 0 || rows == 0) continue;
            if (!addRowsToSums(job, rows, columns, PNG_PASS_START_COL(pass), 1u << PNG_PASS_COL_SHIFT(pass),
                               [pass](uint32_t i) { return static_cast<uint32_t>(PNG_ROW_FROM_PASS_ROW(i, pass)); }))
                return false;
        }
    }
    job->image = job->averager->finish();
    return job->image != nullptr;
}

bool decodePNGInto(PngDecodeJob* job) {
    PngReader& r = job->reader;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngSilent);
    if (!r.png || !(r.info = png_create_info_struct(r.png))) return false;
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &job->input, pngRead);
    png_read_info(r.png, r.info);
    const uint32_t width = png_get_image_width(r.png, r.info), height = png_get_image_height(r.png, r.info);
    if (!withinPixelBudget(width, height, job->options.maximumPixels))
        return refuseForSize(job->tooLarge, width, height);
    // What the result and the sums would hold is known from the header: past the bounds, refused here.
    const uint32_t block = BlockAverager::blockFor(width, height, job->options.minimumSide);
    if (job->options.minimumSide > 0 ? !picture_decoding::blockReductionFits(width, height, block)
                                     : !bitmapFits(width, height))
        return refuseForSize(job->tooLarge, width, height);
    job->turn = picture_decoding::turnFor(picture_decoding::blockSumBytes(width, height, block), job->options);
    if (!job->turn) return false;
    setBitmapOutput(r.png, r.info);
    if (!(block > 1 ? readReducedPNG(job, width, height, block) : readWholePNG(job, width, height))) return false;
    png_read_end(r.png, nullptr);
    return true;
}

DecodedPicture decodePNG(PictureSource input, const PictureDecodeOptions& options) {
    auto job = std::make_unique<PngDecodeJob>();
    job->input = input;
    job->options = options;
    if (!decodePNGInto(job.get())) return {nullptr, UIImageOrientationUp, job->tooLarge};
    return {job->image};
}

// ---- JPEG ----

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    longjmp(err->jump, 1);
}

void jpegSilent(j_common_ptr) {}

// What libjpeg's progress monitor sees of the decode: it is called for each row of blocks read
// and each row put out.
struct JpegProgress {
    jpeg_progress_mgr mgr;
    const PictureDecodeOptions* options;
};

// Ends the decode as an error does once it reaches a scan past the last allowed, or is called off.
void jpegProgress(j_common_ptr cinfo) {
    const auto* progress = reinterpret_cast<const JpegProgress*>(cinfo->progress);
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > kMaximumJpegScans || isCalledOff(*progress->options))
        cinfo->err->error_exit(cinfo);
}

// Warnings are silent; a file that ends early is corrupt (no image), and decoding stops there
// rather than making up the missing rows.
void jpegMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    if (level < 0 && err->mgr.msg_code == JWRN_JPEG_EOF) longjmp(err->jump, 1);
}

uint16_t read16(const unsigned char* p, bool le) { return le ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]); }
uint32_t read32(const unsigned char* p, bool le) {
    return le ? (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24))
              : ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

// The EXIF orientation (1..8) of an APP1 segment, or 0.
int exifOrientation(const unsigned char* data, size_t len) {
    if (len < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 0;
    const unsigned char* tiff = data + 6;
    size_t n = len - 6;
    bool le;
    if (tiff[0] == 'I' && tiff[1] == 'I') le = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M') le = false;
    else return 0;
    if (read16(tiff + 2, le) != 42) return 0;
    uint32_t ifd = read32(tiff + 4, le);
    if (ifd > n || n - ifd < 2) return 0;
    uint16_t count = read16(tiff + ifd, le);
    for (uint32_t i = 0; i < count; ++i) {
        size_t e = ifd + 2 + static_cast<size_t>(i) * 12;
        if (e + 12 > n) return 0;
        if (read16(tiff + e, le) == 0x0112) {
            int v = read16(tiff + e + 8, le);
            return v >= 1 && v <= 8 ? v : 0;
        }
    }
    return 0;
}

UIImageOrientation orientationFromExif(int v) {
    switch (v) {
        case 2: return UIImageOrientationUpMirrored;
        case 3: return UIImageOrientationDown;
        case 4: return UIImageOrientationDownMirrored;
        case 5: return UIImageOrientationLeftMirrored;
        case 6: return UIImageOrientationRight;
        case 7: return UIImageOrientationRightMirrored;
        case 8: return UIImageOrientationLeft;
        default: return UIImageOrientationUp;
    }
}

using JpegDecompressHandle = platform::UniqueHandle<jpeg_decompress_struct, jpeg_destroy_decompress>;
using JpegCompressHandle = platform::UniqueHandle<jpeg_compress_struct, jpeg_destroy_compress>;
using JpegOutputHandle = platform::UniqueHandle<unsigned char, ::free>;

// libjpeg reports errors by longjmp: everything the jump may cross lives behind one pointer
// taken before setjmp, so no local is changed between setjmp and the jump. The job is made
// zeroed, so destroying a struct libjpeg has not set up yet is harmless.
struct DecodeJob {
    std::optional<LargeDecodeGate::Turn> turn;  // a large decode's, given back once all else is freed
    jpeg_decompress_struct cinfo;
    JpegError err;
    JpegProgress progress;
    PictureSource input;
    PictureDecodeOptions options;
    std::vector<unsigned char> row;
    std::vector<uint8_t> words;  // a decoded row before it is turned upright
    DecodedPicture out;
    JpegDecompressHandle owner;  // destroys cinfo when the job goes
};

// 1/8, 1/4 or 1/2 where both sides stay at least the minimum, else 1.
unsigned jpegScaleDenominator(unsigned width, unsigned height, int minimumSide) {
    if (minimumSide <= 0) return 1;
    const auto minimum = static_cast<unsigned>(minimumSide);
    for (unsigned denominator : {8u, 4u, 2u})
        if ((width + denominator - 1) / denominator >= minimum && (height + denominator - 1) / denominator >= minimum)
            return denominator;
    return 1;
}

// What libjpeg holds for a picture it must read whole before its first row comes out (progressive,
// or a scan per component): every coefficient of every component, two bytes each.
unsigned long long jpegCoefficientBytes(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.progressive_mode && cinfo.comps_in_scan >= cinfo.num_components) return 0;
    unsigned long long bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        auto roundUp = [](unsigned long long n, int m) { return (n + static_cast<unsigned>(m) - 1) / m * m; };
        bytes += roundUp(c.width_in_blocks, c.h_samp_factor) * roundUp(c.height_in_blocks, c.v_samp_factor) * DCTSIZE2 *
                 sizeof(JCOEF);
    }
    return bytes;
}

// From the header, once the scale is set: the bitmap to be made can be (a reduced decode's small
// too), and what libjpeg would hold stays within a large decode's bound.
bool withinJpegBounds(jpeg_decompress_struct& cinfo, bool reduced) {
    jpeg_calc_output_dimensions(&cinfo);
    const bool fits = reduced ? picture_decoding::reducedFits(cinfo.output_width, cinfo.output_height)
                              : bitmapFits(cinfo.output_width, cinfo.output_height);
    return fits && jpegCoefficientBytes(cinfo) <= picture_decoding::kLargeWorkingBytes;
}

// libjpeg's tables and rows beside its coefficients.
constexpr unsigned long long kJpegBuffersBytes = 16ULL << 20;

// Waits for a large decode's turn where the coefficients pass the ordinary bound, then has
// libjpeg's own limit hold the decode to the bound it was let in under as it allocates. False:
// called off while it waited.
bool takeJpegTurn(DecodeJob* job) {
    const unsigned long long working = jpegCoefficientBytes(job->cinfo);
    job->turn = picture_decoding::turnFor(working, job->options);
    if (!job->turn) return false;
    const unsigned long long bound =
        job->turn->held() ? picture_decoding::kLargeWorkingBytes : picture_decoding::kReducedWorkingBytes;
    job->cinfo.mem->max_memory_to_use = static_cast<long>(bound + kJpegBuffersBytes);
    return true;
}

void readExifOrientation(DecodeJob* job) {
    for (jpeg_saved_marker_ptr m = job->cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1) continue;
        if (int v = exifOrientation(m->data, m->data_length)) job->out.orientation = orientationFromExif(v);
    }
}

// One decoded row of RGB or Adobe CMYK samples as opaque bitmap words.
void jpegRowToWords(const unsigned char* samples, int width, int components, uint8_t* dst) {
    for (int x = 0; x < width; ++x) {
        const unsigned char* p = samples + static_cast<size_t>(x) * static_cast<size_t>(components);
        uint32_t r, g, b;
        if (components == 4) {  // Adobe CMYK is stored inverted
            r = p[0] * p[3] / 255u;
            g = p[1] * p[3] / 255u;
            b = p[2] * p[3] / 255u;
        } else {
            r = p[0], g = p[1], b = p[2];
        }
        uint32_t word = 0xFF000000u | (r << 16) | (g << 8) | b;
        std::memcpy(dst + static_cast<size_t>(x) * 4, &word, 4);
    }
}

// Where each stored pixel (x, y) of a width x height picture goes once the orientation is
// applied: (x0 + xx x + xy y, y0 + yx x + yy y) of a picture of turnedWidth x turnedHeight.
struct Turn {
    int x0, xx, xy, y0, yx, yy;
    int turnedWidth, turnedHeight;
};

Turn turnUpright(UIImageOrientation orientation, int w, int h) {
    switch (orientation) {
        case UIImageOrientationUp: return {0, 1, 0, 0, 0, 1, w, h};
        case UIImageOrientationUpMirrored: return {w - 1, -1, 0, 0, 0, 1, w, h};
        case UIImageOrientationDown: return {w - 1, -1, 0, h - 1, 0, -1, w, h};
        case UIImageOrientationDownMirrored: return {0, 1, 0, h - 1, 0, -1, w, h};
        case UIImageOrientationLeftMirrored: return {0, 0, 1, 0, 1, 0, h, w};
        case UIImageOrientationRight: return {h - 1, 0, -1, 0, 1, 0, h, w};
        case UIImageOrientationRightMirrored: return {h - 1, 0, -1, w - 1, -1, 0, h, w};
        case UIImageOrientationLeft: return {0, 0, 1, w - 1, -1, 0, h, w};
    }
    return {0, 1, 0, 0, 0, 1, w, h};
}

// Row y of words into the turned bitmap. Offsets are counted as numbers and a pointer is made
// only for a pixel inside: the offset after the last may lie outside the bitmap.
void scatterRow(const uint8_t* words, int width, int y, const Turn& turn, CGImage& image) {
    const auto stride = static_cast<ptrdiff_t>(image.bytesPerRow());
    constexpr ptrdiff_t kWord = 4;
    ptrdiff_t at = (turn.y0 + turn.yy * y) * stride + (turn.x0 + turn.xy * y) * kWord;
    const ptrdiff_t step = turn.yx * stride + turn.xx * kWord;
    TVAPP_DCHECK(width > 0 && at >= 0 && at + (width - 1) * step >= 0 &&
                 at + (width - 1) * step < stride * turn.turnedHeight);
    uint8_t* const pixels = image.mutableData();
    for (int x = 0; x < width; ++x, at += step) std::memcpy(pixels + at, words + static_cast<size_t>(x) * 4, 4);
}

bool decodeJPEGInto(DecodeJob* job) {
    jpeg_decompress_struct& cinfo = job->cinfo;
    cinfo.err = jpeg_std_error(&job->err.mgr);
    job->err.mgr.error_exit = jpegErrorExit;
    job->err.mgr.output_message = jpegSilent;
    job->err.mgr.emit_message = jpegMessage;
    if (setjmp(job->err.jump)) return false;
    job->owner.reset(&cinfo);
    jpeg_create_decompress(&cinfo);
    if (job->input.file) {
        jpeg_stdio_src(&cinfo, job->input.file);
    } else {
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(job->input.bytes.data()),
                     static_cast<unsigned long>(job->input.bytes.size()));
    }
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    if (!withinPixelBudget(cinfo.image_width, cinfo.image_height, job->options.maximumPixels))
        return refuseForSize(job->out.tooLarge, cinfo.image_width, cinfo.image_height);
    readExifOrientation(job);
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = jpegScaleDenominator(cinfo.image_width, cinfo.image_height, job->options.minimumSide);
    if (!withinJpegBounds(cinfo, job->options.minimumSide > 0))
        return refuseForSize(job->out.tooLarge, cinfo.image_width, cinfo.image_height);
    if (!takeJpegTurn(job)) return false;
    job->progress.mgr.progress_monitor = jpegProgress;
    job->progress.options = &job->options;
    cinfo.progress = &job->progress.mgr;
    jpeg_start_decompress(&cinfo);
    const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
    const int comps = cinfo.output_components;
    if (comps != 3 && comps != 4) return false;
    job->row.resize(static_cast<size_t>(w) * static_cast<size_t>(comps));
    const bool turned = job->options.upright && job->out.orientation != UIImageOrientationUp;
    const Turn turn = turnUpright(turned ? job->out.orientation : UIImageOrientationUp, w, h);
    if (turned) job->words.resize(static_cast<size_t>(w) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW rows[1] = {job->row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        // The bitmap is made once a row has decoded: a header with no data makes none.
        if (!job->out.image && !(job->out.image = CGImage::create(turn.turnedWidth, turn.turnedHeight))) return false;
        if (!turned) {
            jpegRowToWords(job->row.data(), w, comps,
                           job->out.image->mutableData() + job->out.image->bytesPerRow() * static_cast<size_t>(y));
            continue;
        }
        jpegRowToWords(job->row.data(), w, comps, job->words.data());
        scatterRow(job->words.data(), w, y, turn, *job->out.image);
    }
    jpeg_finish_decompress(&cinfo);
    if (turned) job->out.orientation = UIImageOrientationUp;
    return true;
}

DecodedPicture decodeJPEG(PictureSource input, const PictureDecodeOptions& options) {
    auto job = std::make_unique<DecodeJob>();
    job->input = input;
    job->options = options;
    if (!decodeJPEGInto(job.get())) return {nullptr, UIImageOrientationUp, job->out.tooLarge};
    return job->out;
}

struct EncodeJob {
    jpeg_compress_struct cinfo;
    JpegError err;
    unsigned char* buffer = nullptr;  // libjpeg's output, ours to free (see encodeJPEG)
    unsigned long size = 0;
    std::vector<unsigned char> row;
    std::string out;
    JpegCompressHandle owner;  // destroys cinfo when the job goes
};

// A row of premultiplied words over white: c + (255 - a) for each channel, the premultiplied
// form of c x a + 255 x (1 - a).
void wordsOverWhite(const uint8_t* words, int width, unsigned char* rgb) {
    for (int x = 0; x < width; ++x) {
        uint32_t word;
        std::memcpy(&word, words + static_cast<size_t>(x) * 4, 4);
        const uint32_t under = 255 - (word >> 24);
        unsigned char* p = rgb + static_cast<size_t>(x) * 3;
        p[0] = static_cast<unsigned char>(std::min<uint32_t>(255, ((word >> 16) & 0xFF) + under));
        p[1] = static_cast<unsigned char>(std::min<uint32_t>(255, ((word >> 8) & 0xFF) + under));
        p[2] = static_cast<unsigned char>(std::min<uint32_t>(255, (word & 0xFF) + under));
    }
}

bool encodeJPEGInto(EncodeJob* job, const CGImage& cg, double quality) {
    jpeg_compress_struct& cinfo = job->cinfo;
    cinfo.err = jpeg_std_error(&job->err.mgr);
    job->err.mgr.error_exit = jpegErrorExit;
    job->err.mgr.output_message = jpegSilent;
    job->row.resize(static_cast<size_t>(cg.width()) * 3);
    if (setjmp(job->err.jump)) return false;
    job->owner.reset(&cinfo);
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &job->buffer, &job->size);
    cinfo.image_width = static_cast<JDIMENSION>(cg.width());
    cinfo.image_height = static_cast<JDIMENSION>(cg.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, static_cast<int>(std::clamp(quality, 0.0, 1.0) * 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        wordsOverWhite(cg.data() + cg.bytesPerRow() * cinfo.next_scanline, cg.width(), job->row.data());
        JSAMPROW rows[1] = {job->row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    job->out.assign(reinterpret_cast<char*>(job->buffer), job->size);
    return true;
}

bool isPNG(std::string_view head) { return head.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8); }

bool isJPEG(std::string_view head) { return head.substr(0, 3) == std::string_view("\xff\xd8\xff", 3); }

DecodedPicture decodeFrom(PictureSource input, std::string_view head, const PictureDecodeOptions& options) {
    if (isPNG(head)) return decodePNG(input, options);
    if (isJPEG(head)) return decodeJPEG(input, options);
    if (options.heif && isHEIF(head)) return decodeHEIF(input, options);
    return {};
}

}  // namespace

bool isDecodablePicture(std::string_view head) { return isPNG(head) || isJPEG(head) || isHEIF(head); }

DecodedPicture decodePicture(std::string_view bytes, const PictureDecodeOptions& options) {
    PictureSource input;
    input.bytes = bytes;
    return decodeFrom(input, bytes, options);
}

DecodedPicture decodePictureFile(std::FILE* file, const PictureDecodeOptions& options) {
    TVAPP_DCHECK(file != nullptr);
    char head[kPictureHeadBytes];
    std::rewind(file);
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    PictureSource input;
    input.file = file;
    return decodeFrom(input, std::string_view(head, got), options);
}

std::string encodeJPEG(const CGImage& image, double quality) {
    auto job = std::make_unique<EncodeJob>();
    const bool ok = encodeJPEGInto(job.get(), image, quality);
    // libjpeg leaves its output buffer to the caller, also after an error.
    JpegOutputHandle buffer(job->buffer);
    return ok ? job->out : std::string();
}

}  // namespace platform::ui
