#pragma once
// A CGContext that records what would be painted, in device space, instead of painting:
// drawing code (a view's drawRect:, an image addition) is tested by its geometry and colours.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CGContext.h"
#include "platform/ui/CGGradient.h"

namespace platform::ui {

class UIView;

struct DrawOp {
    enum Kind {
        Fill,
        EOFill,
        Stroke,
        Clear,
        Clip,
        EOClip,
        ClipMask,
        Image,
        LinearGradient,
        RadialGradient,
        Text,
        BeginLayer,
        EndLayer
    };
    Kind kind = Fill;
    CGPath path;        // device space: fills, strokes, clears, clips
    CGRect bounds;      // device-space box of what is painted or clipped
    CGColorRGBA color;  // fill colour (fills, text, mask images) or stroke colour (strokes)
    CGFloat lineWidth = 0;
    CGFloat alpha = 1;
    CGBlendMode blendMode = kCGBlendModeNormal;
    bool antialias = true;
    CGColorRGBA shadowColor;
    CGSize shadowOffset;
    CGFloat shadowBlur = 0;
    CGAffineTransform ctm;
    std::string text;  // text ops
    std::string fontName;
    CGFloat fontSize = 0;
    CGImageRef image;  // image and mask ops
    std::vector<CGGradient::Stop> stops;
    CGPoint start, end;  // gradients (linear: device space; radial: user-space centres)
    CGFloat startRadius = 0, endRadius = 0;
    unsigned options = 0;

    static const char* kindName(Kind k);
    // One line: kind, path or box, colour and the state that differs from the defaults, e.g.
    // "stroke M0,0.4 L100,0.4 color=0.8,0.8,0.8,1 width=0.5 aa=off".
    std::string describe() const;
};

class RecordingContext : public CGContext {
public:
    // A recording of `size` points at `scale` pixels per point in UIKit's y-down user space.
    explicit RecordingContext(CGSize size, double scale = 1);
    ~RecordingContext() override;

    const std::vector<DrawOp>& ops() const noexcept { return ops_; }
    std::vector<DrawOp> ops(DrawOp::Kind kind) const;
    // describe() of every operation, one per line.
    std::string log() const;
    void clear() { ops_.clear(); }

    // Records view.drawRect(view.bounds) with this context current.
    static std::unique_ptr<RecordingContext> recordDrawRect(UIView& view, double scale = 1);
    // Records the whole view tree as a snapshot draws it.
    static std::unique_ptr<RecordingContext> recordTree(UIView& view, double scale = 1);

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
    void beginLayer(CGFloat alpha) override;
    void endLayer(CGFloat alpha) override;

private:
    DrawOp base(DrawOp::Kind kind) const;
    std::vector<DrawOp> ops_;
};

}  // namespace platform::ui
