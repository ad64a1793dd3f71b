#pragma once
// Pictures made for the decoding tests: a PNG of any size that costs a few kilobytes, whatever
// it declares; progressive JPEGs (libjpeg), with their declared size changed or a scan repeated;
// HEIF photos as a phone writes them (libheif with its HEVC encoder), turned, with a thumbnail
// inside, or with an EXIF orientation.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CGImage.h"

namespace tvapp::test {

inline std::string bigEndian32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string pngChunk(const std::string& type, const std::string& data) {
    std::string body = type + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return bigEndian32(static_cast<uint32_t>(data.size())) + body + bigEndian32(static_cast<uint32_t>(crc));
}

// `count` zero bytes, deflated.
inline std::string deflatedZeros(size_t count) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    std::vector<unsigned char> zeros(1 << 16, 0), out(1 << 16);
    std::string compressed;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (z.avail_in == 0 && count > 0) {
            size_t n = std::min(count, zeros.size());
            z.next_in = zeros.data();
            z.avail_in = static_cast<uInt>(n);
            count -= n;
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = deflate(&z, count == 0 ? Z_FINISH : Z_NO_FLUSH);
        compressed.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    }
    deflateEnd(&z);
    return compressed;
}

// A whole black PNG, one bit a pixel: a few kilobytes however large the picture.
inline std::string blackPNG(uint32_t w, uint32_t h) {
    std::string header = bigEndian32(w) + bigEndian32(h) + std::string("\x01\x00\x00\x00\x00", 5);  // 1-bit grey
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", deflatedZeros(static_cast<size_t>(h) * (1 + (w + 7) / 8))) + pngChunk("IEND", "");
}

// ---- JPEG ----

struct JpegKind {
    bool progressive = false;  // libjpeg's usual ten scans
    bool full444 = false;      // colour at full resolution, else halved both ways (4:2:0)
    bool cmyk = false;         // four components (Adobe CMYK), each at full resolution
};

// A `width` x `height` JPEG written row by row, never from a whole bitmap: `rowAt(y)` gives row
// y's samples, three a pixel (RGB), four for CMYK (stored inverted, as Adobe writes it).
inline std::string jpegOf(int width, int height, JpegKind kind, int quality,
                          const std::function<const unsigned char*(int y)>& rowAt) {
    struct Failure {
        jpeg_error_mgr mgr;
        jmp_buf jump;
    };
    struct Job {
        jpeg_compress_struct cinfo{};
        Failure err{};
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
    };
    const int components = kind.cmyk ? 4 : 3;
    auto job = std::make_unique<Job>();
    job->cinfo.err = jpeg_std_error(&job->err.mgr);
    job->err.mgr.error_exit = [](j_common_ptr cinfo) { longjmp(reinterpret_cast<Failure*>(cinfo->err)->jump, 1); };
    std::string out;
    if (setjmp(job->err.jump) == 0) {
        jpeg_create_compress(&job->cinfo);
        jpeg_mem_dest(&job->cinfo, &job->buffer, &job->size);
        job->cinfo.image_width = static_cast<JDIMENSION>(width);
        job->cinfo.image_height = static_cast<JDIMENSION>(height);
        job->cinfo.input_components = components;
        job->cinfo.in_color_space = kind.cmyk ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(&job->cinfo);
        jpeg_set_quality(&job->cinfo, quality, TRUE);
        if (kind.cmyk) job->cinfo.write_Adobe_marker = TRUE;
        if (kind.full444)
            for (int i = 0; i < components; ++i)
                job->cinfo.comp_info[i].h_samp_factor = job->cinfo.comp_info[i].v_samp_factor = 1;
        if (kind.progressive) jpeg_simple_progression(&job->cinfo);
        jpeg_start_compress(&job->cinfo, TRUE);
        while (job->cinfo.next_scanline < job->cinfo.image_height) {
            JSAMPROW rows[1] = {const_cast<unsigned char*>(rowAt(static_cast<int>(job->cinfo.next_scanline)))};
            jpeg_write_scanlines(&job->cinfo, rows, 1);
        }
        jpeg_finish_compress(&job->cinfo);
        out.assign(reinterpret_cast<char*>(job->buffer), job->size);
    }
    jpeg_destroy_compress(&job->cinfo);
    std::free(job->buffer);
    EXPECT_FALSE(out.empty()) << "libjpeg wrote no JPEG";
    return out;
}

// The picture as a progressive JPEG (libjpeg's usual ten scans), its colour at full resolution
// (4:4:4) or halved both ways (4:2:0).
inline std::string progressiveJPEG(const platform::ui::CGImage& picture, bool full444, int quality = 90) {
    std::vector<unsigned char> row(static_cast<size_t>(picture.width()) * 3);
    return jpegOf(picture.width(), picture.height(), {true, full444, false}, quality, [&](int y) {
        for (int x = 0; x < picture.width(); ++x) {
            const platform::ui::RGBA8 p = picture.pixelAt(x, y);
            row[static_cast<size_t>(x) * 3] = p.r;
            row[static_cast<size_t>(x) * 3 + 1] = p.g;
            row[static_cast<size_t>(x) * 3 + 2] = p.b;
        }
        return row.data();
    });
}

// Where the segment with `marker` starts in a JPEG (its 0xFF byte), or npos.
inline size_t jpegSegment(const std::string& jpeg, unsigned char marker) {
    size_t i = 2;
    while (i + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[i]) == 0xFF) {
        if (static_cast<unsigned char>(jpeg[i + 1]) == marker) return i;
        i += 2 + (static_cast<unsigned char>(jpeg[i + 2]) << 8 | static_cast<unsigned char>(jpeg[i + 3]));
    }
    return std::string::npos;
}

// The JPEG with the size its start of frame (baseline or progressive) declares changed.
inline std::string declaringSize(std::string jpeg, unsigned w, unsigned h) {
    size_t sof = jpegSegment(jpeg, 0xC0);
    if (sof == std::string::npos) sof = jpegSegment(jpeg, 0xC2);
    EXPECT_NE(sof, std::string::npos);
    if (sof == std::string::npos) return jpeg;
    jpeg[sof + 5] = static_cast<char>(h >> 8), jpeg[sof + 6] = static_cast<char>(h);
    jpeg[sof + 7] = static_cast<char>(w >> 8), jpeg[sof + 8] = static_cast<char>(w);
    return jpeg;
}

// The progressive JPEG with its last scan given `times` more times: each another pass over
// every block, which libjpeg only warns of.
inline std::string withLastScanRepeated(const std::string& jpeg, int times) {
    // Scan data stuffs every 0xFF with a zero, so the last start of scan is the last FF DA.
    const size_t sos = jpeg.rfind("\xFF\xDA"), eoi = jpeg.rfind("\xFF\xD9");
    EXPECT_TRUE(sos != std::string::npos && eoi != std::string::npos && sos < eoi);
    if (sos == std::string::npos || eoi == std::string::npos || eoi < sos) return jpeg;
    const std::string scan = jpeg.substr(sos, eoi - sos);
    std::string out = jpeg.substr(0, eoi);
    for (int i = 0; i < times; ++i) out += scan;
    return out + jpeg.substr(eoi);
}

// ---- HEIF ----

struct HeicOptions {
    int orientation = 1;      // as EXIF numbers it: the turn libheif writes as rotation and mirroring
    int thumbnailSide = 0;    // positive: a thumbnail inside, its longer side at most this
    int exifOrientation = 0;  // positive: an EXIF block saying so too
};

// The picture as a phone's HEIC photo (HEVC), written by libheif.
inline std::string heicOf(const platform::ui::CGImage& picture, const HeicOptions& options = {}) {
    const std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok) {
        ADD_FAILURE() << "libheif has no HEVC encoder";
        return {};
    }
    const std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 90);
    heif_encoder_set_parameter(encoder.get(), "preset", "ultrafast");
    // One thread: x265 starts a pool of them for each encoder otherwise, which costs a small
    // picture's encoding many times over.
    heif_encoder_set_parameter(encoder.get(), "x265:pools", "none");
    heif_encoder_set_parameter(encoder.get(), "x265:frame-threads", "1");
    heif_image* rawImage = nullptr;
    heif_image_create(picture.width(), picture.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage);
    const std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    heif_image_add_plane(image.get(), heif_channel_interleaved, picture.width(), picture.height(), 8);
    int stride = 0;
    uint8_t* pixels = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const platform::ui::RGBA8 p = picture.pixelAt(x, y);
            uint8_t* at = pixels + static_cast<size_t>(stride) * static_cast<size_t>(y) + static_cast<size_t>(x) * 3;
            at[0] = p.r, at[1] = p.g, at[2] = p.b;
        }
    const std::unique_ptr<heif_encoding_options, decltype(&heif_encoding_options_free)> encoding(
        heif_encoding_options_alloc(), heif_encoding_options_free);
    encoding->image_orientation = static_cast<heif_orientation>(options.orientation);
    heif_image_handle* rawItem = nullptr;
    EXPECT_EQ(heif_context_encode_image(context.get(), image.get(), encoder.get(), encoding.get(), &rawItem).code,
              heif_error_Ok);
    const std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> item(rawItem,
                                                                                        heif_image_handle_release);
    if (options.thumbnailSide > 0) {
        heif_image_handle* rawThumbnail = nullptr;
        EXPECT_EQ(heif_context_encode_thumbnail(context.get(), image.get(), item.get(), encoder.get(), encoding.get(),
                                                options.thumbnailSide, &rawThumbnail)
                      .code,
                  heif_error_Ok);
        heif_image_handle_release(rawThumbnail);
    }
    if (options.exifOrientation > 0) {
        // A TIFF header and one entry: orientation (0x0112), a SHORT, one of them.
        const std::string exif = std::string("MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19) +
                                 static_cast<char>(options.exifOrientation) + std::string(6, '\0');
        EXPECT_EQ(
            heif_context_add_exif_metadata(context.get(), item.get(), exif.data(), static_cast<int>(exif.size())).code,
            heif_error_Ok);
    }
    std::string out;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* userData) {
        static_cast<std::string*>(userData)->append(static_cast<const char*>(data), size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    EXPECT_EQ(heif_context_write(context.get(), &writer, &out).code, heif_error_Ok);
    return out;
}

// The HEIF photo with the picture its first grid composes declared `width` x `height` (a turned
// photo's primary image is a grid of one tile, its description in the file's idat box: version,
// flags, rows and columns less one, then the 16-bit width and height).
inline std::string withGridDeclaring(std::string heic, uint16_t width, uint16_t height) {
    const size_t idat = heic.find("idat");
    EXPECT_NE(idat, std::string::npos) << "no grid in the photo";
    if (idat == std::string::npos || idat + 12 > heic.size()) return heic;
    const size_t grid = idat + 4;
    EXPECT_EQ(heic[grid + 1] & 1, 0) << "a grid of 32-bit sides";
    heic[grid + 4] = static_cast<char>(width >> 8), heic[grid + 5] = static_cast<char>(width);
    heic[grid + 6] = static_cast<char>(height >> 8), heic[grid + 7] = static_cast<char>(height);
    return heic;
}

}  // namespace tvapp::test
