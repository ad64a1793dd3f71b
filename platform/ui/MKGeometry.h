#pragma once
// Map geometry: coordinate spans and regions, and the flat map of the whole world as a
// 2^28 x 2^28 square of map points (Web Mercator), with rectangles that may be null.
#include "platform/ui/CLLocation.h"

namespace platform::ui {

struct MKCoordinateSpan {
    CLLocationDegrees latitudeDelta = 0;
    CLLocationDegrees longitudeDelta = 0;
};
struct MKCoordinateRegion {
    CLLocationCoordinate2D center;
    MKCoordinateSpan span;
};
struct MKMapPoint {
    double x = 0;
    double y = 0;
};
struct MKMapSize {
    double width = 0;
    double height = 0;
};
struct MKMapRect {
    MKMapPoint origin;
    MKMapSize size;
};

inline constexpr double kMKMapWorldSide = 268435456.0;  // 2^28 map points
inline constexpr MKMapSize MKMapSizeWorld{kMKMapWorldSide, kMKMapWorldSide};
inline constexpr MKMapRect MKMapRectWorld{{0, 0}, {kMKMapWorldSide, kMKMapWorldSide}};
// The rectangle of nothing: origin at infinity, size 0.
extern const MKMapRect MKMapRectNull;

MKCoordinateSpan MKCoordinateSpanMake(CLLocationDegrees latitudeDelta, CLLocationDegrees longitudeDelta);
MKCoordinateRegion MKCoordinateRegionMake(CLLocationCoordinate2D center, MKCoordinateSpan span);
MKMapRect MKMapRectMake(double x, double y, double width, double height);
bool MKMapRectIsNull(const MKMapRect& rect);
// The smallest rectangle holding both; a null side gives the other.
MKMapRect MKMapRectUnion(const MKMapRect& a, const MKMapRect& b);
bool MKMapRectContainsPoint(const MKMapRect& rect, MKMapPoint point);

// Latitudes beyond the projection's limit (about ±85.05°) meet its top or bottom edge.
MKMapPoint MKMapPointForCoordinate(CLLocationCoordinate2D coordinate);
CLLocationCoordinate2D MKCoordinateForMapPoint(MKMapPoint point);
// The map rectangle a region covers (north-west corner to south-east corner).
MKMapRect MKMapRectForCoordinateRegion(const MKCoordinateRegion& region);
MKCoordinateRegion MKCoordinateRegionForMapRect(const MKMapRect& rect);

}  // namespace platform::ui
