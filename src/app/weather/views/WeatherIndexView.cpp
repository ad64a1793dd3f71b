/*
 * Builds one life-index page per user city of the manager and lays the pages side by side in a
 * paging scroll view. The pages live in citys_ in list order, and every change to that list is
 * followed by relayoutViews, the one place that sets page frames, the content size and the no-city
 * note. Forecast, city-add and city-remove notifications keep the pages in step; each carries its
 * city under "city", and pages are matched by sameCode rather than by pointer.
 */
#include "src/app/weather/views/WeatherIndexView.h"

#include "platform/ui/UILabel.h"
#include "src/app/weather/WeatherMgr.h"
#include "src/app/weather/screens/WeatherPaging.h"
#include "src/app/weather/views/NoCityNote.h"

namespace app::weather {

using namespace platform::ui;

namespace {
// Reads the "city" entry of the note's payload; a note without userInfo gives null, which every
// caller treats as "nothing to do".
WeatherCityRef weatherIndexViewCity(const platform::Notification& note) {
    return note.userInfo ? note.userInfo->get("city").as<WeatherCity>() : nullptr;
}
}  // namespace

void WeatherIndexView::initWithFrame(const CGRect& frame) {
    UIScrollView::initWithFrame(frame);
    setPagingEnabled(true);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Pages are appended first and laid out once afterwards, so the first relayoutViews sets the
    // frames and content size for all of them together.
    for (const WeatherCityRef& city : WeatherMgr::defaultMgr()->userCities()) appendPage(city);
    relayoutViews();
    auto& center = platform::NotificationCenter::defaultCenter();
    // The tokens die with this view, so the raw pointer never outlives it.
    observers_.push_back(center.addObserver(kWeatherForecastNotification, nullptr,
                                            [this](const platform::Notification& n) { weatherUpdated(n); }));
    observers_.push_back(center.addObserver(kWeatherCityAddNotification, nullptr,
                                            [this](const platform::Notification& n) { cityAdded(n); }));
    observers_.push_back(center.addObserver(kWeatherCityRemoveNotification, nullptr,
                                            [this](const platform::Notification& n) { cityRemoved(n); }));
}

void WeatherIndexView::appendPage(const WeatherCityRef& city) {
    // Each page starts at the origin; relayoutViews moves it to its slot at i times the width.
    auto page = WeatherIndexTable::create(CGRectMake(0, 0, bounds().size.width, bounds().size.height));
    page->setCity(city);
    citys_.push_back(page);
    addSubview(page);
}

void WeatherIndexView::relayoutViews() {
    const CGSize size = bounds().size;
    for (size_t i = 0; i < citys_.size(); ++i)
        citys_[i]->setFrame(CGRectMake(double(i) * size.width, 0, size.width, size.height));
    // The content is as wide as all pages together: three cities on a 320-wide view give 960, with
    // pages at x = 0, 320 and 640.
    setContentSize(CGSizeMake(double(citys_.size()) * size.width, size.height));
    // Without a city the index tab would stay blank: the same note as the forecast's, dark on the
    // white page.
    updateNoCityNote(emptyNote_, citys_.empty(), this, CGRectMake(20, 0, size.width - 40, size.height),
                     UIColor::darkGrayColor());
}

// The page index comes from the horizontal offset and the page width.
size_t WeatherIndexView::getCurrentCityViewIndex() const { return nearestPage(contentOffset().x, bounds().size.width); }

long WeatherIndexView::pageOfCity(const WeatherCityRef& city) const {
    for (size_t i = 0; i < citys_.size(); ++i)
        if (city && citys_[i]->city() && citys_[i]->city()->sameCode(*city)) return long(i);
    return -1;
}

void WeatherIndexView::weatherUpdated(const platform::Notification& note) {
    const WeatherCityRef city = weatherIndexViewCity(note);
    if (!city || !note.userInfo) return;
    const platform::ArrayRef days = note.userInfo->get("weathers").array();
    // Only the first day reaches the pages; a missing or empty "weathers" array passes null, which
    // clears the page's day.
    const WeatherRef first = days && days->count() > 0 ? days->get(size_t(0)).as<Weather>() : nullptr;
    for (const auto& page : citys_)
        if (page->city() && page->city()->sameCode(*city)) page->setWeather(first);
}

void WeatherIndexView::cityAdded(const platform::Notification& note) {
    const WeatherCityRef city = weatherIndexViewCity(note);
    // A city already shown by code is ignored, so adding it twice never makes a second page.
    if (!city || pageOfCity(city) >= 0) return;
    appendPage(city);
    relayoutViews();
}

void WeatherIndexView::cityRemoved(const platform::Notification& note) {
    const long removed = pageOfCity(weatherIndexViewCity(note));
    if (removed < 0) return;
    // The current page is read before the erase, while the offset still describes the old layout.
    const size_t current = getCurrentCityViewIndex();
    citys_[size_t(removed)]->removeFromSuperview();
    citys_.erase(citys_.begin() + removed);
    relayoutViews();
    // Removing a page to the right of the current one leaves the current index valid: with current
    // 1 and removed 2, the offset is kept as it is.
    if (size_t(removed) > current) return;
    // Otherwise pageAfterRemoval picks the page to show, and the offset jumps there without
    // animation.
    const size_t page = pageAfterRemoval(size_t(removed), current, citys_.size());
    setContentOffset(CGPointMake(double(page) * bounds().size.width, 0), false);
}

}  // namespace app::weather
