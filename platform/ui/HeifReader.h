#pragma once
// HEIF pictures (a phone camera's HEIC photos) read with libheif, for ImageCodec.
//
// A HEIF file is told by its file-type box, whatever its name: one of HEIF's image brands
// (heic, heix, heim, heis, mif1, mif2) as its major or a compatible brand. Its primary image is
// read turned as the file says (rotation, mirroring and cropping, which libheif applies); the
// EXIF orientation some files also carry repeats that turn and is not applied again.
//
// The primary image's declared size is held against the caller's pixel budget, and the bitmap to be
// made against what a bitmap may be, before anything is decoded: a photo refused so says so with
// the size it declares (ImageCodec.h). A coded picture may pass the declared size as far as HEVC's
// coding reaches, to a whole block of up to 64 pixels a side (an encoder rounds the picture up to
// its blocks, and codes one under 64 pixels a side as 64): one reaching further is refused before
// libheif makes a bitmap of it. libheif decodes a picture whole, into a bitmap of its own (3 bytes
// a pixel, 4 with transparency), which is then written into the result row by row: whole, or
// reduced in blocks. A reduced decode reads the smallest thumbnail inside the file whose sides both
// reach the minimum, where there is one (a phone's photos carry one) no larger than the primary
// image, and the primary image otherwise. libheif (of the version built against) cannot be stopped
// in the middle of a picture: a decode called off stops before it, or between rows after it. So a
// file any of whose grids lists more tiles than cover its picture is refused before anything is
// decoded (HeifGrids.h): libheif would decode every one.
#include <string_view>

#include "platform/ui/ImageCodec.h"
#include "platform/ui/PictureDecoding.h"

namespace platform::ui {

bool isHEIF(std::string_view head);

DecodedPicture decodeHEIF(const picture_decoding::PictureSource& source, const PictureDecodeOptions& options);

// How many pictures libheif has been asked to decode, for tests that a file is refused before.
int heifDecodesStartedForTesting();

}  // namespace platform::ui
