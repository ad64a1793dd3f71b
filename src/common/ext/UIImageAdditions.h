#pragma once
// Image operations the screens share: resizing, cropping, transparency, tinting, masking,
// shadows, rounded corners, a drawn play button, solid images and an upright copy of a photo.
// Every drawn result is a new image at scale 1. A null image gives a null result.
#include "platform/ui/Geometry.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"

namespace common::ext {

using platform::ui::CGRect;
using platform::ui::CGSize;
using platform::ui::UIColorRef;
using platform::ui::UIImageRef;

// Drawn to fill `size` (aspect not kept).
UIImageRef scaleToSize(const UIImageRef& image, CGSize size);
// The part of the bitmap inside `rect` (bitmap pixels).
UIImageRef cropToRect(const UIImageRef& image, const CGRect& rect);
// The centred crop with aspect ratio `ratio` (width over height).
UIImageRef cropToScale(const UIImageRef& image, double ratio);
UIImageRef imageWithAlpha(const UIImageRef& image, double alpha);
// The image's opaque parts filled with the colour, the image multiplied over it; transparent
// parts stay clear.
UIImageRef imageWithColor(const UIImageRef& image, const UIColorRef& color);
// The image where `mask` (an image mask of the same bitmap: dark lets through) allows.
UIImageRef maskWithImage(const UIImageRef& image, const UIImageRef& mask);
// A canvas of `size` filled with the colour.
UIImageRef imageWithColor(const UIColorRef& color, CGSize size);
// A right-pointing triangle in `rect` inset by 2, with a small black shadow up and left; the
// canvas reaches from (0, 0) to the rectangle's far corner.
UIImageRef playButtonWithColor(const UIColorRef& color, const CGRect& rect);
// The image at `size` with a shadow (blur 5) on a canvas larger by twice the offset.
UIImageRef imageWithShadowColor(const UIImageRef& image, const UIColorRef& color, CGSize size, CGSize offset);
UIImageRef imageWithShadowColor(const UIImageRef& image, const UIColorRef& color, CGSize offset);
// The image clipped to a rounded rectangle of `size` (whole points), inside a 1-point rounded
// border of `borderColor` when one is given.
UIImageRef imageWithCornerRadius(const UIImageRef& image, double radius, const UIColorRef& borderColor, CGSize size);
// An upright copy of a photo taken in another orientation; an upright image is returned itself.
UIImageRef fixOrientation(const UIImageRef& image);

}  // namespace common::ext
