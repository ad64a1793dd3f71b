#pragma once
// Zoom levels on the map view: the tile-pyramid arithmetic of a pixel space 2^29 points wide
// (centre 2^28) at level 20, each level halving the span. Pixel coordinates are whole numbers
// (halves rounded away from zero); latitudes beyond ±85.05112878° meet the top or bottom edge.
//
// getZoomLevel reads a level one above the one set (21 where setting uses 20): screens that
// compare levels rely on that, so it is kept.
#include <memory>

#include "platform/ui/MKGeometry.h"

namespace platform::ui {
class MKMapView;
class UIScrollView;
class UIView;
}  // namespace platform::ui

namespace app::report::zoomlevel {

inline constexpr double kPixelOffset = 268435456.0;        // 2^28
inline constexpr double kPixelRadius = 85445659.44705395;  // 2^28 / pi
inline constexpr double kMaxZoomLevel = 28;

double longitudeToPixelSpaceX(double longitude);
double latitudeToPixelSpaceY(double latitude);
double pixelSpaceXToLongitude(double pixelX);
double pixelSpaceYToLatitude(double pixelY);

// The span the map shows around `center` at `zoomLevel`.
platform::ui::MKCoordinateSpan coordinateSpanWithMapView(const platform::ui::MKMapView& mapView,
                                                         platform::ui::CLLocationCoordinate2D center, double zoomLevel);
// Levels above 28 act as 28.
void setCenterCoordinate(platform::ui::MKMapView& mapView, platform::ui::CLLocationCoordinate2D center,
                         double zoomLevel, bool animated);
int getZoomLevel(const platform::ui::MKMapView& mapView);

// The first scroll view among the view's subviews, depth first, in order; null when none.
std::shared_ptr<platform::ui::UIScrollView> getMapScrollView(const platform::ui::UIView& view);
std::shared_ptr<platform::ui::UIScrollView> scrollView(const platform::ui::MKMapView& mapView);
// The inner scroll view's zoom scale, or -1.0 when the map has none.
double zoomScale(const platform::ui::MKMapView& mapView);

}  // namespace app::report::zoomlevel
