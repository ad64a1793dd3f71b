/*
 * Implements the view tree. Geometry lives in the backing layer, and each animatable setter
 * reports its key path to noteAnimatedChange before changing it. Insertion and removal run the
 * superview and window hooks in a fixed order around the change to subviews_ and superview_, then
 * mark layout as needed for the window's scheduled pass or layoutIfNeeded. Coordinate conversion
 * climbs to the root through each view's center, bounds, anchor point and transform, then descends
 * the other view's chain.
 */
#include "platform/ui/UIView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIWindow.h"

namespace platform::ui {

std::string frameText(const CGRect& r) {
    return "(" + formatCGFloat(r.origin.x) + " " + formatCGFloat(r.origin.y) + "; " + formatCGFloat(r.size.width) +
           " " + formatCGFloat(r.size.height) + ")";
}

UIView::UIView() : layer_(std::make_shared<CALayer>()) {}

// The layer may outlive this view through other owners, so its raw back pointer is cleared, but
// only if it still points here.
UIView::~UIView() {
    if (layer_ && layer_->viewRaw_ == this) layer_->viewRaw_ = nullptr;
}

CALayerRef UIView::makeLayer() const { return std::make_shared<CALayer>(); }

// The layer made by the constructor is replaced here because the virtual makeLayer reaches a
// subclass override only after construction. A null result falls back to a plain CALayer.
void UIView::initWithFrame(const CGRect& frame) {
    layer_ = makeLayer();
    if (!layer_) layer_ = std::make_shared<CALayer>();
    layer_->view_ = selfAs<UIView>();
    layer_->viewRaw_ = this;
    // The frame becomes bounds at origin zero plus a center position; e.g. frame (10, 20, 100, 40)
    // gives bounds (0, 0, 100, 40) and position (60, 40). Standardizing first turns a negative
    // width or height into a positive one.
    CGRect f = CGRectStandardize(frame);
    layer_->setBounds(CGRectMake(0, 0, f.size.width, f.size.height));
    layer_->setPosition({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});
}

// ---- geometry ----

CGRect UIView::frame() const { return layer_->frame(); }

void UIView::setFrame(const CGRect& frame) {
    // Reported before the layer changes, so an open animation block can record it.
    noteAnimatedChange("frame");
    layer_->setFrame(frame);
}

CGRect UIView::bounds() const { return layer_->bounds(); }

void UIView::setBounds(const CGRect& bounds) {
    noteAnimatedChange("bounds");
    layer_->setBounds(bounds);
}

CGPoint UIView::center() const { return layer_->position(); }

void UIView::setCenter(CGPoint center) {
    noteAnimatedChange("position");
    layer_->setPosition(center);
}

CGAffineTransform UIView::transform() const { return layer_->affineTransform(); }

void UIView::setTransform(const CGAffineTransform& transform) {
    noteAnimatedChange("transform");
    layer_->setAffineTransform(transform);
}

// Iterates a copy, because a subview's resize may add or remove subviews. Layout is requested even
// when autoresizing is off.
void UIView::boundsSizeDidChange(CGSize oldSize) {
    if (autoresizesSubviews_) {
        auto subs = subviews_;
        for (auto& s : subs) s->resizeWithOldSuperviewSize(oldSize);
    }
    setNeedsLayout();
}

namespace {
// One axis of the autoresizing rule: the change of the superview's length is shared by the
// flexible parts (leading margin, length, trailing margin) in proportion to their current
// values, or evenly when those are all zero.
void resizeAxis(bool flexLead, bool flexSize, bool flexTrail, double oldSuper, double newSuper, double& origin,
                double& size) {
    // Example: superview width 300 to 400, x 50, width 100, with flexible width and right margin.
    // trail is 150 and sum is 250, so width gains 100*100/250 = 40 and x stays 50. The right
    // margin takes the other 60 implicitly.
    double delta = newSuper - oldSuper;
    if (delta == 0) return;
    double lead = origin, trail = oldSuper - origin - size;
    int count = (flexLead ? 1 : 0) + (flexSize ? 1 : 0) + (flexTrail ? 1 : 0);
    if (count == 0) return;
    double sum = (flexLead ? lead : 0) + (flexSize ? size : 0) + (flexTrail ? trail : 0);
    // When every flexible part is zero, each gets delta / count; e.g. a zero-width view with only
    // its width flexible grows by the whole delta.
    auto share = [&](double part) { return sum != 0 ? delta * part / sum : delta / count; };
    double dLead = flexLead ? share(lead) : 0;
    double dSize = flexSize ? share(size) : 0;
    origin += dLead;
    size += dSize;
}
}  // namespace

void UIView::resizeWithOldSuperviewSize(CGSize oldSize) {
    auto sup = superview();
    if (!sup || autoresizingMask_ == UIViewAutoresizingNone) return;
    CGSize newSize = sup->bounds().size;
    CGRect f = frame();
    double x = f.origin.x, y = f.origin.y, w = f.size.width, h = f.size.height;
    resizeAxis(autoresizingMask_ & UIViewAutoresizingFlexibleLeftMargin,
               autoresizingMask_ & UIViewAutoresizingFlexibleWidth,
               autoresizingMask_ & UIViewAutoresizingFlexibleRightMargin, oldSize.width, newSize.width, x, w);
    resizeAxis(autoresizingMask_ & UIViewAutoresizingFlexibleTopMargin,
               autoresizingMask_ & UIViewAutoresizingFlexibleHeight,
               autoresizingMask_ & UIViewAutoresizingFlexibleBottomMargin, oldSize.height, newSize.height, y, h);
    // Sizes are clamped at zero so a shrinking superview cannot give a negative frame. setFrame is
    // skipped when nothing moved.
    CGRect nf = CGRectMake(x, y, std::max(0.0, w), std::max(0.0, h));
    if (!CGRectEqualToRect(nf, f)) setFrame(nf);
}

// ---- hierarchy ----

std::shared_ptr<UIWindow> UIView::window() const {
    // Climbs to the root. Only a root that is a UIWindow counts, so a detached tree has no window.
    const UIView* v = this;
    UIViewRef up = superview();
    while (up) {
        v = up.get();
        up = up->superview();
    }
    auto* w = dynamic_cast<const UIWindow*>(v);
    if (!w) return nullptr;
    return std::const_pointer_cast<UIWindow>(std::static_pointer_cast<const UIWindow>(w->shared_from_this()));
}

// Hooks run on the parent first, then on each subview over a copy of the list, so a hook that
// changes the list does not disturb the walk.
void UIView::notifyWillMoveToWindow(UIWindow* newWindow) {
    willMoveToWindow(newWindow);
    auto subs = subviews_;
    for (auto& s : subs) s->notifyWillMoveToWindow(newWindow);
}

void UIView::notifyDidMoveToWindow() {
    didMoveToWindow();
    auto subs = subviews_;
    for (auto& s : subs) s->notifyDidMoveToWindow();
}

void UIView::insertAt(const UIViewRef& view, size_t index) {
    // A null view, this view, or any ancestor of this view is refused, since inserting it would
    // make a cycle.
    if (!view || view.get() == this || isDescendantOfView(view.get())) return;
    UIViewRef keep = view;
    if (view->superview().get() == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t old = static_cast<size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing shifts later entries down, so a target past the old slot moves back by one. E.g.
        // with four subviews, old 1, addSubview's index 4 becomes 3, the end of the shortened
        // list.
        if (index > old) --index;
        subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
        return;
    }
    // Detaching first runs the old parent's removal hooks. Both windows are read before the
    // insert, so the window hooks fire only when the window really changes.
    view->removeFromSuperview();
    auto oldWindow = view->window();
    auto newWindow = window();
    // Order for a new parent: willMoveToSuperview, willMoveToWindow, insert, link superview_,
    // didMoveToSuperview, didMoveToWindow, then didAddSubview on this view.
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow) view->notifyWillMoveToWindow(newWindow.get());
    subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
    view->superview_ = selfAs<UIView>();
    view->didMoveToSuperview();
    if (oldWindow != newWindow) view->notifyDidMoveToWindow();
    didAddSubview(*view);
    setNeedsLayout();
    // A view that arrives still needing layout gets a pass scheduled once it is in a window.
    if (newWindow && view->needsLayout()) UIWindow::scheduleLayoutPass();
}

void UIView::addSubview(const UIViewRef& view) { insertAt(view, subviews_.size()); }

void UIView::insertSubviewAtIndex(const UIViewRef& view, size_t index) { insertAt(view, index); }

void UIView::insertSubviewAbove(const UIViewRef& view, const UIViewRef& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end()) {
        addSubview(view);
        return;
    }
    insertAt(view, static_cast<size_t>(it - subviews_.begin()) + 1);
}

void UIView::insertSubviewBelow(const UIViewRef& view, const UIViewRef& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end()) {
        addSubview(view);
        return;
    }
    insertAt(view, static_cast<size_t>(it - subviews_.begin()));
}

void UIView::bringSubviewToFront(const UIViewRef& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // Copied before erasing, because `view` may refer to the very element being erased.
    UIViewRef keep = view;
    subviews_.erase(it);
    subviews_.push_back(keep);
}

void UIView::sendSubviewToBack(const UIViewRef& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    UIViewRef keep = view;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
}

void UIView::exchangeSubviewAtIndex(size_t a, size_t b) {
    if (a < subviews_.size() && b < subviews_.size()) std::swap(subviews_[a], subviews_[b]);
}

void UIView::removeFromSuperview() {
    auto sup = superview();
    if (!sup) return;
    // Keeps this view alive while it leaves subviews_, which may hold its last owner.
    UIViewRef self = selfAs<UIView>();
    // A first responder inside the leaving branch resigns before any hook runs.
    auto first = UIResponder::currentFirstResponder();
    if (auto fv = std::dynamic_pointer_cast<UIView>(first); fv && fv->isDescendantOfView(this))
        fv->resignFirstResponder();
    auto oldWindow = window();
    // Order: the parent's willRemoveSubview, willMoveToSuperview(nullptr),
    // willMoveToWindow(nullptr) when in a window, unlink, didMoveToSuperview, didMoveToWindow,
    // then the old parent is marked for layout.
    sup->willRemoveSubview(*this);
    willMoveToSuperview(nullptr);
    if (oldWindow) notifyWillMoveToWindow(nullptr);
    auto it = std::find(sup->subviews_.begin(), sup->subviews_.end(), self);
    if (it != sup->subviews_.end()) sup->subviews_.erase(it);
    superview_.reset();
    didMoveToSuperview();
    if (oldWindow) notifyDidMoveToWindow();
    sup->setNeedsLayout();
}

// Walks up from this view itself, so a view counts as its own descendant; a null view never
// matches.
bool UIView::isDescendantOfView(const UIView* view) const {
    if (!view) return false;
    for (const UIView* v = this; v;) {
        if (v == view) return true;
        auto up = v->superview();
        v = up.get();
    }
    return false;
}

void UIView::didAddSubview(UIView&) {}
void UIView::willRemoveSubview(UIView&) {}
void UIView::willMoveToSuperview(UIView*) {}
void UIView::didMoveToSuperview() {}
void UIView::willMoveToWindow(UIWindow*) {}
void UIView::didMoveToWindow() {
    // A layout request made while the view was outside a window is scheduled here.
    if (needsLayout_ && window()) UIWindow::scheduleLayoutPass();
}

void UIView::setTag(int tag) { tag_ = tag; }

UIViewRef UIView::viewWithTag(int tag) {
    // This view is checked before its subviews, so with the default tag 0, a call for tag 0
    // returns the receiver.
    if (tag_ == tag) return selfAs<UIView>();
    for (auto& s : subviews_)
        if (auto found = s->viewWithTag(tag)) return found;
    return nullptr;
}

// ---- appearance ----

bool UIView::isHidden() const { return layer_->isHidden(); }
void UIView::setHidden(bool hidden) { layer_->setHidden(hidden); }
double UIView::alpha() const { return layer_->opacity(); }
void UIView::setAlpha(double alpha) {
    noteAnimatedChange("opacity");
    layer_->setOpacity(alpha);
}
UIColorRef UIView::backgroundColor() const { return layer_->backgroundColor(); }
void UIView::setBackgroundColor(UIColorRef color) {
    noteAnimatedChange("backgroundColor");
    layer_->setBackgroundColor(std::move(color));
}
bool UIView::isOpaque() const { return layer_->isOpaque(); }
void UIView::setOpaque(bool opaque) { layer_->setOpaque(opaque); }
bool UIView::clipsToBounds() const { return layer_->masksToBounds(); }
void UIView::setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
void UIView::setContentMode(UIViewContentMode mode) { contentMode_ = mode; }

// ---- layout and drawing ----

void UIView::setNeedsLayout() {
    // The flag is set even outside a window. A pass is scheduled only when there is a window;
    // otherwise didMoveToWindow schedules it later.
    needsLayout_ = true;
    if (window()) UIWindow::scheduleLayoutPass();
}

// The flag is cleared before layoutSubviews, so a setNeedsLayout from inside it marks the view
// again. Subviews are visited whether or not this view needed layout.
void UIView::layoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
    }
    auto subs = subviews_;
    for (auto& s : subs) s->layoutIfNeeded();
}

CGSize UIView::sizeThatFits(CGSize) const { return bounds().size; }

void UIView::sizeToFit() {
    CGRect f = frame();
    CGSize s = sizeThatFits(bounds().size);
    setFrame(CGRectMake(f.origin.x, f.origin.y, s.width, s.height));
}

void UIView::setNeedsDisplay() {
    needsDisplay_ = true;
    ++displayRequests_;
    layer_->setNeedsDisplay();
}

void UIView::setNeedsDisplayInRect(const CGRect&) { setNeedsDisplay(); }

void UIView::drawRect(const CGRect&) {}

// ---- coordinates ----

CGPoint UIView::convertPointToSuperview(CGPoint p) const {
    // Goes from bounds space to superview space: offset from the anchor inside bounds, apply the
    // transform, add the center. Example: bounds (0, 0, 100, 40), anchor (0.5, 0.5), center (60,
    // 30), identity: (0, 0) becomes (-50, -20), then (10, 10).
    CGRect b = bounds();
    CGPoint a = layer_->anchorPoint();
    CGPoint local{p.x - (b.origin.x + b.size.width * a.x), p.y - (b.origin.y + b.size.height * a.y)};
    CGPoint t = CGPointApplyAffineTransform(local, transform());
    CGPoint c = center();
    return {c.x + t.x, c.y + t.y};
}

CGPoint UIView::convertPointFromSuperview(CGPoint p) const {
    CGRect b = bounds();
    CGPoint a = layer_->anchorPoint();
    CGPoint c = center();
    CGPoint t{p.x - c.x, p.y - c.y};
    CGPoint local = CGPointApplyAffineTransform(t, CGAffineTransformInvert(transform()));
    return {local.x + b.origin.x + b.size.width * a.x, local.y + b.origin.y + b.size.height * a.y};
}

namespace {
// The chain from the root down to `v`.
std::vector<const UIView*> chainFromRoot(const UIView* v) {
    std::vector<const UIView*> chain;
    while (v) {
        chain.push_back(v);
        auto up = v->superview();
        v = up.get();
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}
}  // namespace

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const {
    // Up to the root, then down to the other view.
    auto mine = chainFromRoot(this);
    // Index 0 is the root, which is not converted, so the point ends in root coordinates; a null
    // target stops there.
    for (size_t i = mine.size(); i-- > 1;) point = mine[i]->convertPointToSuperview(point);
    if (!view) return point;
    auto theirs = chainFromRoot(view);
    // Descends from the root's first child down to the target, converting at each step.
    for (size_t i = 1; i < theirs.size(); ++i) point = theirs[i]->convertPointFromSuperview(point);
    return point;
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const {
    // With a target, this is that view's forward conversion. With null, the point is taken as root
    // coordinates and brought down.
    if (view) return view->convertPointToView(point, this);
    auto mine = chainFromRoot(this);
    for (size_t i = 1; i < mine.size(); ++i) point = mine[i]->convertPointFromSuperview(point);
    return point;
}

namespace {
// Smallest upright rectangle holding all four corners, so a rotated view converts a rect to its
// enclosing box.
CGRect boxOf(const CGPoint (&pts)[4]) {
    double x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const auto& p : pts) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
}  // namespace

CGRect UIView::convertRectToView(const CGRect& rect, const UIView* view) const {
    CGRect r = CGRectStandardize(rect);
    CGPoint pts[4] = {convertPointToView(r.origin, view),
                      convertPointToView({r.origin.x + r.size.width, r.origin.y}, view),
                      convertPointToView({r.origin.x, r.origin.y + r.size.height}, view),
                      convertPointToView({r.origin.x + r.size.width, r.origin.y + r.size.height}, view)};
    return boxOf(pts);
}

CGRect UIView::convertRectFromView(const CGRect& rect, const UIView* view) const {
    CGRect r = CGRectStandardize(rect);
    CGPoint pts[4] = {convertPointFromView(r.origin, view),
                      convertPointFromView({r.origin.x + r.size.width, r.origin.y}, view),
                      convertPointFromView({r.origin.x, r.origin.y + r.size.height}, view),
                      convertPointFromView({r.origin.x + r.size.width, r.origin.y + r.size.height}, view)};
    return boxOf(pts);
}

// ---- events ----

bool UIView::pointInside(CGPoint point, UIEvent*) const { return CGRectContainsPoint(bounds(), point); }

UIViewRef UIView::hitTest(CGPoint point, UIEvent* event) {
    if (isHidden() || !userInteraction_ || alpha() < 0.01) return nullptr;
    if (!pointInside(point, event)) return nullptr;
    auto subs = subviews_;
    // Later subviews lie on top and are asked first, each with the point in its own coordinates.
    // The receiver wins only if no subview does.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        CGPoint p = (*it)->convertPointFromSuperview(point);
        if (auto hit = (*it)->hitTest(p, event)) return hit;
    }
    return selfAs<UIView>();
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recognizer belongs to one view at a time: it is taken from its old view first, and a
    // second add to the same view does nothing.
    if (auto old = recognizer->view(); old && old.get() != this) old->removeGestureRecognizer(recognizer);
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
    recognizers_.push_back(recognizer);
    recognizer->attachToView(selfAs<UIView>());
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    recognizers_.erase(it);
    recognizer->attachToView(nullptr);
}

UIResponderRef UIView::nextResponder() const {
    if (auto c = controller_.lock()) return c;
    return superview();
}

bool UIView::endEditing(bool) {
    auto first = std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder());
    // Returns true when no first responder lies inside this view; otherwise it returns the result
    // of resignFirstResponder.
    if (!first || !first->isDescendantOfView(this)) return true;
    return first->resignFirstResponder();
}

// ---- inspection ----

void UIView::describeAttributes(std::string&) const {}

std::string UIView::description() const {
    char addr[32];
    // Tag and hidden appear only when set.
    std::snprintf(addr, sizeof addr, "%p", static_cast<const void*>(this));
    std::string out = "<" + className() + ": " + addr + "; frame = " + frameText(frame());
    if (tag_) out += "; tag = " + std::to_string(tag_);
    if (isHidden()) out += "; hidden = YES";
    return out + ">";
}

}  // namespace platform::ui
