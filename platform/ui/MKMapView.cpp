/*
 * Keeps the visible region in region_ and derives the rest from it: the visible map rectangle, the
 * zoom scale copied into a hidden, non-interactive scroll view, and each annotation view's centre
 * through convertCoordinateToPointToView. Annotation views come from the delegate or a default pin
 * and are listed in shown_ beside their annotation. On removal they go to reusable_ when they have
 * a reuse identifier. At most one annotation is selected, and the user's position becomes an
 * annotation once a fix arrives. Drawing uses street tile images when all of them load, else a
 * plain grid.
 */
#include "platform/ui/MKMapView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Format.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"

namespace platform::ui {

// ---- MKAnnotationView ----

void MKAnnotationView::initWithAnnotation(const MKAnnotationRef& annotation, std::string reuseIdentifier) {
    // The frame starts at zero; a subclass sets its own size afterwards, as the pin does.
    initWithFrame(CGRectZero);
    reuseIdentifier_ = std::move(reuseIdentifier);
    setAnnotation(annotation);
}

void MKAnnotationView::setCenterOffset(CGPoint offset) {
    centerOffset_ = offset;
    // The map's layout reruns placeAnnotationViews, which applies the new offset.
    if (auto map = mapView()) map->setNeedsLayout();
}

void MKAnnotationView::describeAttributes(std::string& out) const {
    UIView::describeAttributes(out);
    if (selected_) out += " selected";
    if (!enabled_) out += " disabled";
}

// ---- MKPinAnnotationView ----

void MKPinAnnotationView::initWithAnnotation(const MKAnnotationRef& annotation, std::string reuseIdentifier) {
    MKAnnotationView::initWithAnnotation(annotation, std::move(reuseIdentifier));
    // Horizontally, the view's centre lands 8 points right of the map point and its left edge 16
    // points left of the centre. The foot, at x 8 in the view, therefore sits exactly on the
    // point.
    setFrame(CGRectMake(0, 0, 32, 39));
    setBackgroundColor(UIColor::clearColor());
    // The pin's foot, 8 points right of its left edge, marks the point.
    setCenterOffset(CGPointMake(8, -16));
}

void MKPinAnnotationView::setPinColor(MKPinAnnotationColor c) {
    pinColor_ = c;
    setNeedsDisplay();
}

void MKPinAnnotationView::drawRect(const CGRect&) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    static const double kColours[3][3] = {{0.85, 0.1, 0.1}, {0.1, 0.7, 0.2}, {0.6, 0.2, 0.8}};
    // A colour value outside the table's range takes the nearest end row.
    const double* c = kColours[std::clamp(static_cast<int>(pinColor_), 0, 2)];
    ctx->setRGBStrokeColor(0.2, 0.2, 0.2, 1);
    ctx->setLineWidth(2);
    ctx->moveToPoint(8, 12);
    // The stem is drawn first and the head after it, so the head covers the top of the stem.
    ctx->addLineToPoint(8, 37);
    ctx->strokePath();
    ctx->setRGBFillColor(c[0], c[1], c[2], 1);
    ctx->fillEllipseInRect(CGRectMake(2, 1, 12, 12));
}

void MKPinAnnotationView::describeAttributes(std::string& out) const {
    MKAnnotationView::describeAttributes(out);
    out += platform::fmt(" pin=%d", static_cast<int>(pinColor_));
    if (animatesDrop_) out += " drops";
}

// ---- MKMapView ----

void MKMapView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setClipsToBounds(true);
    scroll_ = UIScrollView::create(bounds());
    scroll_->setUserInteractionEnabled(false);
    // The zoom limits are set wide to take whatever scale updateZoomScale sets at any zoom.
    scroll_->setMinimumZoomScale(1e-12);
    scroll_->setMaximumZoomScale(1e12);
    zoomContent_ = UIView::create(CGRectMake(0, 0, 1, 1));
    zoomContent_->setHidden(true);
    scroll_->setDelegate(selfAs<MKMapView>());
    scroll_->addSubview(zoomContent_);
    addSubview(scroll_);
}

MKMapViewDelegate* MKMapView::delegateRole() const {
    auto d = delegate_.lock();
    // Returns null when the delegate has gone or lacks the delegate role; callers then skip the
    // call.
    return d ? dynamic_cast<MKMapViewDelegate*>(d.get()) : nullptr;
}

MKCoordinateRegion MKMapView::fittedRegion(const MKCoordinateRegion& region) const {
    const CGSize size = bounds().size;
    MKMapRect rect = MKMapRectForCoordinateRegion(region);
    // With no view size or an empty rectangle there is nothing to match, so the region is kept as
    // given.
    if (size.width <= 0 || size.height <= 0 || rect.size.width <= 0 || rect.size.height <= 0) return region;
    // Keep the centre; widen whichever side falls short of the view's aspect.
    const double aspect = size.width / size.height;
    const MKMapPoint c{rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2};
    double w = rect.size.width, h = rect.size.height;
    // For example, a 320×160 view (aspect 2) and a 100×100 rectangle give w = 200; a 100×400 view
    // (aspect 0.25) and the same rectangle give h = 400. Both sides are then capped at the world's
    // side.
    if (w / h < aspect) w = h * aspect;
    else h = w / aspect;
    w = std::min(w, kMKMapWorldSide);
    h = std::min(h, kMKMapWorldSide);
    MKCoordinateRegion fitted = MKCoordinateRegionForMapRect(MKMapRectMake(c.x - w / 2, c.y - h / 2, w, h));
    // The caller's centre is kept exactly, not one taken back through the projection.
    fitted.center = region.center;
    return fitted;
}

void MKMapView::setRegion(const MKCoordinateRegion& region, bool animated) {
    if (!CLLocationCoordinate2DIsValid(region.center)) return;
    // The negated tests reject NaN spans as well as zero and negative ones.
    if (!(region.span.latitudeDelta > 0) || !(region.span.longitudeDelta > 0)) return;
    applyRegion(fittedRegion(region), animated);
}

void MKMapView::setCenterCoordinate(CLLocationCoordinate2D center, bool animated) {
    if (!CLLocationCoordinate2DIsValid(center)) return;
    // Keeps the current span and does not fit it again.
    applyRegion({center, region_.span}, animated);
}

void MKMapView::applyRegion(const MKCoordinateRegion& region, bool animated) {
    // Will-change runs before region_ is replaced, so the delegate still sees the old region.
    // Did-change runs last, after the pins have moved and a redraw has been requested.
    if (auto* d = delegateRole()) d->mapViewRegionWillChangeAnimated(*this, animated);
    region_ = region;
    updateZoomScale();
    // An animated change is recorded as a view animation of the pins' moves.
    if (animated) {
        UIView::beginAnimations(kMKMapViewRegionAnimation);
        UIView::setAnimationDuration(0.3);
    }
    placeAnnotationViews();
    if (animated) UIView::commitAnimations();
    setNeedsDisplay();
    if (auto* d = delegateRole()) d->mapViewRegionDidChangeAnimated(*this, animated);
}

MKMapRect MKMapView::visibleMapRect() const { return MKMapRectForCoordinateRegion(region_); }

void MKMapView::setVisibleMapRect(const MKMapRect& rect, bool animated) {
    if (MKMapRectIsNull(rect)) return;
    setRegion(MKCoordinateRegionForMapRect(rect), animated);
}

void MKMapView::updateZoomScale() {
    const MKMapRect visible = visibleMapRect();
    if (visible.size.width <= 0 || bounds().size.width <= 0) return;
    // The scale grows as the visible width shrinks, that is, as the map zooms in.
    scroll_->setZoomScale(bounds().size.width / visible.size.width * 1048576.0);
}

CGPoint MKMapView::convertCoordinateToPointToView(CLLocationCoordinate2D coordinate, const UIView* view) const {
    const MKMapRect visible = visibleMapRect();
    const MKMapPoint p = MKMapPointForCoordinate(coordinate);
    const CGSize size = bounds().size;
    CGPoint local{0, 0};
    if (visible.size.width > 0 && visible.size.height > 0) {
        // The mapping is linear within the visible rectangle: a point at its middle maps to the
        // middle of bounds. A zero-sized visible rectangle gives (0,0).
        local.x = (p.x - visible.origin.x) / visible.size.width * size.width;
        local.y = (p.y - visible.origin.y) / visible.size.height * size.height;
    }
    return view ? convertPointToView(local, view) : local;
}

CLLocationCoordinate2D MKMapView::convertPointToCoordinateFromView(CGPoint point, const UIView* view) const {
    const CGPoint local = view ? convertPointFromView(point, view) : point;
    const MKMapRect visible = visibleMapRect();
    const CGSize size = bounds().size;
    // With no size the point cannot be placed, so the answer is the region's centre.
    if (size.width <= 0 || size.height <= 0) return region_.center;
    return MKCoordinateForMapPoint({visible.origin.x + local.x / size.width * visible.size.width,
                                    visible.origin.y + local.y / size.height * visible.size.height});
}

// ---- annotations ----

const MKMapView::Shown* MKMapView::shownFor(const MKAnnotation* annotation) const {
    // Linear search by pointer identity.
    for (const Shown& s : shown_)
        if (s.annotation.get() == annotation) return &s;
    return nullptr;
}

MKAnnotationViewRef MKMapView::makeViewFor(const MKAnnotationRef& annotation) {
    MKAnnotationViewRef view;
    if (auto* d = delegateRole()) view = d->mapViewViewForAnnotation(*this, annotation);
    // The default pin has an empty reuse identifier, so removal never pools it.
    if (!view) view = MKAnnotationView::makeAnnotationView<MKPinAnnotationView>(annotation, "");
    // The delegate may hand back a dequeued view still bound to another annotation.
    if (view->annotation() != annotation) view->setAnnotation(annotation);
    view->map_ = selfAs<MKMapView>();
    return view;
}

void MKMapView::addAnnotation(const MKAnnotationRef& annotation) {
    // Null and already-shown annotations are ignored, so each annotation has at most one entry in
    // shown_.
    if (!annotation || shownFor(annotation.get())) return;
    annotations_.push_back(annotation);
    MKAnnotationViewRef view = makeViewFor(annotation);
    shown_.push_back({annotation, view});
    addSubview(view);
    placeAnnotationViews();
}

void MKMapView::addAnnotations(const std::vector<MKAnnotationRef>& annotations) {
    for (const auto& a : annotations) addAnnotation(a);
}

void MKMapView::removeAnnotation(const MKAnnotationRef& annotation) {
    if (!annotation) return;
    // Deselecting first lets the delegate hear of it while the view is still on the map.
    if (selected_ == annotation) deselectAnnotation(annotation, false);
    std::erase(annotations_, annotation);
    for (auto it = shown_.begin(); it != shown_.end(); ++it) {
        if (it->annotation != annotation) continue;
        // The view is copied before erase, which destroys the entry holding it.
        MKAnnotationViewRef view = it->view;
        shown_.erase(it);
        view->removeFromSuperview();
        view->map_.reset();
        // Only views with a reuse identifier go to the pool; the others are dropped here.
        if (!view->reuseIdentifier().empty()) {
            view->prepareForReuse();
            reusable_.push_back(view);
        }
        // There is at most one entry per annotation, because addAnnotation refuses duplicates.
        break;
    }
}

void MKMapView::removeAnnotations(const std::vector<MKAnnotationRef>& annotations) {
    // Works on a copy, so that passing the map's own annotation list, which removeAnnotation
    // edits, still visits every item.
    for (const auto& a : std::vector<MKAnnotationRef>(annotations)) removeAnnotation(a);
}

MKAnnotationViewRef MKMapView::viewForAnnotation(const MKAnnotationRef& annotation) const {
    const Shown* s = shownFor(annotation.get());
    return s ? s->view : nullptr;
}

MKAnnotationViewRef MKMapView::dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier) {
    // Hands out the first pooled view with the identifier and takes it out of the pool; returns
    // null when none matches.
    for (auto it = reusable_.begin(); it != reusable_.end(); ++it) {
        if ((*it)->reuseIdentifier() != identifier) continue;
        MKAnnotationViewRef view = *it;
        reusable_.erase(it);
        return view;
    }
    return nullptr;
}

void MKMapView::placeAnnotationViews() {
    for (const Shown& s : shown_) {
        const CGPoint p = convertCoordinateToPointToView(s.annotation->coordinate(), nullptr);
        const CGPoint off = s.view->centerOffset();
        // The centre is the coordinate's point plus the view's offset. This runs on every region
        // change, layout and user position update.
        s.view->setCenter(CGPointMake(p.x + off.x, p.y + off.y));
    }
}

void MKMapView::layoutSubviews() {
    // The conversion depends on bounds, so a resize moves the pins.
    scroll_->setFrame(bounds());
    placeAnnotationViews();
}

// ---- selection ----

std::vector<MKAnnotationRef> MKMapView::selectedAnnotations() const {
    if (!selected_) return {};
    return {selected_};
}

void MKMapView::selectAnnotation(const MKAnnotationRef& annotation, bool animated) {
    const Shown* s = shownFor(annotation.get());
    // Ignored unless the annotation is shown, its view is enabled and it is not already selected.
    if (!s || !s->view->isEnabled() || selected_ == annotation) return;
    // The old selection is cleared first, so the delegate hears the deselect before the select.
    if (selected_) deselectAnnotation(selected_, animated);
    MKAnnotationViewRef view = s->view;
    selected_ = annotation;
    view->setSelected(true, animated);
    if (auto* d = delegateRole()) d->mapViewDidSelectAnnotationView(*this, view);
}

void MKMapView::deselectAnnotation(const MKAnnotationRef& given, bool animated) {
    // `given` may be selected_ itself: keep it alive past the reset.
    const MKAnnotationRef annotation = given;
    if (!annotation || selected_ != annotation) return;
    selected_.reset();
    const Shown* s = shownFor(annotation.get());
    // selected_ is cleared even when the view is no longer shown; in that case neither the view
    // nor the delegate is told.
    if (!s) return;
    MKAnnotationViewRef view = s->view;
    view->setSelected(false, animated);
    if (auto* d = delegateRole()) d->mapViewDidDeselectAnnotationView(*this, view);
}

void MKMapView::reportCalloutTap(const MKAnnotationViewRef& view, const std::shared_ptr<UIView>& control) {
    if (auto* d = delegateRole()) d->mapViewAnnotationViewCalloutAccessoryControlTapped(*this, view, control);
}

// ---- the user's position ----

void MKMapView::setShowsUserLocation(bool b) {
    showsUser_ = b;
    // Turning this on adds the annotation only once a fix is known; otherwise updateUserLocation
    // adds it with the first fix.
    user_->setUpdating(b);
    if (!b) {
        removeAnnotation(user_);
        return;
    }
    if (user_->location()) addAnnotation(user_);
}

void MKMapView::updateUserLocation(const CLLocationRef& fix) {
    // Fixes are ignored while the user's position is not shown.
    if (!showsUser_ || !fix) return;
    user_->setLocation(fix);
    if (!shownFor(user_.get())) addAnnotation(user_);
    placeAnnotationViews();
}

// ---- drawing ----

namespace {

// Tile edge in view points. More than 400 visible tiles fall back to the grid.
constexpr double kMapTilePoints = 128;
constexpr double kMapMostTiles = 400;

}  // namespace

bool MKMapView::drawStreetTiles() const {
    std::shared_ptr<UIImage> tiles[4];
    for (int i = 0; i < 4; ++i)
        if (!(tiles[i] = UIImage::imageNamed("map_tile_" + std::to_string(i)))) return false;
    const CGRect b = bounds();
    const MKMapRect visible = visibleMapRect();
    if (visible.size.width <= 0 || b.size.width <= 0) return false;
    const double pointsPerMapPoint = b.size.width / visible.size.width;
    // For example, a view 320 points wide over 3200 map points gives 0.1 points per map point, so
    // one 128-point tile spans 1280 map points.
    const double tile = kMapTilePoints / pointsPerMapPoint;  // in map points
    const double ix0 = std::floor(visible.origin.x / tile), iy0 = std::floor(visible.origin.y / tile);
    const double ix1 = std::ceil((visible.origin.x + visible.size.width) / tile);
    // The last row comes from the view's height converted to map points, not from the visible
    // rectangle's height.
    const double iy1 = std::ceil((visible.origin.y + b.size.height / pointsPerMapPoint) / tile);
    if ((ix1 - ix0) * (iy1 - iy0) > kMapMostTiles) return false;
    for (double iy = iy0; iy < iy1; ++iy)
        for (double ix = ix0; ix < ix1; ++ix) {
            // The tile is picked by parity: 0 for an even column and row, 1 for an odd column, 2
            // for an odd row, 3 for both. fmod of a negative odd index gives −1, which still
            // counts as odd.
            const int variant = static_cast<int>(std::fmod(ix, 2) != 0) + 2 * static_cast<int>(std::fmod(iy, 2) != 0);
            const CGRect at =
                CGRectMake((ix * tile - visible.origin.x) * pointsPerMapPoint,
                           (iy * tile - visible.origin.y) * pointsPerMapPoint, kMapTilePoints, kMapTilePoints);
            tiles[variant]->drawInRect(at);
        }
    return true;
}

void MKMapView::drawRect(const CGRect&) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    // When the tiles are drawn they cover the view; the grid below is the fallback.
    if (drawStreetTiles()) return;
    const CGRect b = bounds();
    ctx->setRGBFillColor(0.93, 0.92, 0.88, 1);
    ctx->fillRect(b);
    ctx->setRGBStrokeColor(0.8, 0.79, 0.75, 1);
    ctx->setLineWidth(1);
    // Grid lines run every 32 points from 0.5 in both directions and are stroked together in one
    // path.
    for (double x = 0.5; x < b.size.width; x += 32) {
        ctx->moveToPoint(x, 0);
        ctx->addLineToPoint(x, b.size.height);
    }
    for (double y = 0.5; y < b.size.height; y += 32) {
        ctx->moveToPoint(0, y);
        ctx->addLineToPoint(b.size.width, y);
    }
    ctx->strokePath();
}

void MKMapView::describeAttributes(std::string& out) const {
    UIView::describeAttributes(out);
    out += platform::fmt(" center=(%.6f,%.6f) span=(%.6f,%.6f)", region_.center.latitude, region_.center.longitude,
                         region_.span.latitudeDelta, region_.span.longitudeDelta);
}

}  // namespace platform::ui
