#pragma once
// CALayer: geometry (bounds, position, anchor point, transform), appearance (background,
// corner radius, border, masks-to-bounds, opacity), the shadow (drawn: cast by the shadow path,
// else by the layer's drawn content, blurred over its radius), contents,
// sublayers and recorded animations. Every view has one backing layer that holds the view's
// geometry; the view and the layer stay consistent whichever is changed. Sublayers added by
// code draw above the layer's own content and below the view's subviews.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/CGPath.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/UIColor.h"

namespace platform::ui {

class CAAnimation;
class CGContext;
class UIView;
class CALayer;
using CALayerRef = std::shared_ptr<CALayer>;

// The corners a corner radius rounds.
enum CACornerMask : unsigned {
    kCALayerMinXMinYCorner = 1,
    kCALayerMaxXMinYCorner = 2,
    kCALayerMinXMaxYCorner = 4,
    kCALayerMaxXMaxYCorner = 8,
    kCALayerAllCorners = 15,
};

class CALayer : public Object {
public:
    static CALayerRef layer();
    ~CALayer() override;

    // Geometry. frame = the bounds' box around `position` at the anchor point, transformed.
    CGRect bounds() const noexcept { return bounds_; }
    void setBounds(const CGRect& bounds);
    CGPoint position() const noexcept { return position_; }
    void setPosition(CGPoint position);
    CGPoint anchorPoint() const noexcept { return anchor_; }
    void setAnchorPoint(CGPoint anchor);
    const CATransform3D& transform() const noexcept { return transform_; }
    void setTransform(const CATransform3D& t);
    CGAffineTransform affineTransform() const { return CATransform3DGetAffineTransform(transform_); }
    void setAffineTransform(const CGAffineTransform& t) { setTransform(CATransform3DMakeAffineTransform(t)); }
    CGRect frame() const;
    // With a non-identity transform, the bounds size becomes the size whose transformed box
    // is the frame (when the transform allows it) and the position its centre.
    void setFrame(const CGRect& frame);
    double zPosition() const noexcept { return zPosition_; }
    void setZPosition(double z) { zPosition_ = z; }

    // Appearance.
    const UIColorRef& backgroundColor() const noexcept { return backgroundColor_; }
    void setBackgroundColor(UIColorRef c);
    double cornerRadius() const noexcept { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; }
    // Which corners the radius rounds (all by default).
    unsigned maskedCorners() const noexcept { return maskedCorners_; }
    void setMaskedCorners(unsigned corners) { maskedCorners_ = corners; }
    double borderWidth() const noexcept { return borderWidth_; }
    void setBorderWidth(double w) { borderWidth_ = w; }
    const UIColorRef& borderColor() const noexcept { return borderColor_; }  // black by default
    void setBorderColor(UIColorRef c) { borderColor_ = std::move(c); }
    bool masksToBounds() const noexcept { return masksToBounds_; }
    void setMasksToBounds(bool b) { masksToBounds_ = b; }
    double opacity() const noexcept { return opacity_; }
    void setOpacity(double o);
    bool isHidden() const noexcept { return hidden_; }
    void setHidden(bool h);
    bool isOpaque() const noexcept { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    const CGImageRef& contents() const noexcept { return contents_; }
    void setContents(CGImageRef image) { contents_ = std::move(image); }
    const std::string& name() const noexcept { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    // Shadow, drawn when its opacity and colour are not 0.
    const UIColorRef& shadowColor() const noexcept { return shadowColor_; }  // black by default
    void setShadowColor(UIColorRef c) { shadowColor_ = std::move(c); }
    double shadowOpacity() const noexcept { return shadowOpacity_; }  // 0 by default
    void setShadowOpacity(double o) { shadowOpacity_ = o; }
    CGSize shadowOffset() const noexcept { return shadowOffset_; }  // (0, -3) by default
    void setShadowOffset(CGSize s) { shadowOffset_ = s; }
    double shadowRadius() const noexcept { return shadowRadius_; }  // 3 by default
    void setShadowRadius(double r) { shadowRadius_ = r; }
    const CGPathRef& shadowPath() const noexcept { return shadowPath_; }
    void setShadowPath(CGPathRef p) { shadowPath_ = std::move(p); }

    // Sublayers (layers added by code; the view's subviews are not listed here).
    const std::vector<CALayerRef>& sublayers() const noexcept { return sublayers_; }
    CALayerRef superlayer() const { return superlayer_.lock(); }
    void addSublayer(const CALayerRef& layer);
    void insertSublayerAtIndex(const CALayerRef& layer, size_t index);
    void insertSublayerBelow(const CALayerRef& layer, const CALayerRef& sibling);
    void insertSublayerAbove(const CALayerRef& layer, const CALayerRef& sibling);
    void removeFromSuperlayer();

    // The view this layer backs, if any.
    std::shared_ptr<UIView> delegateView() const { return view_.lock(); }

    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const noexcept { return needsDisplay_; }
    void displayIfNeeded() { needsDisplay_ = false; }

    // Animations. An empty key gets a generated one. Adding under a key in use replaces (and
    // stops) the earlier animation.
    void addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key);
    std::shared_ptr<CAAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();

    // Draws the layer (with its view tree when it backs a view) into the context, in the
    // layer's own coordinates (bounds), ignoring its own position and transform.
    void renderInContext(CGContext& context);
    // The layer's own content over its background: gradient layers paint their gradient.
    virtual void drawInContext(CGContext& context);

    std::string className() const override { return "CALayer"; }
    std::string description() const override;

    CALayer();

private:
    friend class UIView;
    void stopAnimation(const std::string& key, bool finished);
    CGRect bounds_;
    CGPoint position_;
    CGPoint anchor_{0.5, 0.5};
    CATransform3D transform_;
    double zPosition_ = 0;
    UIColorRef backgroundColor_;
    double cornerRadius_ = 0;
    unsigned maskedCorners_ = kCALayerAllCorners;
    double borderWidth_ = 0;
    UIColorRef borderColor_;
    bool masksToBounds_ = false;
    double opacity_ = 1;
    bool hidden_ = false;
    bool opaque_ = false;
    CGImageRef contents_;
    std::string name_;
    UIColorRef shadowColor_;
    double shadowOpacity_ = 0;
    CGSize shadowOffset_{0, -3};
    double shadowRadius_ = 3;
    CGPathRef shadowPath_;
    std::vector<CALayerRef> sublayers_;
    std::weak_ptr<CALayer> superlayer_;
    std::weak_ptr<UIView> view_;
    UIView* viewRaw_ = nullptr;  // set while the owning view lives (geometry callbacks)
    bool needsDisplay_ = false;
    std::map<std::string, std::shared_ptr<CAAnimation>> animations_;
    std::vector<std::string> animationOrder_;
    unsigned long long keyCounter_ = 0;
};

// A rounded rectangle path (radius clamped to half the shorter side) rounding the given
// corners; a plain rectangle for 0.
CGPath roundedRectPath(const CGRect& rect, double radius, unsigned corners = kCALayerAllCorners);

}  // namespace platform::ui
