#pragma once
// Movies for the media picker's tests: the fixture clip (12 s, one picture), and the same made
// any length (to the 600th of a second). Photos as cameras and programs write them, of any size
// (libjpeg, row by row, never a whole bitmap), kept between runs beside the test binaries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "tests/platform/ui/PictureFixtures.h"
#include "tests/support/TestEnvironment.h"

namespace platform::ui::test {

inline std::string clipBytes() {
    std::string bytes;
    EXPECT_TRUE(FileUtil::readFile(tvapp::test::fixtureDir() + "/clip.mp4", bytes));
    return bytes;
}

// The fixture clip made `seconds` long: its one picture shown that long, as the movie and track
// headers and the sample table all say (timescale 600).
inline std::string clipLasting(double seconds) {
    std::string bytes = clipBytes();
    const auto ticks = static_cast<uint32_t>(std::lround(seconds * 600));
    // Where each box's duration lies after its type: mvhd and mdhd after creation, modification
    // and timescale; tkhd after creation, modification, track and a reserved word; the one
    // sample's delta of stts after its count of entries and of samples.
    for (const auto& [type, offset] : {std::pair{"mvhd", 20}, {"tkhd", 24}, {"mdhd", 20}, {"stts", 16}}) {
        const size_t at = bytes.find(type);
        EXPECT_NE(at, std::string::npos) << type;
        if (at == std::string::npos) continue;
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t>(offset + i)] = static_cast<char>(ticks >> (24 - 8 * i));
    }
    return bytes;
}

// ---- Photos ----

using tvapp::test::JpegKind;

// A `width` x `height` JPEG in four flat colours: red, green above; blue, white below. Flat blocks
// cost a few bits each, so even 48 M pixels make a small file.
inline std::string quadrantJPEG(int width, int height, JpegKind kind) {
    const int components = kind.cmyk ? 4 : 3;
    // The two rows of the picture: a half of each colour.
    const unsigned char colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<unsigned char> halves[2];
    for (int half = 0; half < 2; ++half) {
        auto& row = halves[half];
        row.resize(static_cast<size_t>(width) * static_cast<size_t>(components));
        for (int x = 0; x < width; ++x) {
            const unsigned char* rgb = colours[half * 2 + (x < width / 2 ? 0 : 1)];
            for (int c = 0; c < components; ++c)
                // Adobe CMYK is stored inverted: the colour itself, with no black (255).
                row[static_cast<size_t>(x) * static_cast<size_t>(components) + static_cast<size_t>(c)] =
                    c < 3 ? rgb[c] : 255;
        }
    }
    return tvapp::test::jpegOf(width, height, kind, 90, [&](int y) { return halves[y < height / 2 ? 0 : 1].data(); });
}

// The file `name` of photos kept between runs beside the test binaries (<build>/picker-photos),
// made by `make` when missing: a 48 M pixel photo is made once, not on every run. The file lands
// whole (parallel runs may make the same one). Empty when it could not be made.
inline std::string keptPhoto(const std::string& name, const std::function<std::string()>& make) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "picker-photos";
    if (ec) return {};
    const fs::path kept = folder / name;
    if (fs::is_regular_file(kept, ec) && fs::file_size(kept, ec) > 0) return kept.string();
    fs::create_directories(folder, ec);
    const std::string bytes = make();
    if (bytes.empty() || !FileUtil::writeFileAtomically(kept.string(), bytes)) return {};
    return kept.string();
}

}  // namespace platform::ui::test
