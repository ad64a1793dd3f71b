#pragma once
// UIView: a rectangle in a tree of views, with a backing layer that keeps its geometry.
//
// Construction is two-phase so that subclasses take part, as initWithFrame: does:
//   auto v = UIView::make<MyView>(CGRectMake(0, 0, 100, 40));   // new MyView, then initWithFrame
// A subclass overrides initWithFrame (calling the base first) and, for its own layer class,
// makeLayer(). Views own their subviews; the superview and the owning controller are weak.
//
// Events: hitTest/pointInside pick the view under a point; UIWindow::sendTap delivers a tap
// to, in this order, a tap recognizer, an enabled control, a selectable view (selectForTap,
// which table cells answer) or the responder chain.
//
// Animations: the static animate... calls apply final values at once, record the animation
// (AnimationLog) and its changed key paths as layer animations, and call the completion on the
// run loop's clock after delay + duration.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/CALayer.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIResponder.h"
#include "platform/ui/UITypes.h"

namespace platform::ui {

class UIEvent;
class UIGestureRecognizer;
class UIWindow;
class UIView;
using UIViewRef = std::shared_ptr<UIView>;

class UIView : public UIResponder {
public:
    template <class T = UIView, class... A>
    static std::shared_ptr<T> make(const CGRect& frame = CGRectZero, A&&... args) {
        auto v = std::make_shared<T>(std::forward<A>(args)...);
        v->initWithFrame(frame);
        return v;
    }
    static UIViewRef create(const CGRect& frame = CGRectZero) { return make<UIView>(frame); }

    UIView();
    ~UIView() override;

    // Set-up. Overrides call the base first.
    virtual void initWithFrame(const CGRect& frame);
    // Nib loading calls this after a view's outlets are set (nib factories call it by hand).
    virtual void awakeFromNib() {}
    // +layerClass: the backing layer made in initWithFrame.
    virtual CALayerRef makeLayer() const;

    // Geometry (kept in the layer; frame is derived from center, bounds and transform).
    CGRect frame() const;
    virtual void setFrame(const CGRect& frame);
    CGRect bounds() const;
    virtual void setBounds(const CGRect& bounds);
    CGPoint center() const;
    virtual void setCenter(CGPoint center);
    CGAffineTransform transform() const;
    virtual void setTransform(const CGAffineTransform& transform);
    const CALayerRef& layer() const noexcept { return layer_; }

    // Hierarchy.
    UIViewRef superview() const { return superview_.lock(); }
    const std::vector<UIViewRef>& subviews() const noexcept { return subviews_; }
    std::shared_ptr<UIWindow> window() const;
    // Adding a view that is already a subview brings it to the front.
    void addSubview(const UIViewRef& view);
    void insertSubviewAtIndex(const UIViewRef& view, size_t index);
    void insertSubviewAbove(const UIViewRef& view, const UIViewRef& sibling);
    void insertSubviewBelow(const UIViewRef& view, const UIViewRef& sibling);
    void bringSubviewToFront(const UIViewRef& view);
    void sendSubviewToBack(const UIViewRef& view);
    void exchangeSubviewAtIndex(size_t a, size_t b);
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;  // a view is its own descendant
    virtual void didAddSubview(UIView& subview);
    virtual void willRemoveSubview(UIView& subview);
    virtual void willMoveToSuperview(UIView* newSuperview);
    virtual void didMoveToSuperview();
    virtual void willMoveToWindow(UIWindow* newWindow);
    virtual void didMoveToWindow();

    int tag() const noexcept { return tag_; }
    virtual void setTag(int tag);
    // Depth first, the view itself first, subviews in order.
    UIViewRef viewWithTag(int tag);

    // Appearance.
    bool isHidden() const;
    virtual void setHidden(bool hidden);
    double alpha() const;
    virtual void setAlpha(double alpha);
    UIColorRef backgroundColor() const;
    virtual void setBackgroundColor(UIColorRef color);
    bool isOpaque() const;
    void setOpaque(bool opaque);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    bool isUserInteractionEnabled() const noexcept { return userInteraction_; }
    virtual void setUserInteractionEnabled(bool enabled) { userInteraction_ = enabled; }
    bool isMultipleTouchEnabled() const noexcept { return multipleTouch_; }
    void setMultipleTouchEnabled(bool b) { multipleTouch_ = b; }
    bool isExclusiveTouch() const noexcept { return exclusiveTouch_; }
    void setExclusiveTouch(bool b) { exclusiveTouch_ = b; }
    UIViewContentMode contentMode() const noexcept { return contentMode_; }
    virtual void setContentMode(UIViewContentMode mode);
    UIViewAutoresizing autoresizingMask() const noexcept { return autoresizingMask_; }
    void setAutoresizingMask(UIViewAutoresizing mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const noexcept { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool b) { autoresizesSubviews_ = b; }

    // Layout. A view starts needing layout; a layout pass (layoutIfNeeded, or the pass the
    // window schedules on the run loop) runs layoutSubviews where needed, top down.
    void setNeedsLayout();
    bool needsLayout() const noexcept { return needsLayout_; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    // The size the view would like within `size`; the current size by default.
    virtual CGSize sizeThatFits(CGSize size) const;
    // Resizes to sizeThatFits(current size), keeping the frame's origin.
    virtual void sizeToFit();
    // Applies the autoresizing mask after the superview's bounds changed from oldSize.
    void resizeWithOldSuperviewSize(CGSize oldSize);

    // Drawing. drawRect: draws the view's own content into UIGraphicsGetCurrentContext().
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const CGRect& rect);
    bool needsDisplay() const noexcept { return needsDisplay_; }
    int displayRequestCount() const noexcept { return displayRequests_; }
    void clearNeedsDisplay() { needsDisplay_ = false; }
    virtual void drawRect(const CGRect& rect);

    // Coordinates. A null view means the window (or the root of the tree when not in one).
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(const CGRect& rect, const UIView* view) const;
    CGRect convertRectFromView(const CGRect& rect, const UIView* view) const;
    CGPoint convertPointToSuperview(CGPoint point) const;
    CGPoint convertPointFromSuperview(CGPoint point) const;

    // Hit testing: hidden, non-interactive and nearly transparent (alpha < 0.01) views and
    // points outside the bounds find nothing; later subviews are asked first.
    virtual UIViewRef hitTest(CGPoint point, UIEvent* event);
    virtual bool pointInside(CGPoint point, UIEvent* event) const;

    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const noexcept {
        return recognizers_;
    }

    // A tap that reached no recognizer or control may select the view (table cells answer
    // true after selecting themselves); false passes it on.
    virtual bool selectForTap() { return false; }

    // The controller that owns this view as its main view: the next responder before the
    // superview.
    void setViewController(const std::shared_ptr<UIResponder>& controller) { controller_ = controller; }
    UIResponderRef viewController() const { return controller_.lock(); }
    UIResponderRef nextResponder() const override;
    // Resigns the first responder when it is this view or inside it.
    bool endEditing(bool force);

    // Block animations.
    using Animations = std::function<void()>;
    using Completion = std::function<void(bool finished)>;
    static void animateWithDuration(double duration, const Animations& animations);
    static void animateWithDuration(double duration, const Animations& animations, Completion completion);
    static void animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
                                    const Animations& animations, Completion completion);
    static void transitionWithView(const UIViewRef& view, double duration, UIViewAnimationOptions options,
                                   Animations animations, Completion completion);
    // beginAnimations:context: ... commitAnimations. Setters apply to the innermost open one.
    static void beginAnimations(const std::string& animationID = {});
    static void commitAnimations();
    static void setAnimationDuration(double duration);
    static void setAnimationDelay(double delay);
    static void setAnimationCurve(UIViewAnimationCurve curve);
    static void setAnimationRepeatCount(double count);
    static void setAnimationBeginsFromCurrentState(bool b);
    static void setAnimationWillStart(std::function<void(const std::string& animationID)> callback);
    static void setAnimationDidStop(std::function<void(const std::string& animationID, bool finished)> callback);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    // Every block animation's duration and delay from now on times `scale` (> 0), so that a
    // check of a live display can watch a short animation frame by frame on a busy machine.
    static void setAnimationTimeScaleForTesting(double scale);
    static void performWithoutAnimation(const Animations& actions);
    // Whether an animation block is open (setters record their changes in it).
    static bool isInAnimationBlock();

    // Inspection: extra " key=value" fields for the tree dump, and the text a finder matches.
    virtual void describeAttributes(std::string& out) const;
    virtual std::string displayedText() const { return {}; }

    std::string className() const override { return "UIView"; }
    // "<UIView: 0x...; frame = (0 0; 320 480); tag = 3>"
    std::string description() const override;

protected:
    // Called by the layer when the bounds size changed.
    virtual void boundsSizeDidChange(CGSize oldSize);
    // Records an animated change of `keyPath` when inside an animation block.
    void noteAnimatedChange(const char* keyPath);

private:
    friend class CALayer;
    void insertAt(const UIViewRef& view, size_t index);
    void notifyWillMoveToWindow(UIWindow* newWindow);
    void notifyDidMoveToWindow();
    CALayerRef layer_;
    std::weak_ptr<UIView> superview_;
    std::vector<UIViewRef> subviews_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
    std::weak_ptr<UIResponder> controller_;
    int tag_ = 0;
    bool userInteraction_ = true;
    bool multipleTouch_ = false;
    bool exclusiveTouch_ = false;
    UIViewContentMode contentMode_ = UIViewContentModeScaleToFill;
    UIViewAutoresizing autoresizingMask_ = UIViewAutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    bool needsDisplay_ = false;
    int displayRequests_ = 0;
};

// "(x y; w h)" as the platform's descriptions write frames.
std::string frameText(const CGRect& r);

}  // namespace platform::ui
