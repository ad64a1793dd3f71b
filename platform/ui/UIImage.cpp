#include "platform/ui/UIImage.h"

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Handle.h"
#include "platform/ui/CairoHandles.h"
#include "platform/ui/UIGraphics.h"

namespace platform::ui {

namespace {

// Pictures larger than the budget are refused from their header, before anything is made.
bool withinPixelBudget(unsigned long width, unsigned long height) {
    return width > 0 && height > 0 &&
           static_cast<unsigned long long>(width) * height <= static_cast<unsigned long long>(UIImage::kMaximumPixels);
}

// ---- PNG ----

struct ByteReader {
    std::string_view bytes;
    size_t pos = 0;
};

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
    auto* in = static_cast<ByteReader*>(png_get_io_ptr(png));
    if (in->bytes.size() - in->pos < length) png_error(png, "cut short");
    std::memcpy(data, in->bytes.data() + in->pos, length);
    in->pos += length;
}

[[noreturn]] void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void pngSilent(png_structp, png_const_charp) {}

unsigned premultiplied(unsigned alpha, unsigned c) {
    unsigned t = alpha * c + 0x80;
    return (t + (t >> 8)) >> 8;
}

// Rows of 8-bit RGBA, or RGB with a filler byte, become the bitmap's premultiplied words.
void toBitmapWords(png_structp, png_row_infop row, png_bytep data) {
    const bool alpha = row->color_type == PNG_COLOR_TYPE_RGB_ALPHA;
    for (size_t i = 0; i + 4 <= row->rowbytes; i += 4) {
        unsigned char* p = data + i;
        unsigned a = alpha ? p[3] : 0xFF;
        uint32_t word = a == 0 ? 0
                               : (a << 24) | (premultiplied(a, p[0]) << 16) | (premultiplied(a, p[1]) << 8) |
                                     premultiplied(a, p[2]);
        std::memcpy(p, &word, 4);
    }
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
    PngReader reader;
    ByteReader input;
    CGImageRef image;
};

bool decodePNGInto(PngDecodeJob* job) {
    PngReader& r = job->reader;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngSilent);
    if (!r.png || !(r.info = png_create_info_struct(r.png))) return false;
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &job->input, pngRead);
    png_read_info(r.png, r.info);
    if (!withinPixelBudget(png_get_image_width(r.png, r.info), png_get_image_height(r.png, r.info))) return false;
    setBitmapOutput(r.png, r.info);
    const int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    const int colorType = png_get_color_type(r.png, r.info);
    if (png_get_bit_depth(r.png, r.info) != 8 ||
        (colorType != PNG_COLOR_TYPE_RGB && colorType != PNG_COLOR_TYPE_RGB_ALPHA))
        return false;
    // The one buffer of the decode: rows go straight into the bitmap.
    job->image = CGImage::create(static_cast<int>(png_get_image_width(r.png, r.info)),
                                 static_cast<int>(png_get_image_height(r.png, r.info)));
    if (!job->image) return false;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < job->image->height(); ++y)
            png_read_row(r.png, job->image->mutableData() + job->image->bytesPerRow() * static_cast<size_t>(y),
                         nullptr);
    png_read_end(r.png, nullptr);
    return true;
}

CGImageRef decodePNG(std::string_view bytes) {
    auto job = std::make_unique<PngDecodeJob>();
    job->input.bytes = bytes;
    if (!decodePNGInto(job.get())) return nullptr;
    return job->image;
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

struct Decoded {
    CGImageRef image;
    UIImageOrientation orientation = UIImageOrientationUp;
};

using JpegDecompressHandle = platform::UniqueHandle<jpeg_decompress_struct, jpeg_destroy_decompress>;
using JpegCompressHandle = platform::UniqueHandle<jpeg_compress_struct, jpeg_destroy_compress>;
using JpegOutputHandle = platform::UniqueHandle<unsigned char, ::free>;

// libjpeg reports errors by longjmp: everything the jump may cross lives behind one pointer
// taken before setjmp, so no local is changed between setjmp and the jump. The job is made
// zeroed, so destroying a struct libjpeg has not set up yet is harmless.
struct DecodeJob {
    jpeg_decompress_struct cinfo;
    JpegError err;
    std::vector<unsigned char> row;
    Decoded out;
    JpegDecompressHandle owner;  // destroys cinfo when the job goes
};

bool decodeJPEGInto(DecodeJob* job, std::string_view bytes) {
    jpeg_decompress_struct& cinfo = job->cinfo;
    cinfo.err = jpeg_std_error(&job->err.mgr);
    job->err.mgr.error_exit = jpegErrorExit;
    job->err.mgr.output_message = jpegSilent;
    job->err.mgr.emit_message = jpegMessage;
    if (setjmp(job->err.jump)) return false;
    job->owner.reset(&cinfo);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    if (!withinPixelBudget(cinfo.image_width, cinfo.image_height)) return false;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            int v = exifOrientation(m->data, m->data_length);
            if (v) job->out.orientation = orientationFromExif(v);
        }
    }
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
    const int comps = cinfo.output_components;
    if (comps != 3 && comps != 4) return false;
    job->row.resize(static_cast<size_t>(w) * static_cast<size_t>(comps));
    while (cinfo.output_scanline < cinfo.output_height) {
        int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW rows[1] = {job->row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        // The bitmap is made once a row has decoded: a header with no data makes none.
        if (!job->out.image && !(job->out.image = CGImage::create(w, h))) return false;
        uint8_t* dst = job->out.image->mutableData() + job->out.image->bytesPerRow() * static_cast<size_t>(y);
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = job->row.data() + static_cast<size_t>(x) * static_cast<size_t>(comps);
            uint32_t r, g, b;
            if (comps == 4) {  // Adobe CMYK is stored inverted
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
    jpeg_finish_decompress(&cinfo);
    return true;
}

Decoded decodeJPEG(std::string_view bytes) {
    auto job = std::make_unique<DecodeJob>();
    if (!decodeJPEGInto(job.get(), bytes)) return {};
    return job->out;
}

struct EncodeJob {
    jpeg_compress_struct cinfo;
    JpegError err;
    unsigned char* buffer = nullptr;  // libjpeg's output, ours to free (see UIImageJPEGRepresentation)
    unsigned long size = 0;
    std::vector<unsigned char> row;
    std::string out;
    JpegCompressHandle owner;  // destroys cinfo when the job goes
};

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
        int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < cg.width(); ++x) {
            RGBA8 p = cg.pixelAt(x, y);
            auto over = [&](uint8_t c) { return static_cast<unsigned char>((c * p.a + 255 * (255 - p.a)) / 255); };
            job->row[static_cast<size_t>(x) * 3] = over(p.r);
            job->row[static_cast<size_t>(x) * 3 + 1] = over(p.g);
            job->row[static_cast<size_t>(x) * 3 + 2] = over(p.b);
        }
        JSAMPROW rows[1] = {job->row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    job->out.assign(reinterpret_cast<char*>(job->buffer), job->size);
    return true;
}

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

std::string& resourceDirSetting() {
    static std::string dir;
    return dir;
}

std::map<std::string, UIImageRef, std::less<>>& namedCache() {
    static std::map<std::string, UIImageRef, std::less<>> cache;
    return cache;
}

// The unit-square -> display-square map of each orientation (see drawOriented).
CGAffineTransform orientationTransform(UIImageOrientation o) {
    switch (o) {
        case UIImageOrientationUp: return {1, 0, 0, -1, 0, 1};
        case UIImageOrientationDown: return {-1, 0, 0, 1, 1, 0};
        case UIImageOrientationLeft: return {0, -1, -1, 0, 1, 1};
        case UIImageOrientationRight: return {0, 1, 1, 0, 0, 0};
        case UIImageOrientationUpMirrored: return {-1, 0, 0, -1, 1, 1};
        case UIImageOrientationDownMirrored: return {1, 0, 0, 1, 0, 0};
        // Left-mirrored is the transpose (first row down the left side), right-mirrored the
        // transverse (first row up the right side).
        case UIImageOrientationLeftMirrored: return {0, 1, -1, 0, 1, 0};
        case UIImageOrientationRightMirrored: return {0, -1, 1, 0, 0, 1};
    }
    return {1, 0, 0, -1, 0, 1};
}

}  // namespace

UIImage::UIImage(CGImageRef image, double scale, UIImageOrientation orientation)
    : cg_(std::move(image)), scale_(scale > 0 ? scale : 1), orientation_(orientation) {}

UIImageRef UIImage::imageWithCGImage(const CGImageRef& image, double scale, UIImageOrientation orientation) {
    if (!image) return nullptr;
    return std::make_shared<UIImage>(image, scale, orientation);
}

UIImageRef UIImage::imageWithData(std::string_view bytes, double scale) {
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
        return imageWithCGImage(decodePNG(bytes), scale);
    }
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF) {
        Decoded d = decodeJPEG(bytes);
        return imageWithCGImage(d.image, scale, d.orientation);
    }
    return nullptr;
}

UIImageRef UIImage::imageWithContentsOfFile(const std::string& path) {
    std::string bytes;
    if (path.empty() || !readFile(path, bytes)) return nullptr;
    std::string file = std::filesystem::path(path).filename().string();
    double scale = file.find("@2x.") != std::string::npos ? 2 : 1;
    auto img = imageWithData(bytes, scale);
    if (img) img->name_ = file;
    return img;
}

void UIImage::setResourceDirectory(std::string path) {
    resourceDirSetting() = std::move(path);
    clearNamedCache();
}

void UIImage::clearNamedCache() { namedCache().clear(); }

UIImageRef UIImage::imageNamed(std::string_view name) {
    if (name.empty()) return nullptr;
    auto& cache = namedCache();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    // Names stay inside the resource folder.
    std::filesystem::path rel{std::string(name)};
    if (rel.is_absolute()) return nullptr;
    for (const auto& part : rel)
        if (part == "..") return nullptr;
    std::string dir = resourceDirSetting().empty() ? Bundle::resourcesDirectory() : resourceDirSetting();
    if (dir.empty()) return nullptr;

    std::vector<std::string> candidates;
    std::string n(name);
    std::string ext = rel.extension().string();
    if (!ext.empty()) {
        candidates.push_back(n);
        candidates.push_back(n.substr(0, n.size() - ext.size()) + "@2x" + ext);
    } else {
        candidates = {n + ".png", n + "@2x.png", n + ".jpg", n + ".jpeg", n};
    }
    for (const auto& c : candidates) {
        std::string path = dir;
        path += '/';
        path += c;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        auto img = imageWithContentsOfFile(path);
        if (!img) continue;
        img->name_ = n;
        cache.emplace(n, img);
        return img;
    }
    return nullptr;
}

CGSize UIImage::size() const {
    double w = cg_->width() / scale_, h = cg_->height() / scale_;
    bool swap = orientation_ == UIImageOrientationLeft || orientation_ == UIImageOrientationRight ||
                orientation_ == UIImageOrientationLeftMirrored || orientation_ == UIImageOrientationRightMirrored;
    return swap ? CGSize{h, w} : CGSize{w, h};
}

UIImageRef UIImage::stretchableImageWithLeftCapWidth(int leftCapWidth, int topCapHeight) const {
    auto img = std::make_shared<UIImage>(*this);
    CGSize s = size();
    img->leftCap_ = leftCapWidth;
    img->topCap_ = topCapHeight;
    img->caps_ = {};
    if (leftCapWidth > 0) {
        img->caps_.left = leftCapWidth;
        img->caps_.right = std::max(0.0, s.width - leftCapWidth - 1);
    }
    if (topCapHeight > 0) {
        img->caps_.top = topCapHeight;
        img->caps_.bottom = std::max(0.0, s.height - topCapHeight - 1);
    }
    img->resizable_ = leftCapWidth > 0 || topCapHeight > 0;
    return img;
}

UIImageRef UIImage::resizableImageWithCapInsets(const UIEdgeInsets& insets) const {
    auto img = std::make_shared<UIImage>(*this);
    img->caps_ = insets;
    img->leftCap_ = static_cast<int>(insets.left);
    img->topCap_ = static_cast<int>(insets.top);
    img->resizable_ = true;
    return img;
}

void UIImage::drawOriented(CGContext& ctx, const CGRect& rect) const {
    // drawImage() puts the bitmap's (u, v) at (u, 1 - v) of the unit square; the orientation
    // map takes that to the upright picture, then the rectangle scales it.
    ctx.saveGState();
    ctx.translateCTM(rect.origin.x, rect.origin.y);
    ctx.scaleCTM(rect.size.width, rect.size.height);
    ctx.concatCTM(orientationTransform(orientation_));
    ctx.drawImage(CGRectMake(0, 0, 1, 1), cg_);
    ctx.restoreGState();
}

void UIImage::drawInContext(CGContext& ctx, const CGRect& rectIn) const {
    CGRect rect = CGRectStandardize(rectIn);
    if (CGRectIsEmpty(rect)) return;
    if (!resizable_) {
        drawOriented(ctx, rect);
        return;
    }
    CGSize s = size();
    double L = caps_.left, R = caps_.right, T = caps_.top, B = caps_.bottom;
    // Caps larger than the target shrink in proportion.
    if (L + R > rect.size.width && L + R > 0) {
        double f = rect.size.width / (L + R);
        L *= f, R *= f;
    }
    if (T + B > rect.size.height && T + B > 0) {
        double f = rect.size.height / (T + B);
        T *= f, B *= f;
    }
    double sx[4] = {0, caps_.left, s.width - caps_.right, s.width};
    double dx[4] = {rect.origin.x, rect.origin.x + L, rect.origin.x + rect.size.width - R,
                    rect.origin.x + rect.size.width};
    double sy[4] = {0, caps_.top, s.height - caps_.bottom, s.height};
    double dy[4] = {rect.origin.y, rect.origin.y + T, rect.origin.y + rect.size.height - B,
                    rect.origin.y + rect.size.height};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sw = sx[i + 1] - sx[i], sh = sy[j + 1] - sy[j];
            double dw = dx[i + 1] - dx[i], dh = dy[j + 1] - dy[j];
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
            CGRect dest = CGRectMake(dx[i], dy[j], dw, dh);
            if (orientation_ == UIImageOrientationUp) {
                // Each piece drawn on its own, so the stretched middle takes no colour from
                // the caps beside it.
                auto piece = cg_->croppedTo(CGRectMake(sx[i] * scale_, sy[j] * scale_, sw * scale_, sh * scale_));
                if (piece) UIImage(piece, scale_, UIImageOrientationUp).drawOriented(ctx, dest);
                continue;
            }
            double fx = dw / sw, fy = dh / sh;
            ctx.saveGState();
            ctx.clipToRect(dest);
            drawOriented(ctx, CGRectMake(dx[i] - sx[i] * fx, dy[j] - sy[j] * fy, s.width * fx, s.height * fy));
            ctx.restoreGState();
        }
    }
}

void UIImage::drawInRect(const CGRect& rect) const {
    if (auto* ctx = UIGraphicsGetCurrentContext()) drawInContext(*ctx, rect);
}

void UIImage::drawInRect(const CGRect& rect, CGBlendMode mode, double alpha) const {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    ctx->saveGState();
    ctx->setBlendMode(mode);
    ctx->setAlpha(alpha);
    drawInContext(*ctx, rect);
    ctx->restoreGState();
}

void UIImage::drawAtPoint(CGPoint point) const {
    CGSize s = size();
    drawInRect(CGRectMake(point.x, point.y, s.width, s.height));
}

void UIImage::drawAtPoint(CGPoint point, CGBlendMode mode, double alpha) const {
    CGSize s = size();
    drawInRect(CGRectMake(point.x, point.y, s.width, s.height), mode, alpha);
}

std::string UIImage::description() const {
    CGSize s = size();
    return "<UIImage " + (name_.empty() ? std::string() : name_ + " ") + "{" + formatCGFloat(s.width) + ", " +
           formatCGFloat(s.height) + "}>";
}

namespace {
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

std::string UIImagePNGRepresentation(const UIImageRef& image) {
    if (!image) return {};
    const auto& cg = *image->CGImage();
    CairoSurfaceHandle s(cairo_image_surface_create_for_data(const_cast<uint8_t*>(cg.data()), CAIRO_FORMAT_ARGB32,
                                                             cg.width(), cg.height(),
                                                             static_cast<int>(cg.bytesPerRow())));
    std::string out;
    if (cairo_surface_write_to_png_stream(s.get(), appendBytes, &out) != CAIRO_STATUS_SUCCESS) out.clear();
    return out;
}

std::string UIImageJPEGRepresentation(const UIImageRef& image, double quality) {
    if (!image) return {};
    auto job = std::make_unique<EncodeJob>();
    bool ok = encodeJPEGInto(job.get(), *image->CGImage(), quality);
    // libjpeg leaves its output buffer to the caller, also after an error.
    JpegOutputHandle buffer(job->buffer);
    return ok ? job->out : std::string();
}

}  // namespace platform::ui
