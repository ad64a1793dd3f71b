// Pictures a phone's folder may hold, hostile ones among them, decoded as the media picker does:
// for a grid tile (reduced, both sides at least 150 pixels: UIImage::reducedImageWithContentsOfFile)
// and chosen (whole and upright, up to the library's budget: uprightImageWithContentsOfFile).
// Beside each, the same picture read by the library a Linux developer would call directly, with
// no bounds of ours: libjpeg's scaled decoding into a bitmap, libpng's whole picture, libheif's
// primary image as RGBA.
//
// Each measurement runs in a child process of its own (this program again, --child=...): the
// peak resident set beyond what the child held before, the time, and what came out. The
// pictures are made by the parent in a temporary folder first:
//   - a progressive 11000 x 11000 JPEG, 4:4:4 (a few MB): its 726 MB of coefficients make a large
//     decode within the budget of 800 MiB (kLargeWorkingBytes), so it is decoded, tile and chosen;
//   - a progressive 65,500 x 2,049 JPEG, 4:4:4 (a few MB);
//   - a progressive 8000 x 6000 JPEG (a 48 MP photo) whose last scan is repeated 1,000 times;
//   - a 447,392 x 300 PNG of 16 KB;
//   - HEIC photos: a phone's 4032 x 3024 with the 320 x 240 thumbnail inside, and an 8000 x 6000
//     one without (an edited or converted photo).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchChild.h"
#include "bench/support/BenchMachine.h"
#include "platform/foundation/Handle.h"
#include "platform/ui/UIImage.h"

namespace {

namespace fs = std::filesystem;
using bench_support::monotonicMs;
using platform::ui::UIImage;

constexpr int kTileSide = 150;  // a grid cell's 75 points at two pixels a point
constexpr int kRepeatedScans = 1000;

// ---------------------------------------------------------------------------------------------
// The pictures (made by the parent)

// A smooth picture's row y: colours that change slowly, as a sky or a wall does.
void smoothRow(int width, int height, int y, int channels, std::vector<unsigned char>& row) {
    row.resize(static_cast<size_t>(width) * static_cast<size_t>(channels));
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c)
            row[static_cast<size_t>(x) * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<unsigned char>((x * 97 / std::max(width, 1) + y * 89 / std::max(height, 1) + 60 * c) &
                                           0xFF);
}

struct JpegWriteError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void jpegWriteFailed(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegWriteError*>(cinfo->err)->jump, 1); }

// A smooth progressive JPEG (libjpeg's usual scans), 4:4:4 or 4:2:0.
bool writeProgressiveJPEG(const std::string& path, int width, int height, bool full444) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct cinfo{};
    JpegWriteError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegWriteFailed;
    std::vector<unsigned char> row;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::fclose(file);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    if (full444)
        for (int i = 0; i < 3; ++i) cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        smoothRow(width, height, static_cast<int>(cinfo.next_scanline), 3, row);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

// The JPEG with its last scan repeated: each repeat is another pass over every block.
bool repeatLastScan(const std::string& path, int times) {
    std::ifstream in(path, std::ios::binary);
    std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Scan data stuffs every 0xFF with a zero, so the last start-of-scan marker is the last FF DA.
    const size_t sos = jpeg.rfind("\xFF\xDA");
    const size_t eoi = jpeg.rfind("\xFF\xD9");
    if (sos == std::string::npos || eoi == std::string::npos || eoi < sos) return false;
    const std::string scan = jpeg.substr(sos, eoi - sos);
    std::string out = jpeg.substr(0, eoi);
    for (int i = 0; i < times; ++i) out += scan;
    out += "\xFF\xD9";
    std::ofstream(path, std::ios::binary) << out;
    return true;
}

// A black PNG of one bit a pixel: a few kilobytes whatever its size.
bool writeBlackPNG(const std::string& path, uint32_t width, uint32_t height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row((width + 7) / 8, 0);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

using HeifContextHandle = platform::UniqueHandle<heif_context, heif_context_free>;
using HeifEncoderHandle = platform::UniqueHandle<heif_encoder, heif_encoder_release>;
using HeifImageHandle = platform::UniqueHandle<heif_image, heif_image_release>;
using HeifEncodingOptionsHandle = platform::UniqueHandle<heif_encoding_options, heif_encoding_options_free>;
using HeifItemHandle = platform::UniqueHandle<heif_image_handle, heif_image_handle_release>;

// A smooth HEIC photo, with a thumbnail of at most `thumbnail` pixels a side inside (0: none).
bool writeHEIC(const std::string& path, int width, int height, int thumbnail) {
    HeifContextHandle context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code) return false;
    HeifEncoderHandle encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), 60);
    heif_encoder_set_parameter(encoder.get(), "preset", "ultrafast");
    heif_encoder_set_parameter(encoder.get(), "chroma", "420");
    heif_encoder_set_parameter(encoder.get(), "x265:frame-threads", "1");
    heif_image* rawImage = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage).code)
        return false;
    HeifImageHandle image(rawImage);
    heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8);
    int stride = 0;
    uint8_t* pixels = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    std::vector<unsigned char> row;
    for (int y = 0; y < height; ++y) {
        smoothRow(width, height, y, 3, row);
        std::memcpy(pixels + static_cast<size_t>(stride) * static_cast<size_t>(y), row.data(), row.size());
    }
    HeifEncodingOptionsHandle options(heif_encoding_options_alloc());
    heif_image_handle* rawItem = nullptr;
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), &rawItem).code)
        return false;
    HeifItemHandle item(rawItem);
    if (thumbnail > 0) {
        heif_image_handle* rawThumbnail = nullptr;
        if (heif_context_encode_thumbnail(context.get(), image.get(), item.get(), encoder.get(), options.get(),
                                          thumbnail, &rawThumbnail)
                .code)
            return false;
        HeifItemHandle thumbnailItem(rawThumbnail);
    }
    return heif_context_write_to_file(context.get(), path.c_str()).code == 0;
}

struct Picture {
    const char* name;   // its file's name, and the row's
    const char* about;  // for the summary
};

const Picture kPictures[] = {
    {"large-decode-444-11000x11000.jpg",
     "progressive JPEG, 11000 x 11000, 4:4:4: a large decode, 726 MB of coefficients within its 800 MiB"},
    {"progressive-444-65500x2049.jpg", "progressive JPEG, 65,500 x 2,049, 4:4:4"},
    {"repeated-scan-8000x6000.jpg", "progressive JPEG, 8000 x 6000, its last scan 1,000 times"},
    {"long-447392x300.png", "PNG, 447,392 x 300"},
    {"phone-4032x3024.heic", "HEIC, 4032 x 3024, thumbnail inside"},
    {"edited-8000x6000.heic", "HEIC, 8000 x 6000, no thumbnail"},
};

bool makePictures(const std::string& folder) {
    return writeProgressiveJPEG(folder + "/large-decode-444-11000x11000.jpg", 11000, 11000, true) &&
           writeProgressiveJPEG(folder + "/progressive-444-65500x2049.jpg", 65500, 2049, true) &&
           writeProgressiveJPEG(folder + "/repeated-scan-8000x6000.jpg", 8000, 6000, false) &&
           repeatLastScan(folder + "/repeated-scan-8000x6000.jpg", kRepeatedScans) &&
           writeBlackPNG(folder + "/long-447392x300.png", 447392, 300) &&
           writeHEIC(folder + "/phone-4032x3024.heic", 4032, 3024, 320) &&
           writeHEIC(folder + "/edited-8000x6000.heic", 8000, 6000, 0);
}

// ---------------------------------------------------------------------------------------------
// The peers: each library called directly, as a developer would, into a bitmap of 4 bytes a pixel

struct Made {
    int width = 0, height = 0;
};

// libjpeg's scaled decoding at the denominator the picker's rule picks (1/8, 1/4, 1/2 while
// both sides stay at least `minimumSide`), or whole.
Made peerJPEG(const std::string& path, int minimumSide) {
    Made made;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return made;
    jpeg_decompress_struct cinfo{};
    JpegWriteError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegWriteFailed;
    std::vector<unsigned char> row, bitmap;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    for (unsigned d : {8u, 4u, 2u})
        if (minimumSide > 0 && (cinfo.image_width + d - 1) / d >= static_cast<unsigned>(minimumSide) &&
            (cinfo.image_height + d - 1) / d >= static_cast<unsigned>(minimumSide)) {
            cinfo.scale_denom = d;
            break;
        }
    jpeg_start_decompress(&cinfo);
    row.resize(static_cast<size_t>(cinfo.output_width) * 3);
    bitmap.resize(static_cast<size_t>(cinfo.output_width) * cinfo.output_height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        unsigned char* out = bitmap.data() + static_cast<size_t>(cinfo.output_scanline) * cinfo.output_width * 4;
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (size_t x = 0; x < cinfo.output_width; ++x) std::memcpy(out + x * 4, row.data() + x * 3, 3);
    }
    made = {static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height)};
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return made;
}

// libpng has no reduced decoding: the whole picture, as RGBA.
Made peerPNG(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> bitmap;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return {};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    bitmap.resize(static_cast<size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) rows.push_back(bitmap.data() + static_cast<size_t>(y) * width * 4);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return {static_cast<int>(width), static_cast<int>(height)};
}

// libheif's primary image, turned as the file says, as RGBA.
Made peerHEIF(const std::string& path) {
    HeifContextHandle context(heif_context_alloc());
    if (heif_context_read_from_file(context.get(), path.c_str(), nullptr).code) return {};
    heif_image_handle* rawItem = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawItem).code) return {};
    HeifItemHandle item(rawItem);
    heif_image* rawImage = nullptr;
    if (heif_decode_image(item.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code)
        return {};
    HeifImageHandle image(rawImage);
    return {heif_image_get_primary_width(image.get()), heif_image_get_primary_height(image.get())};
}

Made peerDecode(const std::string& path, bool tile) {
    const std::string extension = fs::path(path).extension().string();
    if (extension == ".jpg") return peerJPEG(path, tile ? kTileSide : 0);
    if (extension == ".png") return peerPNG(path);
    return peerHEIF(path);
}

// ---------------------------------------------------------------------------------------------
// The child: one decode, measured from inside

double statusMb(const char* field) { return bench_support::statusKb(field) * 1024 / 1e6; }

int runChild(const std::string& mode, const std::string& path) {
    const double base = statusMb("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const double start = monotonicMs();
    Made made;
    if (mode == "tile" || mode == "choice") {
        const auto picture = mode == "tile"
                                 ? UIImage::reducedImageWithContentsOfFile(path, kTileSide)
                                 : UIImage::uprightImageWithContentsOfFile(path, UIImage::kMaximumLibraryPixels);
        if (picture) made = {picture->CGImage()->width(), picture->CGImage()->height()};
    } else {
        made = peerDecode(path, mode == "peer-tile");
    }
    const double ms = monotonicMs() - start;
    std::printf("peak %.1f\nms %.1f\nwidth %d\nheight %d\n", statusMb("VmHWM:") - base, ms, made.width, made.height);
    std::fflush(stdout);
    std::_Exit(0);
}

// ---------------------------------------------------------------------------------------------
// The parent: the children, the figures

struct Figures {
    bool ok = false;
    std::map<std::string, double> values;  // "peak", "ms", "width", "height"
};

std::string folder;
std::map<std::string, Figures> runs;  // "<picture> <mode>"

Figures runChildProcess(const std::string& mode, const std::string& path) {
    Figures figures;
    std::string dataDir = (fs::temp_directory_path() / "tvapp-bench-pictures-data-XXXXXX").string();
    if (!::mkdtemp(dataDir.data())) return figures;
    const auto child = bench_support::runThisProgram({"--child=" + mode, "--file=" + path}, dataDir);
    std::error_code ec;
    fs::remove_all(dataDir, ec);
    fs::remove(dataDir + ".log", ec);
    figures.ok = child.ok;
    std::istringstream lines(child.output);
    std::string key;
    for (double value = 0; lines >> key >> value;) figures.values[key] = value;
    return figures;
}

void BM_Decode(benchmark::State& state, const Picture& picture, const std::string& mode) {
    for (auto _ : state) {
        Figures figures = runChildProcess(mode, folder + "/" + picture.name);
        if (!figures.ok) state.SkipWithError("the child failed");
        state.counters["peak_MB"] = figures.values["peak"];
        runs[std::string(picture.name) + " " + mode] = figures;
    }
}

void printRow(const Picture& picture, const char* use, const std::string& ours, const std::string& peer) {
    const Figures& a = runs[std::string(picture.name) + " " + ours];
    const Figures& b = runs[std::string(picture.name) + " " + peer];
    if (!a.ok || !b.ok) {
        std::printf("%s, %s: -  (not measured)\n", picture.about, use);
        return;
    }
    auto made = [](const Figures& f) {
        const auto width = static_cast<int>(f.values.at("width")), height = static_cast<int>(f.values.at("height"));
        return width > 0 ? std::to_string(width) + " x " + std::to_string(height) : std::string("none");
    };
    const double aPeak = a.values.at("peak"), bPeak = b.values.at("peak");
    const double aMs = a.values.at("ms"), bMs = b.values.at("ms");
    std::printf(
        "%s, %s: ours %.1f MB in %.0f ms (%s), the library directly %.1f MB in %.0f ms (%s): "
        "%.2fx its memory, %.2fx its time\n",
        picture.about, use, aPeak, aMs, made(a).c_str(), bPeak, bMs, made(b).c_str(), bPeak > 0 ? aPeak / bPeak : 0,
        bMs > 0 ? aMs / bMs : 0);
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode, file;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--child=", 8) == 0) mode = argv[i] + 8;
        if (std::strncmp(argv[i], "--file=", 7) == 0) file = argv[i] + 7;
    }
    if (!mode.empty()) return runChild(mode, file);

    benchmark::Initialize(&argc, argv);
    const auto loadAtStart = bench_support::machineLoad();
    bench_support::printMachineLoad("at start", loadAtStart);
    folder = (fs::temp_directory_path() / "tvapp-bench-pictures-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 1;
    const double madeFrom = monotonicMs();
    if (!makePictures(folder)) {
        std::fprintf(stderr, "bench_pictures: the pictures could not be made in %s\n", folder.c_str());
        return 1;
    }
    std::printf("pictures made in %.1f s\n", (monotonicMs() - madeFrom) / 1000);
    for (const Picture& picture : kPictures)
        for (const char* use : {"tile", "peer-tile", "choice", "peer-choice"})
            benchmark::RegisterBenchmark((std::string("pictures/") + picture.name + "/" + use).c_str(), BM_Decode,
                                         picture, std::string(use))
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Picture& picture : kPictures) {
        printRow(picture, "grid tile", "tile", "peer-tile");
        printRow(picture, "chosen", "choice", "peer-choice");
    }
    std::printf(
        "(an optimised build; each figure from a child process of this program: the peak resident set "
        "beyond the child's own before the decode; MB are 10^6 bytes; \"none\": no picture)\n");
    std::error_code ec;
    fs::remove_all(folder, ec);
    bench_support::printMachineLoadAtStartAndEnd(loadAtStart);
    return 0;
}
