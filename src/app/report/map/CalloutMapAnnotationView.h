#pragma once
// CalloutMapAnnotationView: a bubble above a pin, as wide as the map, with a clear content view
// inside. When it lands on the map it shifts the map so the bubble and the pin's pointer stay
// inside (at least 38 points from either side, 7 from the top, 10 from the bottom), then grows
// in three steps: to 1.1 (0.075 s), 0.95 (0.1 s) and 1.0 (0.075 s), scaled about the pin.
// The map does not select it.
#include <memory>

#include "platform/ui/MKMapView.h"

namespace app::report {

class CalloutMapAnnotationView : public platform::ui::MKAnnotationView {
public:
    // initWithAnnotation:reuseIdentifier: content height 80, offset from the parent (8, -16).
    void initWithAnnotation(const platform::ui::MKAnnotationRef& annotation, std::string reuseIdentifier) override;
    // Sizes, offsets and lays out the content again.
    void setAnnotation(const platform::ui::MKAnnotationRef& annotation) override;

    std::shared_ptr<platform::ui::MKAnnotationView> parentAnnotationView() const { return parent_.lock(); }
    void setParentAnnotationView(const std::shared_ptr<platform::ui::MKAnnotationView>& v) { parent_ = v; }
    std::shared_ptr<platform::ui::MKMapView> calloutMapView() const { return calloutMap_.lock(); }
    void setMapView(const std::shared_ptr<platform::ui::MKMapView>& map) { calloutMap_ = map; }
    // Made on first use: clear, resized with the bubble.
    const std::shared_ptr<platform::ui::UIView>& contentView();

    double contentHeight = 80.0;
    platform::ui::CGPoint offsetFromParent{8.0, -16.0};
    platform::ui::CGRect endFrame{};
    bool animateOnNextDrawRect = false;
    // 1.0 on systems from 3.2 on, else -1.0.
    static double yShadowOffset();

    virtual void prepareFrameSize();
    void prepareContentFrame();
    void prepareOffset();
    // Shifts the map (animated) so the bubble fits; answers the shift (sx, sy).
    platform::ui::CGPoint adjustMapRegionIfNeeded();
    double xTransformForScale(double scale) const;
    double yTransformForScale(double scale) const;
    void animateIn();
    void animateInStepTwo();
    void animateInStepThree();
    // The pin's left edge in the map plus the x offset: where the pointer points.
    double relativeParentXPosition() const;

    void didMoveToSuperview() override;
    void drawRect(const platform::ui::CGRect& rect) override;
    std::string className() const override { return "CalloutMapAnnotationView"; }

protected:
    void setScale(double scale);
    void animateStep(const char* name, double scale, double duration, platform::ui::UIViewAnimationCurve curve,
                     void (CalloutMapAnnotationView::*next)());

private:
    std::weak_ptr<platform::ui::MKAnnotationView> parent_;
    std::weak_ptr<platform::ui::MKMapView> calloutMap_;
    std::shared_ptr<platform::ui::UIView> contentView_;
};

}  // namespace app::report
