/*
 * Builds the map screen's view in code, turns each report that has a position into a pin that can
 * carry the report callout, and fits the map to those pins. viewDidLoad creates the location
 * manager, then either follows the user when no records were handed over or shows the records.
 * updateRecords replaces the whole pin set and first closes any open callout. Selecting a pin adds
 * a copy of its annotation as the callout, tracked in tappedAnno_ and tappedAnnoView_, and
 * mapViewViewForAnnotation tells that copy apart by identity. A tap on a callout control is routed
 * by its tag to the detail screen or the video player.
 */
#include "src/app/report/screens/ReportMapViewController.h"

#include "platform/foundation/Log.h"
#include "platform/network/Url.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINib.h"
#include "src/app/core/Utils.h"
#include "src/app/media/player/VideoPlayerController.h"
#include "src/app/report/map/BCalloutMapAnnotationView.h"
#include "src/app/report/map/MapZoomLevel.h"
#include "src/app/report/screens/ReportDetailViewController.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/utils/Functions.h"

namespace app::report {

using namespace platform::ui;

namespace {

// Passed as the manager's distance filter, so a new fix is reported only after the device has
// moved about 100 metres.
constexpr double kReportMapDistanceFilter = 100.0;
constexpr const char* kReportMapPinId = "ReportMapPin";

// Builds the layout in code: a 320×416 root with a map that fills it and resizes with it. It also
// sets the owner's mapView outlet, which viewDidLoad then uses as the map's delegate target.
std::shared_ptr<UIView> reportMapBuildLayout(ReportMapViewController& owner) {
    auto root = UIView::create(CGRectMake(0, 0, 320, 416));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    owner.mapView = MKMapView::create(root->bounds());
    owner.mapView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    owner.mapView->setShowsUserLocation(true);
    root->addSubview(owner.mapView);
    return root;
}

// Wraps a plain BMapAnnotation at the record's coordinate. The callout reads the thumbnail,
// picture and video set here, and the record goes in `object` so a tap on the text can push its
// detail.
std::shared_ptr<BCalloutMapAnnotation> reportMapPin(const ReportRecordRef& record) {
    auto pin = BCalloutMapAnnotation::initWithAnnotation(*BMapAnnotation::initWithLatitude(record->lat, record->lng));
    pin->setTitle(record->content);
    // pubdate is cast to int64_t and formatted as "yyyy-MM-dd HH:mm"; a record without a pubdate
    // gets no subtitle at all.
    pin->setSubtitle(record->pubdate ? std::optional<std::string>(core::Utils::format(
                                           "yyyy-MM-dd HH:mm", static_cast<int64_t>(*record->pubdate)))
                                     : std::nullopt);
    pin->smallPic = record->thumbnail();
    pin->bigPic = record->pic();
    pin->video = record->video();
    pin->object = record;
    return pin;
}

}  // namespace

// Both tests are needed: the validity check rejects out-of-range values such as a latitude of 91,
// and (0, 0) is refused separately because it is valid. For example, (0, 0) gives false, while (0,
// 12.5) gives true.
bool reportHasPosition(const ReportRecord& record) {
    return CLLocationCoordinate2DIsValid({record.lat, record.lng}) && !(record.lat == 0 && record.lng == 0);
}

// ---- creation ----

void ReportMapViewController::registerNib() { UINib::registerScreenNib(kReportMapNib, &reportMapBuildLayout); }

// Registers the layout on first use, so create works even if registerNib was never called.
std::shared_ptr<ReportMapViewController> ReportMapViewController::create() {
    UINib::registerIfMissing(kReportMapNib, &registerNib);
    return UIViewController::makeWithNib<ReportMapViewController>(kReportMapNib);
}

// locMgr_ exists only once viewDidLoad has run; before that there is nothing to detach. Otherwise
// this screen is removed as delegate before updates stop.
ReportMapViewController::~ReportMapViewController() {
    if (!locMgr_) return;
    locMgr_->setDelegate(nullptr);
    locMgr_->stopUpdatingLocation();
}

// The flag is stored even when no manager exists yet; such a call before viewDidLoad starts or
// stops nothing.
void ReportMapViewController::setNeedUpdateLocation(bool need) {
    needUpdateLocation_ = need;
    if (!locMgr_) return;
    if (need) locMgr_->startUpdatingLocation();
    else locMgr_->stopUpdatingLocation();
}

// ---- loading ----

void ReportMapViewController::viewDidLoad() {
    AppBaseViewController::viewDidLoad();
    setTitle(NSLocalizedString("Map"));
    auto self = selfAs<ReportMapViewController>();
    locMgr_ = CLLocationManager::create();
    locMgr_->setDelegate(self);
    locMgr_->setDistanceFilter(kReportMapDistanceFilter);
    locMgr_->setDesiredAccuracy(kCLLocationAccuracyBest);
    mapView->setDelegate(self);
    // With no records the map tracks the user; otherwise the pins decide the region.
    if (recordList.empty()) setNeedUpdateLocation(true);
    else showRecords();
}

void ReportMapViewController::showRecords() {
    updateRecords(recordList);
    // When no record has a position, the region is left as it is and no location updates are
    // started here.
    if (annotations_.empty()) return;  // the map keeps its region
    const MKMapRect bounds = boundsForAnnotations(annotations_);
    // A nonzero width or height means at least two distinct points. A single pin, or several pins
    // at one spot, gives a 0×0 rectangle. That case falls through: location updates start and the
    // map centres on the first pin at level 10.
    if (!MKMapRectIsNull(bounds) && (bounds.size.width > 0 || bounds.size.height > 0)) {
        mapView->setVisibleMapRect(bounds, false);
        return;
    }
    setNeedUpdateLocation(true);
    zoomlevel::setCenterCoordinate(*mapView, annotations_.front()->coordinate(), kReportMapSingleZoom, false);
}

// Null records and records failing reportHasPosition get no pin. The old callout is closed before
// the old pins are removed, so its copy annotation does not outlive them.
void ReportMapViewController::updateRecords(const std::vector<ReportRecordRef>& records) {
    std::vector<std::shared_ptr<BCalloutMapAnnotation>> pins;
    for (const ReportRecordRef& record : records) {
        if (!record || !reportHasPosition(*record)) continue;
        platform::logf("lat&lng:%f,%f", record->lat, record->lng);
        pins.push_back(reportMapPin(record));
    }
    closeCallout();
    for (const auto& pin : annotations_) mapView->removeAnnotation(pin);
    annotations_ = std::move(pins);
    for (const auto& pin : annotations_) mapView->addAnnotation(pin);
}

MKMapRect ReportMapViewController::boundsForAnnotations(
    const std::vector<std::shared_ptr<BCalloutMapAnnotation>>& annotations) {
    // Each point is merged in as a zero-size rectangle. An empty list returns MKMapRectNull, which
    // showRecords tests for.
    MKMapRect bounds = MKMapRectNull;
    for (const auto& a : annotations) {
        const MKMapPoint p = MKMapPointForCoordinate(a->coordinate());
        const MKMapRect point = MKMapRectMake(p.x, p.y, 0, 0);
        bounds = MKMapRectIsNull(bounds) ? point : MKMapRectUnion(bounds, point);
    }
    return bounds;
}

// The current pins are cleared at once, and the reply fills them in later. The weak capture makes
// a reply that arrives after the screen is gone do nothing. A failed load (nullopt) leaves the map
// empty.
void ReportMapViewController::loadByCoord(CLLocationCoordinate2D coordinate) {
    recordList.clear();
    updateRecords(recordList);
    std::weak_ptr<ReportMapViewController> weak = selfAs<ReportMapViewController>();
    auto request = ReportCalls::loadRecordByCoord(coordinate.latitude, coordinate.longitude, 0, 0,
                                                  [weak](const std::optional<std::vector<ReportRecordRef>>& records) {
                                                      auto self = weak.lock();
                                                      if (!self || !records) return;
                                                      self->recordList = *records;
                                                      self->updateRecords(self->recordList);
                                                  },
                                                  {});
    setRequest(request, "load_record");
}

// ---- pins and the callout ----

MKAnnotationViewRef ReportMapViewController::mapViewViewForAnnotation(MKMapView& map,
                                                                      const MKAnnotationRef& annotation) {
    // The callout copy is recognised by pointer identity with tappedAnno_. Its view is linked to
    // the selected pin's view so that it is placed above that pin.
    if (tappedAnno_ && annotation == tappedAnno_) {
        auto callout = std::dynamic_pointer_cast<BCalloutMapAnnotationView>(
            map.dequeueReusableAnnotationViewWithIdentifier(kReportCalloutReuseId));
        if (!callout)
            callout =
                MKAnnotationView::makeAnnotationView<BCalloutMapAnnotationView>(annotation, kReportCalloutReuseId);
        callout->setParentAnnotationView(tappedAnnoView_);
        callout->setMapView(map.selfAs<MKMapView>());
        callout->setAnnotation(annotation);
        return callout;
    }
    // Annotations that are not report pins, such as the user's location, get no view from this
    // method.
    if (!std::dynamic_pointer_cast<BCalloutMapAnnotation>(annotation)) return nullptr;
    auto pin = std::dynamic_pointer_cast<MKPinAnnotationView>(
        map.dequeueReusableAnnotationViewWithIdentifier(kReportMapPinId));
    if (pin) pin->setAnnotation(annotation);
    else pin = MKAnnotationView::makeAnnotationView<MKPinAnnotationView>(annotation, kReportMapPinId);
    pin->setPinColor(MKPinAnnotationColorRed);
    pin->setAnimatesDrop(true);
    // The standard callout is turned off; mapViewDidSelectAnnotationView opens the custom callout
    // instead.
    pin->setCanShowCallout(false);
    return pin;
}

void ReportMapViewController::mapViewDidSelectAnnotationView(MKMapView& map, const MKAnnotationViewRef& view) {
    auto pin = view ? std::dynamic_pointer_cast<BCalloutMapAnnotation>(view->annotation()) : nullptr;
    // pin == tappedAnno_ is true when the callout copy itself was selected, so tapping the open
    // callout does not rebuild it.
    if (!pin || pin == tappedAnno_) return;
    closeCallout();
    tappedAnno_ = BCalloutMapAnnotation::initWithAnnotation(*pin);
    tappedAnnoView_ = view;
    map.addAnnotation(tappedAnno_);
}

void ReportMapViewController::mapViewDidDeselectAnnotationView(MKMapView&, const MKAnnotationViewRef&) {
    closeCallout();
}

void ReportMapViewController::closeCallout() {
    if (!tappedAnno_) return;
    // The fields are cleared before the removal, so any delegate call made during removeAnnotation
    // sees no open callout. The mapView check covers calls made before the layout exists.
    auto callout = std::move(tappedAnno_);
    tappedAnno_.reset();
    tappedAnnoView_.reset();
    if (mapView) mapView->removeAnnotation(callout);
}

void ReportMapViewController::mapViewAnnotationViewCalloutAccessoryControlTapped(
    MKMapView&, const MKAnnotationViewRef& view, const std::shared_ptr<UIView>& control) {
    auto pin = view ? std::dynamic_pointer_cast<BMapAnnotation>(view->annotation()) : nullptr;
    auto navigation = navigationController();
    if (!pin || !control || !navigation) return;
    // The content tag pushes the record held in `object`. The photo tag plays only an http(s)
    // video. Any other tag, or a screen with no navigation controller, does nothing.
    if (control->tag() == kCalloutContentTag) {
        auto record = std::dynamic_pointer_cast<ReportRecord>(pin->object);
        if (!record) return;
        auto detail = ReportDetailViewController::create();
        detail->setRecord(record);
        navigation->pushViewController(detail, true);
        return;
    }
    if (control->tag() != kCalloutPhotoTag) return;
    auto callout = std::dynamic_pointer_cast<BCalloutMapAnnotation>(pin);
    if (!callout || !common::utils::isHttpUrl(callout->video)) return;
    navigation->presentViewController(
        media::VideoPlayerController::createWithVideoURL(platform::net::Url::parse(*callout->video)), true);
}

}  // namespace app::report
