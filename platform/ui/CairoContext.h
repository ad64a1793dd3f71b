#pragma once
// A CGContext that paints into a bitmap with Cairo (text with Pango and the installed fonts,
// a CJK font among them).
#include <memory>
#include <string>

#include "platform/ui/CGContext.h"

namespace platform::ui {

class CairoContext : public CGContext {
public:
    // A transparent bitmap of pixelWidth x pixelHeight whose user space starts as baseCTM.
    // Null for an empty or oversized bitmap.
    static std::unique_ptr<CairoContext> create(int pixelWidth, int pixelHeight, const CGAffineTransform& baseCTM);
    // UIKit's image-context set-up: y-down points at `scale` pixels per point.
    static std::unique_ptr<CairoContext> createForUIKit(CGSize sizeInPoints, double scale);
    // The same with the pixels undefined until drawn, for a caller that paints every pixel
    // first (a whole screen).
    static std::unique_ptr<CairoContext> createUnclearedForUIKit(CGSize sizeInPoints, double scale);
    // The same over the caller's bitmap (its pixels as they are, drawn over in place), for a
    // caller that holds the bitmap alone and paints every pixel first.
    static std::unique_ptr<CairoContext> overUnclearedForUIKit(const CGImageRef& pixels, double scale);
    ~CairoContext() override;

    // A copy of the pixels drawn so far (CGBitmapContextCreateImage).
    CGImageRef makeImage();
    // The pixels drawn, handed over without a copy as the context ends.
    static CGImageRef finishImage(std::unique_ptr<CairoContext> context);
    // PNG of the pixels drawn so far; false when the file cannot be written.
    [[nodiscard]] bool writePNG(const std::string& path);

    struct Impl;

protected:
    void paintPath(const CGPath& devicePath, PaintKind kind) override;
    void applyClip(const CGPath& devicePath, bool evenOdd) override;
    void applyClipMask(const CGRect& rect, const CGImage& mask) override;
    void paintImage(const CGRect& rect, const CGImage& image) override;
    void paintLinearGradient(const CGGradient& gradient, CGPoint deviceStart, CGPoint deviceEnd,
                             unsigned options) override;
    void paintRadialGradient(const CGGradient& gradient, CGPoint startCenter, CGFloat startRadius, CGPoint endCenter,
                             CGFloat endRadius, unsigned options) override;
    void paintText(std::string_view text, const CGRect& box, const UIFont& font) override;
    void pushState() override;
    void popState() override;
    void beginLayer(CGFloat alpha) override;
    void endLayer(CGFloat alpha) override;

private:
    CairoContext(int w, int h, const CGAffineTransform& base);
    static std::unique_ptr<CairoContext> overPixels(const CGImageRef& pixels, const CGAffineTransform& baseCTM);
    void flushAll();
    std::unique_ptr<Impl> impl_;
};

// CGBitmapContextCreate: an RGB bitmap with premultiplied alpha in a y-up user space
// (origin at the bottom-left), as the platform's bitmap contexts have.
std::unique_ptr<CairoContext> CGBitmapContextCreate(int width, int height);

}  // namespace platform::ui
