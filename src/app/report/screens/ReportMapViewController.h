#pragma once
// ReportMapViewController: the listed reports as pins (layout "ReportMapViewController"). A pin
// stands for each report with a valid position; (0, 0) is what a report without a position
// stores, so it gets none. Several pins are shown by their bounding rectangle; pins all at one
// place centre the map there at zoom level 10; with no reports the map follows the user.
//
// Selecting a pin opens the report callout above it (a copy of its annotation, so the callout
// is its own map item); selecting another replaces it, deselecting closes it. A tap on the
// callout's text pushes the report's detail; on its picture, a web video plays (a photo shows
// full screen by the callout itself); a local video does nothing here. Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/CLLocationManager.h"
#include "platform/ui/MKMapView.h"
#include "src/app/report/ReportRecord.h"
#include "src/app/report/map/BMapAnnotation.h"
#include "src/common/ext/AppBaseViewController.h"

namespace app::report {

inline constexpr const char* kReportMapNib = "ReportMapViewController";
inline constexpr const char* kReportCalloutReuseId = "BCalloutMapAnnotationView";
inline constexpr double kReportMapSingleZoom = 10;

class ReportMapViewController : public common::ext::AppBaseViewController,
                                public platform::ui::MKMapViewDelegate,
                                public platform::ui::CLLocationManagerDelegate {
public:
    static std::shared_ptr<ReportMapViewController> create();
    static void registerNib();
    ~ReportMapViewController() override;

    std::shared_ptr<platform::ui::MKMapView> mapView;  // the layout sets it
    // Set by the opener before the screen loads.
    std::vector<ReportRecordRef> recordList;

    const std::vector<std::shared_ptr<BCalloutMapAnnotation>>& annotations() const noexcept { return annotations_; }
    const std::shared_ptr<platform::ui::CLLocationManager>& locMgr() const noexcept { return locMgr_; }
    bool needUpdateLocation() const noexcept { return needUpdateLocation_; }
    // Starts or stops the location manager.
    void setNeedUpdateLocation(bool need);
    const std::shared_ptr<BCalloutMapAnnotation>& tappedAnno() const noexcept { return tappedAnno_; }
    const platform::ui::MKAnnotationViewRef& tappedAnnoView() const noexcept { return tappedAnnoView_; }

    void viewDidLoad() override;

    // Replaces the pins with those of the records.
    void updateRecords(const std::vector<ReportRecordRef>& records);
    // The map rectangle bounding the annotations' points; null for none.
    static platform::ui::MKMapRect boundsForAnnotations(
        const std::vector<std::shared_ptr<BCalloutMapAnnotation>>& annotations);
    // The first page of all categories around the coordinate, shown when it comes (no screen
    // path calls it).
    void loadByCoord(platform::ui::CLLocationCoordinate2D coordinate);

    platform::ui::MKAnnotationViewRef mapViewViewForAnnotation(
        platform::ui::MKMapView& map, const platform::ui::MKAnnotationRef& annotation) override;
    void mapViewDidSelectAnnotationView(platform::ui::MKMapView& map,
                                        const platform::ui::MKAnnotationViewRef& view) override;
    void mapViewDidDeselectAnnotationView(platform::ui::MKMapView& map,
                                          const platform::ui::MKAnnotationViewRef& view) override;
    void mapViewAnnotationViewCalloutAccessoryControlTapped(
        platform::ui::MKMapView& map, const platform::ui::MKAnnotationViewRef& view,
        const std::shared_ptr<platform::ui::UIView>& control) override;

    std::string className() const override { return "ReportMapViewController"; }

private:
    void showRecords();
    void closeCallout();

    std::shared_ptr<platform::ui::CLLocationManager> locMgr_;
    std::vector<std::shared_ptr<BCalloutMapAnnotation>> annotations_;
    bool needUpdateLocation_ = false;
    std::shared_ptr<BCalloutMapAnnotation> tappedAnno_;
    platform::ui::MKAnnotationViewRef tappedAnnoView_;
};

// Whether a report's position can carry a pin: a valid coordinate other than (0, 0).
bool reportHasPosition(const ReportRecord& record);

}  // namespace app::report
