#pragma once
// MKMapView: a headless map. It keeps a region (centre and span) and answers the visible map
// rectangle; it holds annotations and asks its delegate for their views (with a reuse queue by
// identifier); one annotation at a time is selected (views that are not enabled never are),
// and selection changes are told to the delegate. An inner scroll view carries a zoom scale
// that grows with the zoom: the map's width in points over the visible width in world map
// points, times 2^20. Under the views it draws the bundle's street tiles ("map_tile_0" to "_3",
// drawn by tools/artwork) laid on the world, or a plain grid without them.
//
// Region changes tell the delegate regionWillChange / regionDidChange (animated or not) at
// once; an animated one is recorded in the animation log as kMKMapViewRegionAnimation (0.3 s).
// Main thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/MKGeometry.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

class MKMapView;
class MKAnnotationView;

inline constexpr const char* kMKMapViewRegionAnimation = "MKMapViewRegion";
using MKAnnotationViewRef = std::shared_ptr<MKAnnotationView>;

// A map annotation: an object with a coordinate and optional title and subtitle.
class MKAnnotation {
public:
    virtual ~MKAnnotation() = default;
    virtual CLLocationCoordinate2D coordinate() const = 0;
    virtual void setCoordinate(CLLocationCoordinate2D) {}
    virtual std::string title() const { return {}; }
    virtual std::string subtitle() const { return {}; }
};
using MKAnnotationRef = std::shared_ptr<MKAnnotation>;

// The map's delegate operations (held weakly, asked by dynamic_cast).
class MKMapViewDelegate {
public:
    virtual ~MKMapViewDelegate() = default;
    virtual void mapViewRegionWillChangeAnimated(MKMapView&, bool /*animated*/) {}
    virtual void mapViewRegionDidChangeAnimated(MKMapView&, bool /*animated*/) {}
    // Null: the map's default pin.
    virtual MKAnnotationViewRef mapViewViewForAnnotation(MKMapView&, const MKAnnotationRef&) { return nullptr; }
    virtual void mapViewDidSelectAnnotationView(MKMapView&, const MKAnnotationViewRef&) {}
    virtual void mapViewDidDeselectAnnotationView(MKMapView&, const MKAnnotationViewRef&) {}
    virtual void mapViewAnnotationViewCalloutAccessoryControlTapped(MKMapView&, const MKAnnotationViewRef&,
                                                                    const std::shared_ptr<UIView>& /*control*/) {}
};

class MKAnnotationView : public UIView {
public:
    template <class T = MKAnnotationView>
    static std::shared_ptr<T> makeAnnotationView(const MKAnnotationRef& annotation, std::string reuseIdentifier) {
        auto v = std::make_shared<T>();
        v->initWithAnnotation(annotation, std::move(reuseIdentifier));
        return v;
    }
    // initWithAnnotation:reuseIdentifier: (frame zero; subclasses size themselves).
    virtual void initWithAnnotation(const MKAnnotationRef& annotation, std::string reuseIdentifier);

    MKAnnotationRef annotation() const { return annotation_; }
    virtual void setAnnotation(const MKAnnotationRef& annotation) { annotation_ = annotation; }
    const std::string& reuseIdentifier() const noexcept { return reuseIdentifier_; }
    virtual void prepareForReuse() {}

    bool isEnabled() const noexcept { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isSelected() const noexcept { return selected_; }
    virtual void setSelected(bool selected, bool /*animated*/) { selected_ = selected; }
    bool canShowCallout() const noexcept { return canShowCallout_; }
    void setCanShowCallout(bool b) { canShowCallout_ = b; }
    // Offset of the view's centre from the annotation's point on the map.
    CGPoint centerOffset() const noexcept { return centerOffset_; }
    void setCenterOffset(CGPoint offset);
    // The map this view is on (set while it is shown), or null.
    std::shared_ptr<MKMapView> mapView() const { return map_.lock(); }

    std::string className() const override { return "MKAnnotationView"; }
    void describeAttributes(std::string& out) const override;

private:
    friend class MKMapView;
    MKAnnotationRef annotation_;
    std::string reuseIdentifier_;
    std::weak_ptr<MKMapView> map_;
    CGPoint centerOffset_{};
    bool enabled_ = true;
    bool selected_ = false;
    bool canShowCallout_ = false;
};

enum MKPinAnnotationColor : int {
    MKPinAnnotationColorRed = 0,
    MKPinAnnotationColorGreen = 1,
    MKPinAnnotationColorPurple = 2
};

// A pin, 32 x 39, its point at the pin's foot.
class MKPinAnnotationView : public MKAnnotationView {
public:
    void initWithAnnotation(const MKAnnotationRef& annotation, std::string reuseIdentifier) override;
    MKPinAnnotationColor pinColor() const noexcept { return pinColor_; }
    void setPinColor(MKPinAnnotationColor c);
    bool animatesDrop() const noexcept { return animatesDrop_; }
    void setAnimatesDrop(bool b) { animatesDrop_ = b; }
    void drawRect(const CGRect& rect) override;
    std::string className() const override { return "MKPinAnnotationView"; }
    void describeAttributes(std::string& out) const override;

private:
    MKPinAnnotationColor pinColor_ = MKPinAnnotationColorRed;
    bool animatesDrop_ = false;
};

// The user's position as an annotation.
class MKUserLocation final : public Object, public MKAnnotation {
public:
    CLLocationCoordinate2D coordinate() const override {
        return location_ ? location_->coordinate() : CLLocationCoordinate2D{};
    }
    std::string title() const override { return "Current Location"; }
    CLLocationRef location() const { return location_; }
    void setLocation(CLLocationRef l) { location_ = std::move(l); }
    bool isUpdating() const noexcept { return updating_; }
    void setUpdating(bool b) { updating_ = b; }
    std::string className() const override { return "MKUserLocation"; }

private:
    CLLocationRef location_;
    bool updating_ = false;
};

class MKMapView : public UIView, public UIScrollViewDelegate {
public:
    static std::shared_ptr<MKMapView> create(const CGRect& frame) { return make<MKMapView>(frame); }
    void initWithFrame(const CGRect& frame) override;

    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& d) { delegate_ = d; }

    // ---- region ----
    MKCoordinateRegion region() const noexcept { return region_; }
    // A region whose centre is not a valid coordinate, or whose span is not positive, is
    // ignored. The span is fitted to the map's aspect (the larger need wins).
    void setRegion(const MKCoordinateRegion& region, bool animated);
    CLLocationCoordinate2D centerCoordinate() const noexcept { return region_.center; }
    void setCenterCoordinate(CLLocationCoordinate2D center, bool animated);
    MKMapRect visibleMapRect() const;
    void setVisibleMapRect(const MKMapRect& rect, bool animated);
    // How the map shows a coordinate in a view's coordinates (null view: the map's own).
    CGPoint convertCoordinateToPointToView(CLLocationCoordinate2D coordinate, const UIView* view) const;
    CLLocationCoordinate2D convertPointToCoordinateFromView(CGPoint point, const UIView* view) const;
    // The inner scroll view (a subview of the map).
    std::shared_ptr<UIScrollView> innerScrollView() const { return scroll_; }

    // ---- annotations ----
    const std::vector<MKAnnotationRef>& annotations() const noexcept { return annotations_; }
    void addAnnotation(const MKAnnotationRef& annotation);
    void addAnnotations(const std::vector<MKAnnotationRef>& annotations);
    void removeAnnotation(const MKAnnotationRef& annotation);
    void removeAnnotations(const std::vector<MKAnnotationRef>& annotations);
    // The shown view of an annotation, or null.
    MKAnnotationViewRef viewForAnnotation(const MKAnnotationRef& annotation) const;
    // A view given back for reuse under the identifier, or null.
    MKAnnotationViewRef dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier);

    // ---- selection ----
    std::vector<MKAnnotationRef> selectedAnnotations() const;
    void selectAnnotation(const MKAnnotationRef& annotation, bool animated);
    void deselectAnnotation(const MKAnnotationRef& annotation, bool animated);

    // ---- the user's position ----
    bool showsUserLocation() const noexcept { return showsUser_; }
    void setShowsUserLocation(bool b);
    const std::shared_ptr<MKUserLocation>& userLocation() const noexcept { return user_; }
    // The position source's side: a new fix for the user's position.
    void updateUserLocation(const CLLocationRef& fix);

    // A callout tap reported by an annotation view's content.
    void reportCalloutTap(const MKAnnotationViewRef& view, const std::shared_ptr<UIView>& control);

    void drawRect(const CGRect& rect) override;
    void layoutSubviews() override;
    std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView&) override { return zoomContent_; }
    std::string className() const override { return "MKMapView"; }
    void describeAttributes(std::string& out) const override;

private:
    struct Shown {
        MKAnnotationRef annotation;
        MKAnnotationViewRef view;
    };
    MKMapViewDelegate* delegateRole() const;
    // The street map's tiles ("map_tile_0" ... "map_tile_3" of the bundle, 128 points a side)
    // laid on the world, so that they move and scale with the region; false without them.
    bool drawStreetTiles() const;
    MKCoordinateRegion fittedRegion(const MKCoordinateRegion& region) const;
    void applyRegion(const MKCoordinateRegion& region, bool animated);
    void updateZoomScale();
    void placeAnnotationViews();
    MKAnnotationViewRef makeViewFor(const MKAnnotationRef& annotation);
    const Shown* shownFor(const MKAnnotation* annotation) const;

    std::weak_ptr<Object> delegate_;
    MKCoordinateRegion region_{{0, 0}, {180, 360}};
    std::shared_ptr<UIScrollView> scroll_;
    std::shared_ptr<UIView> zoomContent_;
    std::vector<MKAnnotationRef> annotations_;
    std::vector<Shown> shown_;
    std::vector<MKAnnotationViewRef> reusable_;
    MKAnnotationRef selected_;
    std::shared_ptr<MKUserLocation> user_ = std::make_shared<MKUserLocation>();
    bool showsUser_ = false;
};

}  // namespace platform::ui
