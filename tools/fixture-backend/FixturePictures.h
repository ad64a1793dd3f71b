#pragma once
// The pictures of the fixture backend's made-up items, from the artwork under
// fixtures/pictures/ (drawn by tools/artwork/make_fixture_pictures.py):
//   - an item's picture: one of the scenes (picked by the item's name), framed, with the name
//     written in capitals in the middle (whole within the middle square), so that a picture
//     scaled, cropped or placed wrong shows as such; 320 x 200;
//   - a file of the folder as it stands (category tiles, tab icons).
// Read once when made; answers from any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools::fixture {

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // rows top down, 3 bytes a pixel
};

class FixturePictures {
public:
    explicit FixturePictures(std::string fixturesDir);

    // PNG of the item's picture (a plain grey picture when the artwork is missing).
    std::string item(std::string_view name) const;
    // The PNG file fixtures/pictures/<name> as it stands; empty when missing.
    std::string file(std::string_view name) const;

private:
    void writeLabel(RgbPicture& picture, std::string_view name) const;

    std::string folder_;
    std::vector<RgbPicture> scenes_;
    RgbPicture glyphs_;
};

// An 8-bit RGB PNG with unfiltered rows, as the artwork is written; empty width when the bytes
// are not one.
RgbPicture readRgbPng(const std::string& bytes);
std::string writeRgbPng(const RgbPicture& picture);

}  // namespace tools::fixture
