/*
 * Reads and writes the narrow PNG form that the fixture artwork uses, and composes item pictures
 * from it. The constructor loads numbered scenes until the first one that is missing or does not
 * read, plus the glyph strip. item copies the scene picked by a hash of the name, draws a two-tone
 * frame and the scaled-up name, then encodes the result. readRgbPng accepts only 8-bit RGB with no
 * interlace and unfiltered rows, and writeRgbPng writes exactly that form. Every drawing step goes
 * through blend, which skips pixels outside the picture.
 */
#include "tools/fixture-backend/FixturePictures.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tools::fixture {

namespace {

// The glyph strip's characters, in the order make_fixture_pictures.py draws them.
constexpr std::string_view kLabelCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.";
// In the strip, glyphs sit side by side with a one-column gap, so glyph k starts at column k × 6.
constexpr int kGlyphWidth = 5, kGlyphHeight = 7;
// This gives six rings in all: three dark, then three light.
constexpr int kFrameWidth = 3;  // a dark line, then a light one, inside each edge

// Reads four bytes, most significant first; callers keep at + 4 within bytes.
uint32_t pictureBigEndian(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

void picturePutBigEndian(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// A PNG chunk: the data's length, then the type and data, then a CRC-32 over the type and data
// only.
void pictureChunk(std::string& out, const char* type, const std::string& data) {
    picturePutBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    picturePutBigEndian(out, static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                           static_cast<uInt>(typed.size()))));
}

// A file that is missing or cannot be opened gives an empty string.
std::string pictureFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// FNV-1a: the same scene for a name on every run.
uint32_t pictureNameHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// Integer blending: an alpha of 255 replaces the pixel and 0 keeps it. For example, pixel 0 with
// colour 255 at alpha 220 gives (0·35 + 255·220) / 255 = 220.
void blend(RgbPicture& p, int x, int y, const uint8_t (&colour)[3], int alphaOf255) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    uint8_t* px = &p.rgb[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 3];
    for (int c = 0; c < 3; ++c)
        px[c] = static_cast<uint8_t>((px[c] * (255 - alphaOf255) + colour[c] * alphaOf255) / 255);
}

// Half-open box, x0 ≤ x < x1 and y0 ≤ y < y1; it is empty when x1 ≤ x0 or y1 ≤ y0.
void fillBox(RgbPicture& p, int x0, int y0, int x1, int y1, const uint8_t (&colour)[3], int alphaOf255 = 255) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) blend(p, x, y, colour, alphaOf255);
}

void drawFrame(RgbPicture& p) {
    constexpr uint8_t dark[3] = {40, 40, 40}, light[3] = {250, 250, 250};
    const int w = p.width, h = p.height;
    // Ring k is one pixel wide at inset k, drawn as its top row, bottom row, left column and right
    // column. Rings 0 to 2 are dark, and rings 3 to 5 are light.
    for (int k = 0; k < 2 * kFrameWidth; ++k) {
        const auto& colour = k < kFrameWidth ? dark : light;
        fillBox(p, k, k, w - k, k + 1, colour);
        fillBox(p, k, h - k - 1, w - k, h - k, colour);
        fillBox(p, k, k, k + 1, h - k, colour);
        fillBox(p, w - k - 1, k, w - k, h - k, colour);
    }
}

}  // namespace

RgbPicture readRgbPng(const std::string& bytes) {
    RgbPicture picture;
    // Anything without the 8-byte PNG signature is rejected.
    if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {};
    std::string packed;
    // Each chunk needs 12 bytes around its data (length, type, CRC). Trailing bytes shorter than
    // that end the loop, and CRCs are not checked.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = pictureBigEndian(bytes, at);
        // A chunk that runs past the end rejects the whole picture.
        if (at + 12 + length > bytes.size()) return {};
        const std::string type = bytes.substr(at + 4, 4);
        // The IHDR data starts at at + 8: width, height, then bit depth (+16), colour type (+17,
        // where 2 is truecolour) and interlace method (+20).
        if (type == "IHDR" && length >= 13) {
            picture.width = static_cast<int>(pictureBigEndian(bytes, at + 8));
            picture.height = static_cast<int>(pictureBigEndian(bytes, at + 12));
            // 8-bit RGB, not interlaced.
            if (bytes[at + 16] != 8 || bytes[at + 17] != 2 || bytes[at + 20] != 0) return {};
        }
        // The zlib stream may be split over several IDAT chunks, so they are joined in order.
        if (type == "IDAT") packed += bytes.substr(at + 8, length);
        at += 12 + length;
    }
    // This also rejects bytes that had no IHDR, since width stays 0. The 4096 cap bounds the
    // buffer allocated below.
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 4096 || picture.height > 4096) return {};
    // Each row has one filter byte and then 3 bytes a pixel; 320 wide gives 961.
    const size_t rowBytes = 1 + static_cast<size_t>(picture.width) * 3;
    std::string raw(rowBytes * static_cast<size_t>(picture.height), '\0');
    uLongf size = static_cast<uLongf>(raw.size());
    // The inflated size must fill the buffer exactly; 320 × 200 needs 961 × 200 = 192200 bytes.
    if (::uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                     static_cast<uLong>(packed.size())) != Z_OK ||
        size != raw.size())
        return {};
    picture.rgb.reserve(raw.size());
    for (int y = 0; y < picture.height; ++y) {
        const size_t row = static_cast<size_t>(y) * rowBytes;
        if (raw[row] != 0) return {};  // the artwork writes unfiltered rows only
        picture.rgb.insert(picture.rgb.end(), raw.begin() + static_cast<long>(row + 1),
                           raw.begin() + static_cast<long>(row + rowBytes));
    }
    return picture;
}

std::string writeRgbPng(const RgbPicture& picture) {
    std::string raw;
    // This expects rgb to hold width × height × 3 bytes.
    const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(picture.rgb.data()) + static_cast<size_t>(y) * rowBytes, rowBytes);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    ::compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 6);
    // compressBound sized the buffer for the worst case; it is then cut to the compressed size.
    packed.resize(size);
    std::string header;
    picturePutBigEndian(header, static_cast<uint32_t>(picture.width));
    picturePutBigEndian(header, static_cast<uint32_t>(picture.height));
    // Bit depth 8 and colour type 2, then compression, filter and interlace methods 0.
    header += {8, 2, 0, 0, 0};  // 8-bit RGB
    std::string out = "\x89PNG\r\n\x1a\n";
    pictureChunk(out, "IHDR", header);
    pictureChunk(out, "IDAT", packed);
    pictureChunk(out, "IEND", "");
    return out;
}

FixturePictures::FixturePictures(std::string fixturesDir) : folder_(std::move(fixturesDir) + "/pictures") {
    for (int i = 0;; ++i) {
        // Reads scene-0.png, scene-1.png and so on; the first file that does not read ends the
        // list, so a gap hides every later scene.
        RgbPicture scene = readRgbPng(pictureFileBytes(folder_ + "/scene-" + std::to_string(i) + ".png"));
        if (scene.width == 0) break;
        scenes_.push_back(std::move(scene));
    }
    // When the strip does not read, glyphs_ keeps width 0 and writeLabel draws nothing.
    glyphs_ = readRgbPng(pictureFileBytes(folder_ + "/label-glyphs.png"));
}

std::string FixturePictures::file(std::string_view name) const {
    return pictureFileBytes(folder_ + "/" + std::string(name));
}

std::string FixturePictures::item(std::string_view name) const {
    if (scenes_.empty()) {
        // An 8 × 8 picture with every byte at 160.
        RgbPicture grey{8, 8, std::vector<uint8_t>(size_t{8} * 8 * 3, 160)};
        return writeRgbPng(grey);
    }
    // Works on a copy, so scenes_ never changes and item can run on several threads.
    RgbPicture picture = scenes_[pictureNameHash(name) % scenes_.size()];
    drawFrame(picture);
    writeLabel(picture, name);
    return writeRgbPng(picture);
}

// The name in capitals on a light plate in the middle, as large as fits the middle square: rows
// and avatars show the picture cropped to a square about its centre, and keep the name whole.
void FixturePictures::writeLabel(RgbPicture& picture, std::string_view name) const {
    if (glyphs_.width == 0 || name.empty()) return;
    const int count = static_cast<int>(name.size());
    // For example, 320 × 200 gives room = 200 − 24 = 176.
    const int room = std::min(picture.width, picture.height) - 8 * kFrameWidth;
    int scale = 4;
    while (scale > 1 && count * (kGlyphWidth + 1) * scale > room) --scale;
    // The last glyph's gap is taken off: 3 characters at scale 4 make 72 − 4 = 68 wide and 28
    // high.
    const int width = count * (kGlyphWidth + 1) * scale - scale, height = kGlyphHeight * scale;
    const int x0 = (picture.width - width) / 2, y0 = (picture.height - height) / 2;
    constexpr uint8_t plate[3] = {255, 255, 255}, ink[3] = {20, 20, 20};
    const int pad = 2 * scale;
    // The plate reaches 2 × scale past the text on each side, blended at 220 of 255.
    fillBox(picture, x0 - pad, y0 - pad, x0 + width + pad, y0 + height + pad, plate, 220);
    for (int i = 0; i < count; ++i) {
        const auto found = kLabelCharacters.find(
            static_cast<char>(std::toupper(static_cast<unsigned char>(name[static_cast<size_t>(i)]))));
        // A character missing from the strip, such as "_", leaves a blank cell and still takes its
        // place.
        if (found == std::string_view::npos) continue;
        const int gx0 = static_cast<int>(found) * (kGlyphWidth + 1);
        for (int gy = 0; gy < kGlyphHeight; ++gy)
            for (int gx = 0; gx < kGlyphWidth; ++gx) {
                const size_t at =
                    (static_cast<size_t>(gy) * static_cast<size_t>(glyphs_.width) + static_cast<size_t>(gx0 + gx)) * 3;
                // A strip pixel counts as ink when its red byte is below 128.
                if (at >= glyphs_.rgb.size() || glyphs_.rgb[at] >= 128) continue;
                // Each glyph pixel becomes a scale × scale box.
                const int x = x0 + (i * (kGlyphWidth + 1) + gx) * scale, y = y0 + gy * scale;
                fillBox(picture, x, y, x + scale, y + scale, ink);
            }
    }
}

}  // namespace tools::fixture
