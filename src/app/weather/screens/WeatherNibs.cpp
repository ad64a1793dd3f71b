/*
 * Builds the weather layouts in code and registers them as nibs by name: the forecast screen, the
 * today card, the day cell and the two pickers. Each builder makes a fresh view tree on a 320 by
 * 416 canvas. The screen builders fill the owner's outlets and set its view only when the owner
 * has the expected controller type; otherwise the tree is only returned. Cards and cells are
 * created as their own view classes with their label outlets already set.
 */
#include "src/app/weather/screens/WeatherNibs.h"

#include "platform/ui/UIFont.h"
#include "platform/ui/UINib.h"
#include "src/app/weather/screens/ChooseCityViewController.h"
#include "src/app/weather/screens/ChooseProvinceViewController.h"
#include "src/app/weather/screens/WeatherForecastViewController.h"
#include "src/app/weather/views/NewWeatherDayForecastView.h"
#include "src/app/weather/views/NewWeatherTodayForecastView.h"

namespace app::weather {

using namespace platform::ui;
using platform::ObjectRef;

namespace {

constexpr double kScreenWidth = 320;
constexpr double kScreenHeight = 416;  // under the navigation bar

// Labels are white on clear and stretch with their parent's width. The today card darkens its
// labels afterwards.
std::shared_ptr<UILabel> nibLabel(const CGRect& frame, const UIFontRef& font, NSTextAlignment alignment) {
    auto label = UILabel::create(frame);
    label->setFont(font);
    label->setTextColor(UIColor::whiteColor());
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(alignment);
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    return label;
}

// Pagers are transparent and hide the horizontal indicator, so the container's colour shows
// through.
std::shared_ptr<UIScrollView> pager(const CGRect& frame) {
    auto pages = UIScrollView::create(frame);
    pages->setPagingEnabled(true);
    pages->setShowsHorizontalScrollIndicator(false);
    pages->setBackgroundColor(UIColor::clearColor());
    return pages;
}

std::vector<ObjectRef> forecastNib(const ObjectRef& owner) {
    auto view = UIView::create(CGRectMake(0, 0, kScreenWidth, kScreenHeight));
    view->setBackgroundColor(UIColor::colorWithRed(0.24, 0.45, 0.68, 1));
    view->setClipsToBounds(true);
    auto topbar =
        app::media::MediaTypeView::create(CGRectMake(0, 0, kScreenWidth, app::media::MediaTypeView::kRowHeight));
    // The container starts below the tab bar's row and fills the rest. The tab bar is added after
    // it so it draws on top.
    const double top = app::media::MediaTypeView::kRowHeight;
    auto container = UIView::create(CGRectMake(0, top, kScreenWidth, kScreenHeight - top));
    // The forecast's own sky: the screen's view takes the base screens' white.
    container->setBackgroundColor(UIColor::colorWithRed(0.10, 0.16, 0.26, 1));
    // The card pager is 220 high. The day pager is 150 high and starts 10 points below it, and
    // both sit inside the container, which the tab bar slides sideways.
    auto cities = pager(CGRectMake(0, 0, kScreenWidth, 220));
    auto days = pager(CGRectMake(0, 230, kScreenWidth, 150));
    container->addSubview(cities);
    container->addSubview(days);
    view->addSubview(container);
    view->addSubview(topbar);
    if (auto screen = std::dynamic_pointer_cast<WeatherForecastViewController>(owner)) {
        screen->container = container;
        screen->cityScrollView = cities;
        screen->dayScrollView = days;
        screen->topbar = topbar;
        screen->setView(view);
    }
    return {view};
}

std::vector<ObjectRef> todayCardNib(const ObjectRef&) {
    // The card is 220 high to match the card pager. Its labels stack from y 12 to 172 inside the
    // panel's 6 to 214 band.
    auto card = UIView::make<NewWeatherTodayForecastView>(CGRectMake(0, 0, kScreenWidth, 220));
    card->setBackgroundColor(UIColor::clearColor());
    // A light panel under the texts: the city's name takes the module's colour, which would be
    // blue on the dark sky.
    auto panel = UIView::create(CGRectMake(10, 6, kScreenWidth - 20, 208));
    panel->setBackgroundColor(UIColor::colorWithWhite(1, 0.94));
    panel->layer()->setCornerRadius(8);
    panel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    card->addSubview(panel);
    card->cityLable = nibLabel(CGRectMake(20, 12, 280, 30), UIFont::boldSystemFontOfSize(24), NSTextAlignmentLeft);
    card->dateLabel = nibLabel(CGRectMake(20, 46, 280, 20), UIFont::systemFontOfSize(14), NSTextAlignmentLeft);
    card->tempLabel = nibLabel(CGRectMake(20, 80, 280, 50), UIFont::boldSystemFontOfSize(40), NSTextAlignmentLeft);
    card->weatherLabel = nibLabel(CGRectMake(20, 140, 280, 24), UIFont::systemFontOfSize(18), NSTextAlignmentLeft);
    card->windLabel = nibLabel(CGRectMake(20, 172, 280, 20), UIFont::systemFontOfSize(14), NSTextAlignmentLeft);
    // Darkens the texts for the light panel, overriding nibLabel's white. They are added after the
    // panel so they draw above it.
    for (const auto& label : {card->cityLable, card->dateLabel, card->tempLabel, card->weatherLabel, card->windLabel}) {
        label->setTextColor(UIColor::colorWithWhite(0.2, 1));
        card->addSubview(label);
    }
    return {card};
}

std::vector<ObjectRef> dayCellNib(const ObjectRef&) {
    // A third of the canvas, 320 / 3 ≈ 106.67, matches the three cells per page in addDayViews.
    const double width = kScreenWidth / 3;
    auto cell = UIView::make<NewWeatherDayForecastView>(CGRectMake(0, 0, width, 150));
    cell->setBackgroundColor(UIColor::colorWithWhite(1, 0.15));
    cell->weekLabel = nibLabel(CGRectMake(0, 6, width, 18), UIFont::systemFontOfSize(12), NSTextAlignmentCenter);
    cell->imgView1 = UIImageView::create(CGRectMake((width - 48) / 2, 28, 48, 48));
    // Flexible side margins keep the 48-point icon centred when the cell's width changes.
    cell->imgView1->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    cell->weatherLabel = nibLabel(CGRectMake(0, 84, width, 18), UIFont::systemFontOfSize(13), NSTextAlignmentCenter);
    cell->windLabel = nibLabel(CGRectMake(0, 106, width, 18), UIFont::systemFontOfSize(13), NSTextAlignmentCenter);
    cell->addSubview(cell->weekLabel);
    cell->addSubview(cell->imgView1);
    cell->addSubview(cell->weatherLabel);
    cell->addSubview(cell->windLabel);
    return {cell};
}

std::shared_ptr<UITableView> pickerTable(double top) {
    // The table fills the canvas below top and grows with the view.
    auto table = UITableView::create(CGRectMake(0, top, kScreenWidth, kScreenHeight - top), UITableViewStylePlain);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    return table;
}

std::vector<ObjectRef> provincePickerNib(const ObjectRef& owner) {
    auto view = UIView::create(CGRectMake(0, 0, kScreenWidth, kScreenHeight));
    view->setBackgroundColor(UIColor::whiteColor());
    // The 44-point search bar sits at the top with the table below it, and the search display
    // controller ties the bar to the screen.
    auto bar = UISearchBar::create(CGRectMake(0, 0, kScreenWidth, 44));
    auto table = pickerTable(44);
    view->addSubview(table);
    view->addSubview(bar);
    if (auto screen = std::dynamic_pointer_cast<ChooseProvinceViewController>(owner)) {
        screen->tableView = table;
        screen->searchBar = bar;
        screen->searchDisplayController = UISearchDisplayController::create(bar, screen);
        screen->setView(view);
    }
    return {view};
}

std::vector<ObjectRef> cityPickerNib(const ObjectRef& owner) {
    auto view = UIView::create(CGRectMake(0, 0, kScreenWidth, kScreenHeight));
    view->setBackgroundColor(UIColor::whiteColor());
    // The city picker has no search bar, so its table starts at the top.
    auto table = pickerTable(0);
    view->addSubview(table);
    if (auto screen = std::dynamic_pointer_cast<ChooseCityViewController>(owner)) {
        screen->tableView = table;
        screen->setView(view);
    }
    return {view};
}

}  // namespace

void registerWeatherNibs() {
    // Each layout is registered under the name its view class or screen loads.
    UINib::registerNib(kForecastNib, forecastNib);
    UINib::registerNib(kTodayCardNib, todayCardNib);
    UINib::registerNib(kDayCellNib, dayCellNib);
    UINib::registerNib(kProvincePickerNib, provincePickerNib);
    UINib::registerNib(kCityPickerNib, cityPickerNib);
}

}  // namespace app::weather
