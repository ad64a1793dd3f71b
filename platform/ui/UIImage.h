#pragma once
// UIImage: a bitmap (CGImage) with a scale and an orientation. Images come from the resource
// folder by name, from PNG, JPEG or HEIF files and data, or from an image context. Anything
// that is not a readable PNG, JPEG or HEIF gives no image (null), never a crash: other formats
// (GIF among them), a picture declaring more than its budget (kMaximumPixels unless the caller
// gives another), a file cut short, and anything but a regular file. The declared size is read
// first (PNG IHDR, JPEG start of frame, HEIF's image item), so a picture past the budget costs
// nothing; each decode writes into one bitmap, the picture's own, holds a bounded amount beside
// it, and a JPEG stops at its first premature end. Files are read as they decode, never held
// whole (ImageCodec.h).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/UITypes.h"

namespace platform::ui {

class UIImage;
struct PictureDecodeOptions;
struct PictureSize;
using UIImageRef = std::shared_ptr<UIImage>;

class UIImage : public Object {
public:
    // The largest picture decoded: 4096 x 4096 pixels, 64 MB as a bitmap. It holds any photo
    // the phone's camera takes, and many times its 640 x 960 screen.
    static constexpr long long kMaximumPixels = 4096LL * 4096LL;
    // The largest photo of the media picker's library, shown and chosen: 128 M pixels (512 MB
    // as a bitmap), past the 12 to 108 M pixels of phones' and cameras' photos.
    static constexpr long long kMaximumLibraryPixels = 128LL * 1024 * 1024;

    // A resource of the bundle's resource folder: the name as given, else with ".png",
    // "@2x.png" (scale 2), ".jpg" added. Loaded images are cached by name.
    static UIImageRef imageNamed(std::string_view name);
    static UIImageRef imageWithContentsOfFile(const std::string& path);
    // The same with another budget, HEIF photos read too (a phone's, from the picker's
    // library), and turned upright as it decodes (a JPEG's EXIF orientation
    // applied to its pixels, UIImageOrientationUp), so that drawing it upright (saving it, say)
    // needs no second bitmap of its size. `calledOff`, when given, is asked on the decoding
    // thread as the decode goes on: true stops it, with no image. `refusedForSize`, when given,
    // is set to the size the picture declares when it gives no image for that size, else
    // emptied (ImageCodec.h).
    static UIImageRef uprightImageWithContentsOfFile(const std::string& path, long long maximumPixels,
                                                     std::function<bool()> calledOff = {},
                                                     std::optional<PictureSize>* refusedForSize = nullptr);
    // The file's picture decoded reduced, never at full size: the smallest of its reductions
    // whose sides both stay at least `minimumSide` pixels (ImageCodec.h), at scale 1, for a
    // thumbnail or a preview drawn smaller than the picture; HEIF photos read too.
    static UIImageRef reducedImageWithContentsOfFile(const std::string& path, int minimumSide,
                                                     long long maximumPixels = kMaximumLibraryPixels,
                                                     std::function<bool()> calledOff = {},
                                                     std::optional<PictureSize>* refusedForSize = nullptr);
    static UIImageRef imageWithData(std::string_view bytes, double scale = 1);
    static UIImageRef imageWithCGImage(const CGImageRef& image, double scale = 1,
                                       UIImageOrientation orientation = UIImageOrientationUp);

    // The resource folder for imageNamed (empty: the bundle's); clears the cache.
    static void setResourceDirectory(std::string path);
    static void clearNamedCache();

    // In points; width and height swap for the left and right orientations.
    CGSize size() const;
    double scale() const noexcept { return scale_; }
    UIImageOrientation imageOrientation() const noexcept { return orientation_; }
    const CGImageRef& CGImage() const noexcept { return cg_; }
    // The resource name or file the image came from (for dumps), else empty.
    const std::string& name() const noexcept { return name_; }

    // Caps: the stretchable middle of a drawn image (one point in the older form).
    UIImageRef stretchableImageWithLeftCapWidth(int leftCapWidth, int topCapHeight) const;
    UIImageRef resizableImageWithCapInsets(const UIEdgeInsets& insets) const;
    int leftCapWidth() const noexcept { return leftCap_; }
    int topCapHeight() const noexcept { return topCap_; }
    const UIEdgeInsets& capInsets() const noexcept { return caps_; }
    bool isResizable() const noexcept { return resizable_; }

    // Drawing into the current UIKit context, upright whatever the orientation; resizable
    // images keep their caps and stretch the middle.
    void drawInRect(const CGRect& rect) const;
    void drawInRect(const CGRect& rect, CGBlendMode mode, double alpha) const;
    void drawAtPoint(CGPoint point) const;
    void drawAtPoint(CGPoint point, CGBlendMode mode, double alpha) const;
    // Same, into a given context.
    void drawInContext(CGContext& context, const CGRect& rect) const;

    std::string className() const override { return "UIImage"; }
    std::string description() const override;

    UIImage(CGImageRef image, double scale, UIImageOrientation orientation);

private:
    static UIImageRef fromFile(const std::string& path, const PictureDecodeOptions& options,
                               std::optional<PictureSize>* refusedForSize = nullptr);
    void drawOriented(CGContext& ctx, const CGRect& rect) const;
    CGImageRef cg_;
    double scale_;
    UIImageOrientation orientation_;
    std::string name_;
    UIEdgeInsets caps_;
    int leftCap_ = 0;
    int topCap_ = 0;
    bool resizable_ = false;
};

// PNG bytes of the image (its bitmap as stored); empty for null.
std::string UIImagePNGRepresentation(const UIImageRef& image);
// JPEG bytes at quality 0..1 (transparent pixels over white); empty for null.
std::string UIImageJPEGRepresentation(const UIImageRef& image, double quality);

}  // namespace platform::ui
