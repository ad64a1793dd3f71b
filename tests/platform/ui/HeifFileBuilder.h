#pragma once
// HEIF files written box by box for the reader's tests: pictures laid out as no encoder lays
// them (a grid listing one tile thousands of times, thumbnails larger than their picture, several
// thumbnails of different colours), from coded tiles lifted out of libheif's own HEIC files.
//
//   const HevcTile tile = hevcTileOf(*picture);               // 64 x 64, coded by libheif
//   const std::string file = heifFileOf({tileItem(tile), gridItem(1, 1, 64, 64, {1})}, 2);
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/CGImage.h"
#include "tests/platform/ui/PictureFixtures.h"

namespace tvapp::test {

// A coded HEVC picture: its decoder configuration (the whole hvcC box), its coded bytes, and
// its size.
struct HevcTile {
    std::string hvcC;
    std::string coded;
    uint32_t width = 0, height = 0;
};

inline std::string bigEndian16(uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

inline std::string heifBox(const std::string& type, const std::string& body) {
    return bigEndian32(static_cast<uint32_t>(8 + body.size())) + type + body;
}

// A box with a version and flags before its body.
inline std::string heifFullBox(const std::string& type, uint8_t version, uint32_t flags, const std::string& body) {
    return heifBox(type, std::string{static_cast<char>(version), static_cast<char>(flags >> 16),
                                     static_cast<char>(flags >> 8), static_cast<char>(flags)} +
                             body);
}

inline std::string ispeBox(uint32_t width, uint32_t height) {
    return heifFullBox("ispe", 0, 0, bigEndian32(width) + bigEndian32(height));
}

// The picture coded by libheif, taken out of the HEIC it writes: there the coded picture is
// the one tile of a grid, its sides rounded up to whole coding blocks (so pictures of sides in
// 64s make tiles of their own size), its bytes all of the media data box.
inline HevcTile hevcTileOf(const platform::ui::CGImage& picture) {
    const std::string heic = heicOf(picture);
    auto boxAt = [&](const std::string& type) {
        const size_t at = heic.find(type);
        EXPECT_TRUE(at != std::string::npos && at >= 4) << "no " << type << " box";
        if (at == std::string::npos || at < 4) return std::string();
        const auto size = static_cast<uint32_t>(
            static_cast<unsigned char>(heic[at - 4]) << 24 | static_cast<unsigned char>(heic[at - 3]) << 16 |
            static_cast<unsigned char>(heic[at - 2]) << 8 | static_cast<unsigned char>(heic[at - 1]));
        return heic.substr(at - 4, size);
    };
    HevcTile tile;
    tile.hvcC = boxAt("hvcC");
    tile.coded = boxAt("mdat").substr(8);
    const std::string ispe = boxAt("ispe");  // the tile's, written first
    if (ispe.size() != 20) return tile;
    auto at = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(ispe[i])); };
    tile.width = at(12) << 24 | at(13) << 16 | at(14) << 8 | at(15);
    tile.height = at(16) << 24 | at(17) << 16 | at(18) << 8 | at(19);
    return tile;
}

// An item of the file, its ID its place in the list counted from 1.
struct HeifItem {
    std::string type;                     // "hvc1" or "grid"
    std::string data;                     // coded bytes (media data box), or a grid's (idat box)
    std::vector<std::string> properties;  // whole boxes
    std::vector<uint16_t> tiles;          // of a grid, row by row
    uint16_t thumbnailOf = 0;             // positive: the item it is a thumbnail of
    bool hidden = false;                  // a grid's tile
};

inline HeifItem tileItem(const HevcTile& tile, bool hidden = true) {
    return {"hvc1", tile.coded, {tile.hvcC, ispeBox(tile.width, tile.height)}, {}, 0, hidden};
}

inline HeifItem thumbnailItem(const HevcTile& tile, uint16_t of) {
    HeifItem item = tileItem(tile, false);
    item.thumbnailOf = of;
    return item;
}

// The coded picture as a photo of its own, declaring `width` x `height` whatever its coded size.
inline HeifItem pictureDeclaring(const HevcTile& coded, uint32_t width, uint32_t height) {
    HeifItem picture = tileItem(coded, false);
    picture.properties.back() = ispeBox(width, height);
    return picture;
}

// A grid of `rows` x `columns` tiles making a `width` x `height` picture.
inline HeifItem gridItem(uint32_t rows, uint32_t columns, uint32_t width, uint32_t height,
                         std::vector<uint16_t> tiles) {
    const std::string description = std::string{0, 0, static_cast<char>(rows - 1), static_cast<char>(columns - 1)} +
                                    bigEndian16(width) + bigEndian16(height);
    return {"grid", description, {ispeBox(width, height)}, std::move(tiles), 0, false};
}

// The HEIF file of these items, `primary` its picture.
inline std::string heifFileOf(const std::vector<HeifItem>& items, uint16_t primary) {
    // Everything but the item locations, which depend on where the media data box falls.
    std::string infos, references, properties, associations, idat, mdat;
    uint32_t propertyCount = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const HeifItem& item = items[i];
        const auto id = static_cast<uint16_t>(i + 1);
        infos += heifFullBox("infe", 2, item.hidden ? 1 : 0, bigEndian16(id) + bigEndian16(0) + item.type + '\0');
        if (!item.tiles.empty()) {
            std::string to;
            for (const uint16_t tile : item.tiles) to += bigEndian16(tile);
            references += heifBox("dimg", bigEndian16(id) + bigEndian16(static_cast<uint32_t>(item.tiles.size())) + to);
        }
        if (item.thumbnailOf)
            references += heifBox("thmb", bigEndian16(id) + bigEndian16(1) + bigEndian16(item.thumbnailOf));
        associations += bigEndian16(id) + static_cast<char>(item.properties.size());
        for (const std::string& property : item.properties) {
            properties += property;
            associations += static_cast<char>(0x80 | ++propertyCount);  // essential
        }
    }
    auto locations = [&](uint32_t mdatStart) {
        // Version 1: offsets and lengths of 4 bytes, no base offset; one extent an item.
        std::string entries;
        uint32_t inIdat = 0, inMdat = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const bool grid = items[i].type == "grid";
            uint32_t& at = grid ? inIdat : inMdat;
            entries += bigEndian16(static_cast<uint32_t>(i + 1)) + bigEndian16(grid ? 1 : 0) + bigEndian16(0) +
                       bigEndian16(1) + bigEndian32(grid ? at : mdatStart + at) +
                       bigEndian32(static_cast<uint32_t>(items[i].data.size()));
            at += static_cast<uint32_t>(items[i].data.size());
        }
        return heifFullBox("iloc", 1, 0,
                           std::string("\x44\x00", 2) + bigEndian16(static_cast<uint32_t>(items.size())) + entries);
    };
    for (const HeifItem& item : items) (item.type == "grid" ? idat : mdat) += item.data;
    const std::string ftyp = heifBox("ftyp", std::string("heic\0\0\0\0mif1heic", 16));
    auto meta = [&](uint32_t mdatStart) {
        return heifFullBox(
            "meta", 0, 0,
            heifFullBox("hdlr", 0, 0, std::string(4, '\0') + "pict" + std::string(13, '\0')) +
                heifFullBox("pitm", 0, 0, bigEndian16(primary)) +
                heifFullBox("iinf", 0, 0, bigEndian16(static_cast<uint32_t>(items.size())) + infos) +
                locations(mdatStart) + heifFullBox("iref", 0, 0, references) +
                heifBox("iprp", heifBox("ipco", properties) +
                                    heifFullBox("ipma", 0, 0,
                                                bigEndian32(static_cast<uint32_t>(items.size())) + associations)) +
                heifBox("idat", idat));
    };
    const auto mdatStart = static_cast<uint32_t>(ftyp.size() + meta(0).size() + 8);
    return ftyp + meta(mdatStart) + heifBox("mdat", mdat);
}

}  // namespace tvapp::test
