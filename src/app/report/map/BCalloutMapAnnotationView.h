#pragma once
// BCalloutMapAnnotationView: the report callout: the report's title and description, and for a
// report with a web picture its photo (with a play mark when the report has a web video), on a
// light bubble. Its width follows the texts (half to 0.8 of the map); it is 48 high with a
// description or a picture, else 24. A tap on the texts reports the content view (tag 1) to
// the map's delegate and closes the callout; a tap on the photo opens it full screen (when
// allowed) and reports the photo view (tag 2). Both reports name the parent pin's view, whose
// annotation carries the report. Web addresses are http or https.
#include <memory>
#include <optional>
#include <string>

#include "src/app/report/map/CalloutMapAnnotationView.h"

namespace platform::ui {
class UIGestureRecognizer;
class UIImageView;
class UILabel;
}  // namespace platform::ui

namespace common::ext {
class BPhotoScrollView;
}

namespace app::report {

inline constexpr int kCalloutContentTag = 1;
inline constexpr int kCalloutPhotoTag = 2;

class BCalloutMapAnnotationView : public CalloutMapAnnotationView {
public:
    void initWithAnnotation(const platform::ui::MKAnnotationRef& annotation, std::string reuseIdentifier) override;
    void setAnnotation(const platform::ui::MKAnnotationRef& annotation) override;
    void prepareFrameSize() override;
    void drawRect(const platform::ui::CGRect& rect) override;

    void setPhotoCanFullScreen(bool can);
    bool photoCanFullScreen() const noexcept { return photoCanFullScreen_; }
    void relayoutContent();
    void reselectAnnotation();
    void tapPhoto(platform::ui::UIGestureRecognizer* gesture);
    void tapContentView(platform::ui::UIGestureRecognizer* gesture);

    std::shared_ptr<platform::ui::UILabel> titleLabel;
    std::shared_ptr<platform::ui::UILabel> descLabel;
    std::shared_ptr<common::ext::BPhotoScrollView> photoView;
    std::shared_ptr<platform::ui::UIImageView> videoIndicator;

    std::string className() const override { return "BCalloutMapAnnotationView"; }

private:
    void buildContent();
    bool hasWebPicture() const;
    bool hasWebVideo() const;
    void reportTap(const std::shared_ptr<platform::ui::UIView>& control);

    bool photoCanFullScreen_ = false;
};

}  // namespace app::report
