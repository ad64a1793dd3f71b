#pragma once
// Pictures and pixel probes for the web page tests: solid PNG pictures, data: addresses for
// them, colour tests and pixel counts over a 2x snapshot, and where snapshots are written.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/ui/CGImage.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/UIImage.h"

namespace tvapp::test {

inline std::string solidPNG(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    using namespace platform::ui;
    auto image = CGImage::create(w, h);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image->mutableData() + y * image->bytesPerRow());
        for (int x = 0; x < w; ++x) row[x] = 0xff000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    }
    return UIImagePNGRepresentation(UIImage::imageWithCGImage(image));
}

inline std::string base64Text(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += digits[(v >> k) & 63];
    }
    if (i + 1 == bytes.size()) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        out += std::string{digits[(v >> 18) & 63], digits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        out += std::string{digits[(v >> 18) & 63], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
    }
    return out;
}

inline std::string pngDataURL(const std::string& png) { return "data:image/png;base64," + base64Text(png); }

using PixelProbe = std::function<bool(platform::ui::RGBA8)>;
inline bool isRed(platform::ui::RGBA8 p) { return p.r > 220 && p.g < 40 && p.b < 40; }
inline bool isGreen(platform::ui::RGBA8 p) { return p.g > 200 && p.r < 40 && p.b < 40; }
inline bool isLinkBlue(platform::ui::RGBA8 p) { return p.b > 180 && p.r < 80 && p.g < 80; }
inline bool isDark(platform::ui::RGBA8 p) { return p.a > 0 && p.r < 90 && p.g < 90 && p.b < 90; }

// Pixels matching the probe inside a rectangle given in points of a 2x snapshot.
inline int countPixels(const platform::ui::CGImage& img, const platform::ui::CGRect& points, const PixelProbe& probe) {
    int n = 0;
    for (int y = int(points.origin.y * 2); y < int((points.origin.y + points.size.height) * 2); ++y)
        for (int x = int(points.origin.x * 2); x < int((points.origin.x + points.size.width) * 2); ++x)
            if (probe(img.pixelAt(x, y))) ++n;
    return n;
}

// Snapshots for a person to look at go to snapshots/ in the build folder.
inline std::string snapshotPath(const std::string& name) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    auto dir = (ec ? std::filesystem::temp_directory_path() : exe.parent_path().parent_path()) / "snapshots";
    std::filesystem::create_directories(dir, ec);
    return (dir / name).string();
}

// The fixture article: a title, Chinese text, two pictures at the given addresses and a video link.
inline const char* const kArticleTemplate = R"(<html><head><title>晚间新闻</title>
<style>body { margin: 10px; } h1 { font-size: 22px; margin: 0 0 8px 0; } img { display: block; margin: 6px 0; }</style>
</head><body>
<h1>Evening News 晚间新闻</h1>
<p>今天下午，市区举行了新年灯会，数万市民前往观赏。灯会持续到正月十五，每晚六点开放。</p>
<img src="%RED%" width="120" height="80">
<p>Second paragraph 第二段。</p>
<img src="%GREEN%" width="120" height="80">
<p><a href="video://aHR0cDovL3R2LmV4YW1wbGUvdi5tcDQ">播放视频 Play video</a></p>
</body></html>)";

inline std::string article(const std::string& red, const std::string& green) {
    std::string html = kArticleTemplate;
    html.replace(html.find("%RED%"), 5, red);
    html.replace(html.find("%GREEN%"), 7, green);
    return html;
}

}  // namespace tvapp::test
