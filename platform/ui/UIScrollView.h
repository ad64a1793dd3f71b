#pragma once
// UIScrollView: a view whose bounds origin is the content offset. Setting the offset tells the
// delegate (scrollViewDidScroll); an animated offset applies at once and the delegate hears the
// end of the scrolling animation 0.3 s later on the run loop's clock.
//
// Drags and pinches come from the automation layer (Automation.h), which drives the
// beginDragging / dragTo / endDragging and beginZooming / zoomTo / endZooming steps:
//   drag:  willBeginDragging, didScroll for every step, didEndDragging(willDecelerate); then,
//          when the offset lies outside the settling range (the content with its insets) or,
//          with paging, off a page: willBeginDecelerating, didScroll at the settled offset,
//          didEndDecelerating. The settled offset is computed after didEndDragging returns,
//          so insets changed there count (a pull-to-refresh header stays shown).
//   pinch: willBeginZooming, didZoom for every step, then the scale is clamped to the limits
//          and didEndZooming(view, scale) follows.
// Without bouncing, dragged offsets stop at the range's edges. Changing the insets at rest brings
// an offset they leave out of range back into it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/UIView.h"

namespace platform::ui {

class UIScrollView;

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView&) {}
    virtual void scrollViewWillBeginDragging(UIScrollView&) {}
    virtual void scrollViewDidEndDragging(UIScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(UIScrollView&) {}
    virtual void scrollViewDidEndDecelerating(UIScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView&) {}
    virtual bool scrollViewShouldScrollToTop(UIScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(UIScrollView&) {}
    // Zooming needs a view; none means the scroll view does not zoom.
    virtual std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZooming(UIScrollView&, UIView* /*view*/) {}
    virtual void scrollViewDidZoom(UIScrollView&) {}
    virtual void scrollViewDidEndZooming(UIScrollView&, UIView* /*view*/, CGFloat /*scale*/) {}
};

class UIScrollView : public UIView {
public:
    static std::shared_ptr<UIScrollView> create(const CGRect& frame = CGRectZero) { return make<UIScrollView>(frame); }
    void initWithFrame(const CGRect& frame) override;

    CGSize contentSize() const noexcept { return contentSize_; }
    virtual void setContentSize(CGSize size);
    CGPoint contentOffset() const { return bounds().origin; }
    // Virtual, with the inset setter, so a text view can correct its insets as it scrolls.
    virtual void setContentOffset(CGPoint offset);
    void setContentOffset(CGPoint offset, bool animated);
    UIEdgeInsets contentInset() const noexcept { return inset_; }
    virtual void setContentInset(const UIEdgeInsets& inset);
    UIEdgeInsets scrollIndicatorInsets() const noexcept { return indicatorInsets_; }
    void setScrollIndicatorInsets(const UIEdgeInsets& i) { indicatorInsets_ = i; }
    // Scrolls the least distance that shows the rectangle (content coordinates).
    void scrollRectToVisible(const CGRect& rect, bool animated);
    void flashScrollIndicators() {}

    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& d) { delegate_ = d; }

    bool bounces() const noexcept { return bounces_; }
    void setBounces(bool b) { bounces_ = b; }
    bool alwaysBounceVertical() const noexcept { return bounceV_; }
    void setAlwaysBounceVertical(bool b) { bounceV_ = b; }
    bool alwaysBounceHorizontal() const noexcept { return bounceH_; }
    void setAlwaysBounceHorizontal(bool b) { bounceH_ = b; }
    bool isPagingEnabled() const noexcept { return paging_; }
    void setPagingEnabled(bool b) { paging_ = b; }
    bool isScrollEnabled() const noexcept { return scrollEnabled_; }
    void setScrollEnabled(bool b) { scrollEnabled_ = b; }
    bool showsHorizontalScrollIndicator() const noexcept { return showsH_; }
    void setShowsHorizontalScrollIndicator(bool b) { showsH_ = b; }
    bool showsVerticalScrollIndicator() const noexcept { return showsV_; }
    void setShowsVerticalScrollIndicator(bool b) { showsV_ = b; }
    bool scrollsToTop() const noexcept { return scrollsToTop_; }
    void setScrollsToTop(bool b) { scrollsToTop_ = b; }
    bool isDirectionalLockEnabled() const noexcept { return directionalLock_; }
    void setDirectionalLockEnabled(bool b) { directionalLock_ = b; }
    double decelerationRate() const noexcept { return deceleration_; }
    void setDecelerationRate(double r) { deceleration_ = r; }
    bool delaysContentTouches() const noexcept { return delaysTouches_; }
    void setDelaysContentTouches(bool b) { delaysTouches_ = b; }
    bool canCancelContentTouches() const noexcept { return cancelsTouches_; }
    void setCanCancelContentTouches(bool b) { cancelsTouches_ = b; }

    bool isTracking() const noexcept { return tracking_; }
    bool isDragging() const noexcept { return dragging_; }
    bool isDecelerating() const noexcept { return decelerating_; }

    // Zooming.
    CGFloat minimumZoomScale() const noexcept { return minZoom_; }
    void setMinimumZoomScale(CGFloat s);
    CGFloat maximumZoomScale() const noexcept { return maxZoom_; }
    void setMaximumZoomScale(CGFloat s);
    CGFloat zoomScale() const noexcept { return zoomScale_; }
    // Clamped to the limits; nothing without a view for zooming. Animated: the end-of-zoom
    // callback comes 0.3 s later on the clock.
    void setZoomScale(CGFloat scale, bool animated = false);
    void zoomToRect(const CGRect& rect, bool animated);
    bool bouncesZoom() const noexcept { return bouncesZoom_; }
    void setBouncesZoom(bool b) { bouncesZoom_ = b; }
    bool isZooming() const noexcept { return zooming_; }
    bool isZoomBouncing() const noexcept { return false; }
    // The delegate's view for zooming, or null.
    std::shared_ptr<UIView> viewForZooming();

    // The range an offset settles in: from (-left inset, -top inset) to the content's far
    // edges plus the insets less the bounds size (never below the start).
    CGPoint minimumContentOffset() const;
    CGPoint maximumContentOffset() const;
    // Where a released drag would come to rest from `offset`.
    CGPoint settledOffset(CGPoint offset) const;

    // Gesture steps (the automation layer drives them). Each answers false when the scroll
    // view cannot do it now (scrolling or zooming off, not dragging, no view to zoom).
    bool beginDragging();
    bool dragTo(CGPoint offset);
    bool endDragging();
    bool beginZooming();
    bool zoomTo(CGFloat scale);
    bool endZooming();

    // The bounds origin is the offset: changing it there scrolls too.
    void setBounds(const CGRect& bounds) override;
    void describeAttributes(std::string& out) const override;
    std::string className() const override { return "UIScrollView"; }

protected:
    // After every offset change, before the delegate hears it (tables lay out their rows here).
    virtual void contentOffsetDidChange() {}
    // Calls `f` with the delegate when it has the scroll view delegate role.
    void tellDelegate(const std::function<void(UIScrollViewDelegate&)>& f) const;

private:
    void tellDidScroll();
    void applyZoom(CGFloat scale);
    CGPoint clampToRange(CGPoint offset) const;
    CGSize contentSize_;
    UIEdgeInsets inset_;
    UIEdgeInsets indicatorInsets_;
    std::weak_ptr<Object> delegate_;
    bool bounces_ = true;
    bool bounceV_ = false;
    bool bounceH_ = false;
    bool paging_ = false;
    bool scrollEnabled_ = true;
    bool showsH_ = true;
    bool showsV_ = true;
    bool scrollsToTop_ = true;
    bool directionalLock_ = false;
    double deceleration_ = 0.998;
    bool delaysTouches_ = true;
    bool cancelsTouches_ = true;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool zooming_ = false;
    CGFloat minZoom_ = 1;
    CGFloat maxZoom_ = 1;
    CGFloat zoomScale_ = 1;
    bool bouncesZoom_ = true;
    uint64_t scrollAnimation_ = 0;
    uint64_t zoomAnimation_ = 0;
    std::shared_ptr<UIView> zoomingView_;
};

}  // namespace platform::ui
