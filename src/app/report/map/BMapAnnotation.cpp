/*
 * Builds pin and callout annotations. initWithAnnotation copies the position and the texts, and
 * takes the picture and video addresses only from another callout annotation; it never copies the
 * icon or the object.
 */
#include "src/app/report/map/BMapAnnotation.h"

namespace app::report {

std::shared_ptr<BMapAnnotation> BMapAnnotation::initWithLatitude(double latitude, double longitude) {
    auto a = std::make_shared<BMapAnnotation>();
    a->latitude = latitude;
    a->longitude = longitude;
    return a;
}

std::shared_ptr<BMapAnnotation> BMapAnnotation::initWithCoordinate(platform::ui::CLLocationCoordinate2D c) {
    return initWithLatitude(c.latitude, c.longitude);
}

std::shared_ptr<BCalloutMapAnnotation> BCalloutMapAnnotation::initWithAnnotation(
    const platform::ui::MKAnnotation& other) {
    auto a = std::make_shared<BCalloutMapAnnotation>();
    a->setCoordinate(other.coordinate());
    if (const auto* pin = dynamic_cast<const BMapAnnotation*>(&other)) {
        // The raw optional texts are copied, so an absent title stays absent instead of becoming
        // the empty string that title() would give.
        a->setTitle(pin->titleText());
        a->setSubtitle(pin->subtitleText());
    } else {
        a->setTitle(other.title());
        a->setSubtitle(other.subtitle());
    }
    if (const auto* callout = dynamic_cast<const BCalloutMapAnnotation*>(&other)) {
        a->smallPic = callout->smallPic;
        a->bigPic = callout->bigPic;
        a->video = callout->video;
    }
    return a;
}

}  // namespace app::report
