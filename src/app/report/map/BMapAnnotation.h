#pragma once
// BMapAnnotation: a pin's data on the report maps: position, title, subtitle, an icon name and
// the object it stands for (the report screens keep the ReportRecord here).
// BCalloutMapAnnotation: the callout's data beside a pin; made from another annotation it takes
// the position, texts and pictures, never the object.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/MKMapView.h"

namespace app::report {

class BMapAnnotation : public platform::Object, public platform::ui::MKAnnotation {
public:
    static std::shared_ptr<BMapAnnotation> initWithLatitude(double latitude, double longitude);
    static std::shared_ptr<BMapAnnotation> initWithCoordinate(platform::ui::CLLocationCoordinate2D coordinate);

    platform::ui::CLLocationCoordinate2D coordinate() const override { return {latitude, longitude}; }
    void setCoordinate(platform::ui::CLLocationCoordinate2D c) override {
        latitude = c.latitude;
        longitude = c.longitude;
    }
    std::string title() const override { return title_.value_or(""); }
    std::string subtitle() const override { return subtitle_.value_or(""); }
    const std::optional<std::string>& titleText() const noexcept { return title_; }
    const std::optional<std::string>& subtitleText() const noexcept { return subtitle_; }
    void setTitle(std::optional<std::string> t) { title_ = std::move(t); }
    void setSubtitle(std::optional<std::string> s) { subtitle_ = std::move(s); }

    double latitude = 0;
    double longitude = 0;
    std::optional<std::string> icon;
    platform::ObjectRef object;

    std::string className() const override { return "BMapAnnotation"; }

private:
    std::optional<std::string> title_, subtitle_;
};

class BCalloutMapAnnotation final : public BMapAnnotation {
public:
    static std::shared_ptr<BCalloutMapAnnotation> initWithAnnotation(const platform::ui::MKAnnotation& other);

    std::optional<std::string> smallPic, bigPic, video;

    std::string className() const override { return "BCalloutMapAnnotation"; }
};

}  // namespace app::report
