#include "platform/ui/HeifGrids.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/ui/IsoBoxes.h"

namespace platform::ui::heif_grids {

namespace {

using picture_decoding::PictureSource;

// Top-level boxes stepped over looking for the metadata box (a phone's photo has one before it).
constexpr int kMaximumBoxesBeforeMeta = 1024;
// A grid's description: version, flags, rows and columns less one, then 16- or 32-bit sides.
constexpr size_t kGridDescriptionBytes = 12;
// Extents read for a grid's description: each gives a byte of it at least.
constexpr size_t kGridExtents = kGridDescriptionBytes;

// Big-endian fields read in order, never past the end: a read past it fails, as every read after.
class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}

    // An unsigned field of `size` bytes, 0 to 8 (0 reads nothing, and gives 0).
    uint64_t read(size_t size) {
        TVAPP_DCHECK(size <= 8);
        const std::string_view field = bytes(size);
        uint64_t value = 0;
        for (const char byte : field) value = value << 8 | static_cast<unsigned char>(byte);
        return value;
    }

    std::string_view bytes(size_t size) {
        ok_ = ok_ && size <= bytes_.size() - at_;
        if (!ok_) return {};
        at_ += size;
        return bytes_.substr(at_ - size, size);
    }

    std::string_view rest() { return bytes(bytes_.size() - at_); }

    bool ok() const { return ok_; }

private:
    std::string_view bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

struct Box {
    uint32_t type = 0;
    std::string_view body;
};

// The boxes in `bytes` one after another, up to the first that does not fit.
class BoxWalk {
public:
    explicit BoxWalk(std::string_view bytes) : bytes_(bytes) {}

    bool next(Box& box) {
        const std::optional<IsoBoxHeader> header = isoBoxHeader(bytes_);
        if (!header) return false;
        const uint64_t size = header->size == 0 ? bytes_.size() : header->size;
        if (size > bytes_.size()) return false;
        box = {header->type, bytes_.substr(header->headerSize, size - header->headerSize)};
        bytes_.remove_prefix(size);
        return true;
    }

private:
    std::string_view bytes_;
};

std::optional<std::string_view> firstBox(std::string_view bytes, uint32_t type) {
    BoxWalk walk(bytes);
    for (Box box; walk.next(box);)
        if (box.type == type) return box.body;
    return std::nullopt;
}

// A full box's version, its flags read past.
uint64_t versionOf(FieldReader& reader) {
    const uint64_t version = reader.read(1);
    reader.read(3);
    return version;
}

// The file's bytes, read where asked: memory, or the file read beside libheif's own reading.
class SourceBytes {
public:
    explicit SourceBytes(const PictureSource& source) : source_(source) {
        struct stat status {};
        size_ = !source.file                                   ? source.bytes.size()
                : ::fstat(::fileno(source.file), &status) == 0 ? static_cast<uint64_t>(status.st_size)
                                                               : 0;
    }

    uint64_t size() const { return size_; }

    // Up to `count` bytes at `offset`: fewer where the file ends.
    std::string read(uint64_t offset, uint64_t count) const {
        if (offset >= size_) return {};
        count = std::min(count, size_ - offset);
        if (!source_.file) return std::string(source_.bytes.substr(offset, count));
        std::string out(count, '\0');
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::pread(::fileno(source_.file), out.data() + done, out.size() - done,
                                      static_cast<off_t>(offset + done));
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        out.resize(done);
        return out;
    }

private:
    const PictureSource& source_;
    uint64_t size_ = 0;
};

// The body of the file's first metadata box (its version and flags first), read whole.
std::optional<std::string> metaOf(const SourceBytes& file) {
    uint64_t at = 0;
    for (int i = 0; i < kMaximumBoxesBeforeMeta && at < file.size(); ++i) {
        const std::string head = file.read(at, 16);
        const std::optional<IsoBoxHeader> header = isoBoxHeader(head);
        if (!header) return std::nullopt;
        const uint64_t size = header->size == 0 ? file.size() - at : header->size;
        if (header->type == fourcc("meta")) {
            if (size > kMaximumMetaBytes || size > file.size() - at) return std::nullopt;
            return file.read(at + header->headerSize, size - header->headerSize);
        }
        if (size > file.size() - at) return std::nullopt;
        at += size;
    }
    return std::nullopt;
}

// The IDs of the grid items, sorted.
std::vector<uint64_t> gridIdsOf(std::string_view iinf) {
    FieldReader reader(iinf);
    reader.read(versionOf(reader) == 0 ? 2 : 4);  // the entry count: the entries are boxes
    std::vector<uint64_t> ids;
    BoxWalk walk(reader.rest());
    for (Box box; walk.next(box);) {
        if (box.type != fourcc("infe")) continue;
        FieldReader entry(box.body);
        const uint64_t version = versionOf(entry);
        if (version < 2) continue;  // an item of no type
        const uint64_t id = entry.read(version == 2 ? 2 : 4);
        entry.read(2);  // protection index
        if (entry.bytes(4) == "grid" && entry.ok()) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

bool isGrid(const std::vector<uint64_t>& grids, uint64_t id) {
    return std::binary_search(grids.begin(), grids.end(), id);
}

// Each grid's first tile, from its first list of tiles (its first "dimg" reference, as libheif
// reads it).
std::map<uint64_t, uint64_t> firstTilesOf(std::string_view iref, const std::vector<uint64_t>& grids) {
    FieldReader reader(iref);
    const size_t idSize = versionOf(reader) == 0 ? 2 : 4;
    std::map<uint64_t, uint64_t> firstTiles;
    BoxWalk walk(reader.rest());
    for (Box box; walk.next(box);) {
        if (box.type != fourcc("dimg")) continue;
        FieldReader reference(box.body);
        const uint64_t from = reference.read(idSize);
        const uint64_t count = reference.read(2);
        const uint64_t first = reference.read(idSize);
        if (reference.ok() && count > 0 && isGrid(grids, from)) firstTiles.emplace(from, first);
    }
    return firstTiles;
}

// Where an item's data is: in the file, or in the metadata's item data box.
struct Location {
    uint64_t method = 0;  // 0: offsets in the file; 1: in the item data box
    bool elsewhere = false;
    uint64_t base = 0;
    std::vector<std::pair<uint64_t, uint64_t>> extents;  // offsets and lengths (0: to the end)
};

// The grids' locations; none at all where the box cannot be read whole.
std::optional<std::map<uint64_t, Location>> locationsOf(std::string_view iloc, const std::vector<uint64_t>& grids) {
    FieldReader reader(iloc);
    const uint64_t version = versionOf(reader);
    const uint64_t sizes = reader.read(2);
    const size_t offsetSize = (sizes >> 12) & 0xF, lengthSize = (sizes >> 8) & 0xF, baseSize = (sizes >> 4) & 0xF;
    const size_t indexSize = version >= 1 ? sizes & 0xF : 0;
    if (std::max({offsetSize, lengthSize, baseSize, indexSize}) > 8) return std::nullopt;
    const size_t extentSize = indexSize + offsetSize + lengthSize;
    const uint64_t count = reader.read(version < 2 ? 2 : 4);
    std::map<uint64_t, Location> locations;
    for (uint64_t i = 0; i < count && reader.ok(); ++i) {
        const uint64_t id = reader.read(version < 2 ? 2 : 4);
        const bool wanted = isGrid(grids, id);
        Location location;
        location.method = version >= 1 ? reader.read(2) & 0xF : 0;
        location.elsewhere = reader.read(2) != 0;  // data reference: another file
        location.base = reader.read(baseSize);
        const uint64_t extents = reader.read(2);
        if (extents > 0 && extentSize == 0) return std::nullopt;
        for (uint64_t e = 0; e < extents && reader.ok(); ++e) {
            reader.read(indexSize);
            const uint64_t offset = reader.read(offsetSize), length = reader.read(lengthSize);
            if (wanted && location.extents.size() < kGridExtents) location.extents.emplace_back(offset, length);
        }
        if (wanted) locations.emplace(id, std::move(location));
    }
    if (!reader.ok()) return std::nullopt;
    return locations;
}

// The first bytes of a grid's data, up to its description's.
std::optional<std::string> descriptionBytesOf(const Location& location, std::string_view idat,
                                              const SourceBytes& file) {
    if (location.elsewhere || location.method > 1) return std::nullopt;
    std::string bytes;
    for (const auto& [offset, length] : location.extents) {
        const uint64_t wanted = kGridDescriptionBytes - bytes.size();
        const uint64_t count = length == 0 ? wanted : std::min(length, wanted);
        if (location.base > UINT64_MAX - offset) return std::nullopt;
        const uint64_t at = location.base + offset;
        if (location.method == 0) bytes += file.read(at, count);
        else if (at < idat.size()) bytes += idat.substr(at, count);
        if (bytes.size() >= kGridDescriptionBytes) break;
    }
    return bytes;
}

struct GridDescription {
    uint64_t rows = 0, columns = 0, width = 0, height = 0;
};

std::optional<GridDescription> descriptionOf(std::string_view bytes) {
    FieldReader reader(bytes);
    const uint64_t version = reader.read(1);
    const size_t sideSize = (reader.read(1) & 1) ? 4 : 2;
    GridDescription grid;
    grid.rows = reader.read(1) + 1;
    grid.columns = reader.read(1) + 1;
    grid.width = reader.read(sideSize);
    grid.height = reader.read(sideSize);
    if (!reader.ok() || version != 0) return std::nullopt;
    return grid;
}

struct Size {
    uint64_t width = 0, height = 0;
};

// The declared sizes (the first "ispe" property of each) of the items `wanted`.
std::map<uint64_t, Size> declaredSizesOf(std::string_view iprp, const std::vector<uint64_t>& wanted) {
    const std::optional<std::string_view> ipco = firstBox(iprp, fourcc("ipco")), ipma = firstBox(iprp, fourcc("ipma"));
    if (!ipco || !ipma) return {};
    std::map<uint64_t, Size> sizesByIndex;  // properties counted from 1
    BoxWalk walk(*ipco);
    uint64_t index = 0;
    for (Box box; walk.next(box);) {
        ++index;
        FieldReader property(box.body);
        versionOf(property);
        const Size size{property.read(4), property.read(4)};
        if (box.type == fourcc("ispe") && property.ok()) sizesByIndex.emplace(index, size);
    }
    FieldReader reader(*ipma);
    const uint64_t version = reader.read(1);
    const bool wideIndexes = reader.read(3) & 1;
    const uint64_t count = reader.read(4);
    std::map<uint64_t, Size> sizes;
    for (uint64_t i = 0; i < count && reader.ok(); ++i) {
        const uint64_t id = reader.read(version < 1 ? 2 : 4);
        const uint64_t associations = reader.read(1);
        for (uint64_t a = 0; a < associations && reader.ok(); ++a) {
            const uint64_t property = reader.read(wideIndexes ? 2 : 1) & (wideIndexes ? 0x7FFF : 0x7F);
            const auto size = sizesByIndex.find(property);
            if (size != sizesByIndex.end() && std::binary_search(wanted.begin(), wanted.end(), id))
                sizes.emplace(id, size->second);
        }
    }
    return sizes;
}

uint64_t divideRoundingUp(uint64_t value, uint64_t by) { return value / by + (value % by != 0); }

// No more rows and columns of tiles than cover the picture, which is no larger than declared.
bool coversNoMoreThanItsPicture(const GridDescription& grid, Size declared, Size tile) {
    const uint64_t width = std::min(grid.width, declared.width), height = std::min(grid.height, declared.height);
    const uint64_t tileWidth = std::max(tile.width, kSmallestCountedTileSide);
    const uint64_t tileHeight = std::max(tile.height, kSmallestCountedTileSide);
    return grid.columns <= divideRoundingUp(width, tileWidth) && grid.rows <= divideRoundingUp(height, tileHeight);
}

// The metadata box's boxes that say what the grids are.
struct MetaBoxes {
    std::string_view iinf, iref, iloc, iprp, idat;
};

std::optional<MetaBoxes> metaBoxesOf(std::string_view meta) {
    FieldReader reader(meta);
    versionOf(reader);
    const std::string_view children = reader.rest();
    MetaBoxes boxes;
    for (const auto& [type, box] : {std::pair{fourcc("iinf"), &boxes.iinf},
                                    {fourcc("iref"), &boxes.iref},
                                    {fourcc("iloc"), &boxes.iloc},
                                    {fourcc("iprp"), &boxes.iprp},
                                    {fourcc("idat"), &boxes.idat}}) {
        const std::optional<std::string_view> body = firstBox(children, type);
        if (body) *box = *body;
    }
    if (!reader.ok()) return std::nullopt;
    return boxes;
}

bool gridsWithin(const MetaBoxes& boxes, const std::vector<uint64_t>& grids, const SourceBytes& file) {
    const std::map<uint64_t, uint64_t> firstTiles = firstTilesOf(boxes.iref, grids);
    const std::optional<std::map<uint64_t, Location>> locations = locationsOf(boxes.iloc, grids);
    if (!locations) return false;
    std::vector<uint64_t> sized = grids;
    for (const auto& [grid, tile] : firstTiles) sized.push_back(tile);
    std::sort(sized.begin(), sized.end());
    const std::map<uint64_t, Size> sizes = declaredSizesOf(boxes.iprp, sized);
    for (const uint64_t grid : grids) {
        const auto tile = firstTiles.find(grid);
        const auto location = locations->find(grid);
        if (tile == firstTiles.end() || location == locations->end()) return false;
        const auto declared = sizes.find(grid), tileSize = sizes.find(tile->second);
        if (declared == sizes.end() || tileSize == sizes.end()) return false;
        const std::optional<std::string> bytes = descriptionBytesOf(location->second, boxes.idat, file);
        const std::optional<GridDescription> description = bytes ? descriptionOf(*bytes) : std::nullopt;
        if (!description || !coversNoMoreThanItsPicture(*description, declared->second, tileSize->second)) return false;
    }
    return true;
}

}  // namespace

bool gridsWithinTheirPictures(const PictureSource& source) {
    const SourceBytes file(source);
    const std::optional<std::string> meta = metaOf(file);
    if (!meta) return false;
    const std::optional<MetaBoxes> boxes = metaBoxesOf(*meta);
    if (!boxes) return false;
    const std::vector<uint64_t> grids = gridIdsOf(boxes->iinf);
    return grids.empty() || gridsWithin(*boxes, grids, file);
}

}  // namespace platform::ui::heif_grids
