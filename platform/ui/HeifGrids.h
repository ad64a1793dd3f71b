#pragma once
// The grids of a HEIF file (pictures made of tiles, as a phone writes its photos), held against
// the pictures they make before libheif decodes any: libheif decodes every tile a grid lists,
// however many of them fall outside its picture, and cannot be stopped between them, so a grid
// listing one small tile thousands of times would hold a worker for minutes.
//
// A grid is read from the file's own boxes: its description (rows, columns and the size of the
// picture), its declared size, and its first tile's. The metadata box is read whole, up to
// kMaximumMetaBytes (a phone photo's is tens of kilobytes; a file of a larger one is refused);
// the file's other boxes are stepped over, never read.
#include <cstdint>

#include "platform/ui/PictureDecoding.h"

namespace platform::ui::heif_grids {

inline constexpr uint64_t kMaximumMetaBytes = 1ULL << 20;

// Tiles are counted as at least this many pixels a side: no encoder cuts a picture finer, and
// each tile costs a decoder's start however small it is.
inline constexpr uint64_t kSmallestCountedTileSide = 64;

// Whether every grid in the file (whichever picture it makes: the primary image, a thumbnail,
// an auxiliary image) has no more rows and columns of tiles than cover its picture, the last
// reaching past its edges, counting tiles of the first tile's declared size; the picture no
// larger than the grid's declared size. False too where a grid cannot be read whole (its
// description, first tile or sizes missing) or the file's boxes go past their bounds. A file
// of no grid passes.
bool gridsWithinTheirPictures(const picture_decoding::PictureSource& source);

}  // namespace platform::ui::heif_grids
