/*
 * Implements the shared image operations in two ways. Most draw into a temporary UIKit image
 * context through imageAdditionsDraw, which opens the context, runs a drawing callback and ends
 * the context again. The rounded-corner and orientation operations instead build a standalone
 * bitmap context and turn it into an image with imageAdditionsFromBitmap. Drawings that place a
 * CGImage directly flip the context first with imageAdditionsFlip, while UIImage::drawInRect calls
 * need no flip. Crops take pixels straight from the backing CGImage and use no context.
 */
#include "src/common/ext/UIImageAdditions.h"

#include <cmath>
#include <functional>
#include <numbers>

#include "platform/ui/CairoContext.h"
#include "platform/ui/UIGraphics.h"
#include "src/common/ext/DrawingFunctions.h"

namespace common::ext {

using namespace platform::ui;

namespace {

// Runs `draw` in a fresh image context of `size` and answers what it drew.
UIImageRef imageAdditionsDraw(CGSize size, const std::function<void(CGContext&)>& draw) {
    UIGraphicsBeginImageContext(size);
    CGContext* context = UIGraphicsGetCurrentContext();
    UIImageRef result;
    // Without a current context nothing is drawn and the answer stays null.
    if (context) {
        draw(*context);
        result = UIGraphicsGetImageFromCurrentImageContext();
    }
    // Runs on both paths, so each begin is matched by an end even when drawing was skipped.
    UIGraphicsEndImageContext();
    return result;
}

// Turns UIKit's y-down context y-up, so CG images land upright.
void imageAdditionsFlip(CGContext& c, double height) {
    // Translate then scale maps y to height minus y: for height 40, y 0 lands at 40 and y 40 at 0.
    c.translateCTM(0, height);
    c.scaleCTM(1, -1);
}

UIImageRef imageAdditionsFromBitmap(CairoContext& context) {
    const CGImageRef cg = context.makeImage();
    // A bitmap that yields no CGImage gives a null result rather than an empty UIImage.
    return cg ? UIImage::imageWithCGImage(cg) : nullptr;
}

}  // namespace

UIImageRef scaleToSize(const UIImageRef& image, CGSize size) {
    if (!image) return nullptr;
    // The lambda captures by reference; imageAdditionsDraw calls it before returning. drawInRect
    // draws into the current context, so the passed context goes unused.
    return imageAdditionsDraw(size, [&](CGContext&) { image->drawInRect(CGRectMake(0, 0, size.width, size.height)); });
}

UIImageRef cropToRect(const UIImageRef& image, const CGRect& rect) {
    // An image with no backing CGImage cannot be cropped and gives null.
    if (!image || !image->CGImage()) return nullptr;
    const CGImageRef part = image->CGImage()->croppedTo(rect);
    return part ? UIImage::imageWithCGImage(part) : nullptr;
}

UIImageRef cropToScale(const UIImageRef& image, double ratio) {
    // A ratio of zero or below has no crop and gives null.
    if (!image || ratio <= 0) return nullptr;
    const CGSize size = image->size();
    double width = size.width, height = size.height;
    // For 400x300 and ratio 1: 1.33 > 1, so width becomes 300 and the crop is (50, 0, 300, 300).
    // For ratio 2: 1.33 < 2, so height becomes 200 and the crop is (0, 50, 400, 200).
    if (width / height > ratio) width = height * ratio;
    else height = width / ratio;
    return cropToRect(image, CGRectMake((size.width - width) / 2, (size.height - height) / 2, width, height));
}

UIImageRef imageWithAlpha(const UIImageRef& image, double alpha) {
    if (!image) return nullptr;
    const CGSize size = image->size();
    return imageAdditionsDraw(size, [&](CGContext&) {
        // The result keeps the image's size; alpha scales the image's own transparency.
        image->drawInRect(CGRectMake(0, 0, size.width, size.height), kCGBlendModeNormal, alpha);
    });
}

UIImageRef imageWithColor(const UIImageRef& image, const UIColorRef& color) {
    if (!image || !image->CGImage()) return nullptr;
    const CGSize size = image->size();
    return imageAdditionsDraw(size, [&](CGContext& c) {
        // The flip is needed because clipToMask and drawImage take CGImages, which would otherwise
        // land upside down.
        imageAdditionsFlip(c, size.height);
        const CGRect rect = CGRectMake(0, 0, size.width, size.height);
        // Clipping to the image itself limits the colour fill to the image's non-transparent
        // pixels.
        c.clipToMask(rect, image->CGImage());
        c.setFillColorWithColor(color);
        c.fillRect(rect);
        // Multiply is set after the fill, so only the image draw blends: white pixels show the
        // colour and black pixels stay black.
        c.setBlendMode(kCGBlendModeMultiply);
        c.drawImage(rect, image->CGImage());
    });
}

UIImageRef maskWithImage(const UIImageRef& image, const UIImageRef& mask) {
    if (!image || !image->CGImage() || !mask || !mask->CGImage()) return nullptr;
    // The mask is built once from the mask image's bitmap, before drawing.
    const CGImageRef imageMask = CGImage::createMask(*mask->CGImage());
    const CGSize size = image->size();
    return imageAdditionsDraw(size, [&](CGContext& c) {
        imageAdditionsFlip(c, size.height);
        const CGRect rect = CGRectMake(0, 0, size.width, size.height);
        c.clipToMask(rect, imageMask);
        c.drawImage(rect, image->CGImage());
    });
}

UIImageRef imageWithColor(const UIColorRef& color, CGSize size) {
    return imageAdditionsDraw(size, [&](CGContext& c) {
        c.setFillColorWithColor(color);
        c.fillRect(CGRectMake(0, 0, size.width, size.height));
    });
}

UIImageRef playButtonWithColor(const UIColorRef& color, const CGRect& rect) {
    const CGRect inner = CGRectInset(rect, 2, 2);
    // The canvas is sized to the rectangle's far corner so the triangle keeps its position. For
    // example, rect (10, 10, 20, 20) gives a 30x30 canvas and a triangle through (12, 12), (28,
    // 20) and (12, 28).
    return imageAdditionsDraw(CGSizeMake(CGRectGetMaxX(rect), CGRectGetMaxY(rect)), [&](CGContext& c) {
        c.beginPath();
        c.moveToPoint(CGRectGetMinX(inner), CGRectGetMinY(inner));
        c.addLineToPoint(CGRectGetMaxX(inner), CGRectGetMidY(inner));
        c.addLineToPoint(CGRectGetMinX(inner), CGRectGetMaxY(inner));
        c.closePath();
        // Shadow state is set before fillPath so the fill casts it.
        c.setShadowWithColor(CGSizeMake(-1, -1), 1, UIColor::blackColor());
        c.setFillColorWithColor(color);
        c.fillPath();
    });
}

UIImageRef imageWithShadowColor(const UIImageRef& image, const UIColorRef& color, CGSize size, CGSize offset) {
    if (!image) return nullptr;
    const double dx = offset.width, dy = offset.height;
    // Size 50x40 with offset (3, -2) gives a 56x44 canvas. The image goes at (0, 2), so the
    // shadow, shifted by the offset, stays on the canvas.
    const CGSize canvas = CGSizeMake(size.width + 2 * std::fabs(dx), size.height + 2 * std::fabs(dy));
    return imageAdditionsDraw(canvas, [&](CGContext& c) {
        c.setShadowWithColor(offset, 5, color);
        image->drawInRect(CGRectMake(dx <= 0 ? -dx : 0, dy <= 0 ? -dy : 0, size.width, size.height));
    });
}

UIImageRef imageWithShadowColor(const UIImageRef& image, const UIColorRef& color, CGSize offset) {
    if (!image) return nullptr;
    // Uses the image's own size.
    return imageWithShadowColor(image, color, image->size(), offset);
}

UIImageRef imageWithCornerRadius(const UIImageRef& image, double radius, const UIColorRef& borderColor, CGSize size) {
    if (!image || !image->CGImage()) return nullptr;
    // Sizes are truncated to whole points: 30.7 becomes 30.
    const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    std::unique_ptr<CairoContext> bitmap = CGBitmapContextCreate(width, height);
    if (!bitmap) return nullptr;
    CGRect rect = CGRectMake(0, 0, width, height);
    // With a border, the whole rounded rectangle is first filled with the border colour. The image
    // then goes into a rectangle inset by 1, leaving a 1-point ring: 60x60 gives an image area of
    // (1, 1, 58, 58).
    if (borderColor) {
        addRoundedRectPath(*bitmap, rect, radius);
        bitmap->clip();
        bitmap->setFillColorWithColor(borderColor);
        bitmap->fillRect(rect);
        rect = CGRectInset(rect, 1, 1);
    }
    // A fresh path keeps the inner rounded rectangle from being added to the border's path.
    bitmap->beginPath();
    addRoundedRectPath(*bitmap, rect, radius);
    bitmap->clip();
    bitmap->drawImage(rect, image->CGImage());
    return imageAdditionsFromBitmap(*bitmap);
}

UIImageRef fixOrientation(const UIImageRef& image) {
    // Upright images, and images with no backing bitmap, come back as the same object.
    if (!image || !image->CGImage() || image->imageOrientation() == UIImageOrientationUp) return image;
    const UIImageOrientation o = image->imageOrientation();
    const CGSize size = image->size();
    // Sizes are floored so the bitmap has whole-point dimensions.
    const double w = std::floor(size.width), h = std::floor(size.height);
    constexpr double pi = std::numbers::pi;
    CGAffineTransform t = CGAffineTransformIdentity;
    // Rotation step: Down turns 180° about the far corner, Left turns 90° after shifting right by
    // w, and Right turns -90° after shifting up by h.
    switch (o) {
        case UIImageOrientationDown:
        case UIImageOrientationDownMirrored:
            t = CGAffineTransformRotate(CGAffineTransformTranslate(t, w, h), pi);
            break;
        case UIImageOrientationLeft:
        case UIImageOrientationLeftMirrored:
            t = CGAffineTransformRotate(CGAffineTransformTranslate(t, w, 0), pi / 2);
            break;
        case UIImageOrientationRight:
        case UIImageOrientationRightMirrored:
            t = CGAffineTransformRotate(CGAffineTransformTranslate(t, 0, h), -pi / 2);
            break;
        default: break;
    }
    // Mirrored orientations add a horizontal flip after the rotation. The shift is w for
    // upright-shaped images and h for sideways ones, because those are drawn h wide.
    switch (o) {
        case UIImageOrientationUpMirrored:
        case UIImageOrientationDownMirrored:
            t = CGAffineTransformScale(CGAffineTransformTranslate(t, w, 0), -1, 1);
            break;
        case UIImageOrientationLeftMirrored:
        case UIImageOrientationRightMirrored:
            t = CGAffineTransformScale(CGAffineTransformTranslate(t, h, 0), -1, 1);
            break;
        default: break;
    }
    std::unique_ptr<CairoContext> bitmap = CGBitmapContextCreate(static_cast<int>(w), static_cast<int>(h));
    if (!bitmap) return nullptr;
    bitmap->concatCTM(t);
    const bool sideways = o == UIImageOrientationLeft || o == UIImageOrientationLeftMirrored ||
                          o == UIImageOrientationRight || o == UIImageOrientationRightMirrored;
    // Sideways images are drawn h by w so that the rotation lays them onto the w-by-h bitmap.
    bitmap->drawImage(sideways ? CGRectMake(0, 0, h, w) : CGRectMake(0, 0, w, h), image->CGImage());
    return imageAdditionsFromBitmap(*bitmap);
}

}  // namespace common::ext
