/*
 * Builds a city tile in code. initWithFrame lays out an inset inner box with the name, icon and
 * temperature views, a hidden remove button and a long-press recognizer, and setCity and
 * setWeather then fill those views. Edit mode toggles the button and adds or removes a keyed
 * rotation animation on the tile's own layer. Remove taps and long presses go to the weakly held
 * delegate and are dropped when it is gone.
 */
#include "src/app/weather/views/CityPreView.h"

#include <cmath>

#include "platform/ui/CAKeyframeAnimation.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "src/app/weather/WeatherMgr.h"

namespace app::weather {

using namespace platform::ui;

namespace {
// Shared tile label style: white on clear, centred, one line, truncated at the tail.
std::shared_ptr<UILabel> cityTileLabel(const CGRect& frame, const UIFontRef& font) {
    auto label = UILabel::create(frame);
    label->setFont(font);
    label->setTextColor(UIColor::whiteColor());
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setNumberOfLines(1);
    label->setLineBreakMode(NSLineBreakByTruncatingTail);
    return label;
}
}  // namespace

void CityPreView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    // The box is 10 points narrower and shorter than the tile and starts 10 down, leaving room for
    // the remove button to overhang its top right corner. A 100x100 tile gives a 90x90 box at
    // (0,10).
    const double innerWidth = frame.size.width - 10;
    container = UIView::create(CGRectMake(0, 10, innerWidth, frame.size.height - 10));
    container->setBackgroundColor(UIColor::colorWithWhite(0.6, 1));
    container->layer()->setBorderColor(UIColor::colorWithWhite(0.9, 1));
    container->layer()->setBorderWidth(1);
    addSubview(container);
    // Order matters, because addRemoveButton places the button from the container's frame.
    addLabels(innerWidth);
    addRemoveButton();
    // The recognizer sits on the box, so presses on the tile outside the box are not reported.
    container->addGestureRecognizer(
        UILongPressGestureRecognizer::create(TargetAction(selfAs<CityPreView>(), &CityPreView::longTapBtn)));
}

void CityPreView::addLabels(double innerWidth) {
    // Stacked rows: the name at y 5, 18 high; a 40x40 icon centred at y 23; the temperature at y
    // 63. With width 90 the icon's x is 25.
    nameLabel = cityTileLabel(CGRectMake(0, 5, innerWidth, 18), UIFont::boldSystemFontOfSize(16));
    container->addSubview(nameLabel);
    imgView = UIImageView::create(CGRectMake((innerWidth - 40) / 2, 23, 40, 40));
    container->addSubview(imgView);
    tempLabel = cityTileLabel(CGRectMake(0, 63, innerWidth, 16), UIFont::systemFontOfSize(14));
    container->addSubview(tempLabel);
}

void CityPreView::addRemoveButton() {
    const UIImageRef image = UIImage::imageNamed(kCloseImageName);
    // The button is the image plus 10 points each way, or 10x10 when the image is missing.
    const CGSize size = image ? CGSizeMake(image->size().width + 10, image->size().height + 10) : CGSizeMake(10, 10);
    const CGRect inner = container->frame();
    btn = UIButton::buttonWithType(UIButtonTypeCustom);
    // The right edge lands 15 past the box's right edge and the top 15 above the box. With a 90x90
    // box at (0,10) and a 30x30 button, x = 90+15-30 = 75 and y = -5.
    btn->setFrame(CGRectMake(CGRectGetMaxX(inner) + 15 - size.width, inner.origin.y - 15, size.width, size.height));
    btn->setImage(image, UIControlStateNormal);
    btn->setHidden(true);
    btn->addTarget(TargetAction(selfAs<CityPreView>(), &CityPreView::tapRemoveBtn), UIControlEventTouchUpInside);
    addSubview(btn);
}

void CityPreView::setCity(const WeatherCityRef& city) {
    city_ = city;
    nameLabel->setText(city ? city->name.value_or("") : "");
    // A city without days leaves the icon and temperature of whatever day was shown before.
    if (city && !city->weathers.empty()) setWeather(city->weathers.front());
}

void CityPreView::setWeather(const WeatherRef& day) {
    weather_ = day;
    // A null day clears both the icon and the temperature.
    imgView->setImage(day ? WeatherMgr::imageForKey(day->img1) : nullptr);
    tempLabel->setText(day ? day->temp.value_or("") : "");
}

void CityPreView::setBackgroundColor(UIColorRef color) {
    // Colours only the inner box. While container is null, the call does nothing.
    if (container) container->setBackgroundColor(std::move(color));
}

void CityPreView::setTextColor(const UIColorRef& color) {
    textColor_ = color;
    nameLabel->setTextColor(color);
    // A null colour is passed to both labels as null.
    tempLabel->setTextColor(color ? color->colorWithAlphaComponent(0.8) : nullptr);
}

void CityPreView::setAllowEdit(bool allowEdit) {
    allowEdit_ = allowEdit;
    btn->setHidden(!allowEdit);
    // The shake is added and removed under kShakeAnimationKey, so stopShake finds it by that key.
    if (allowEdit) startShake();
    else stopShake();
}

void CityPreView::tapRemoveBtn(platform::Object*) {
    if (auto d = delegate()) d->didRemoveCity(*this);
}

void CityPreView::longTapBtn(UILongPressGestureRecognizer* gesture) {
    // A long press keeps reporting state changes, so only Began is forwarded, once per press.
    if (!gesture || gesture->state() != UIGestureRecognizerStateBegan) return;
    if (auto d = delegate()) d->didLongTapCity(*this);
}

std::shared_ptr<CAAnimation> CityPreView::rotationAAxisAnimation() {
    auto shake = CAKeyframeAnimation::animationWithKeyPath("transform.rotation");
    shake->setValues({platform::Value(-0.05), platform::Value(0.05)});
    shake->setDuration(0.09);
    shake->setAutoreverses(true);
    // HUGE_VAL repeats keep the shake going until stopShake removes it.
    shake->setRepeatCount(HUGE_VAL);
    return shake;
}

void CityPreView::startShake() { layer()->addAnimation(rotationAAxisAnimation(), kShakeAnimationKey); }

void CityPreView::stopShake() { layer()->removeAnimationForKey(kShakeAnimationKey); }

}  // namespace app::weather
