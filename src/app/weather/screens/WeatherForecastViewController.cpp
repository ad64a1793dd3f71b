/*
 * Runs the forecast screen. viewDidLoad sets up the bars, subscribes to the WeatherMgr
 * notifications, lays out the day cells, refreshes all weather, and then adds one today card per
 * stored city plus the index pager. cityViews_ keeps the cards in stored order, card i at x = i ×
 * page width, and relayoutViews restores that after every add or remove. The card on screen, found
 * from the pager's offset, sets the title, the six day cells and the index pager's page. Notes
 * carry the city under "city" and the days under "weathers", and cards are matched to cities by
 * code.
 */
#include "src/app/weather/screens/WeatherForecastViewController.h"

#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "src/app/core/AppConf.h"
#include "src/app/weather/WeatherMgr.h"
#include "src/app/weather/screens/CityManagementController.h"
#include "src/app/weather/screens/WeatherPaging.h"
#include "src/app/weather/views/NoCityNote.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUINavigationController.h"

namespace app::weather {

using namespace platform::ui;
using platform::Dictionary;
using platform::Value;

namespace {
// Answers null when the note has no userInfo.
WeatherCityRef forecastNoteCity(const platform::Notification& note) {
    return note.userInfo ? note.userInfo->get("city").as<WeatherCity>() : nullptr;
}

// Collects the "weathers" entries in order. Without userInfo or without the array the list is
// empty, and an empty list clears every day cell later on.
std::vector<WeatherRef> forecastNoteDays(const platform::Notification& note) {
    std::vector<WeatherRef> days;
    const platform::ArrayRef list = note.userInfo ? note.userInfo->get("weathers").array() : nullptr;
    if (list)
        for (const Value& day : *list) days.push_back(day.as<Weather>());
    return days;
}
}  // namespace

std::shared_ptr<WeatherForecastViewController> WeatherForecastViewController::create() {
    return UIViewController::make<WeatherForecastViewController>();
}

void WeatherForecastViewController::initWithNibName(std::string) {
    // The subclass loads the same layout.
    AppBaseViewController::initWithNibName(kForecastNib);
    // Keeps the app's status bar style from creation so that viewWillDisappear can put it back.
    statusBarStyle_ = UIApplication::sharedApplication()->statusBarStyle();
}

// Falls back to black when no config is set.
UIColorRef WeatherForecastViewController::moduleColor() const {
    return config() ? config()->color() : UIColor::blackColor();
}

// Listeners come before updateAllWeather so any note it posts is seen. The day cells exist before
// the cards so the first scroll can fill them. addIndexView runs after scrollToViewWithIndex(0),
// so that first scroll moves only the cards and day cells.
void WeatherForecastViewController::viewDidLoad() {
    AppBaseViewController::viewDidLoad();
    setUpBars();
    addListeners();
    addDayViews();
    WeatherMgr::defaultMgr()->updateAllWeather();
    addCityViews();
    scrollToViewWithIndex(0);
    addIndexView();
}

// The tab bar is configured only if the nib connected it, and this screen becomes its delegate.
void WeatherForecastViewController::setUpBars() {
    addHomeButton();
    if (topbar) {
        topbar->setDelegate(std::dynamic_pointer_cast<app::media::MediaTypeViewDelegate>(shared_from_this()));
        topbar->setSelecteColor(moduleColor());
        topbar->setItems(createTabBarItems());
    }
    navigationItem()->setRightBarButtonItem(common::ext::createBarButtonItem(
        NSLocalizedString("City"),
        TargetAction(selfAs<WeatherForecastViewController>(), &WeatherForecastViewController::addCity)));
    setTitle(NSLocalizedString("Weather Forecast"));
}

// One level with two options. mediaTypeViewDidSelected reads the chosen "value" back, and 1 shows
// the index pages.
platform::ArrayRef WeatherForecastViewController::createTabBarItems() {
    auto options = platform::Array::of({Value(Dictionary::of({{"value", Value("0")}, {"name", Value("天气预报")}})),
                                        Value(Dictionary::of({{"value", Value("1")}, {"name", Value("天气指数")}}))});
    return platform::Array::of({Value(Dictionary::of({{"options", Value(options)}}))});
}

// The guard keeps a second call from registering the three observers twice.
void WeatherForecastViewController::addListeners() {
    if (!observers_.empty()) return;
    // The tokens die with this screen, so the raw pointer never outlives it.
    observers_ = observeWeatherChanges([this](const platform::Notification& n) { weatherUpdated(n); },
                                       [this](const platform::Notification& n) { cityAdded(n); },
                                       [this](const platform::Notification& n) { cityRemoved(n); });
}

// Six cells, each a third of the pager wide, fill two pages. With a 320-wide pager a cell is about
// 106.67 wide, cell 3 starts at x 320, and the content is 640 wide. The content width is always
// two pages.
void WeatherForecastViewController::addDayViews() {
    if (!dayScrollView) return;
    const CGSize size = dayScrollView->bounds().size;
    const double cellWidth = size.width / 3;
    for (size_t i = 0; i < kDayCellCount; ++i) {
        auto cell = NewWeatherDayForecastView::loadFromNib();
        cell->setFrame(CGRectMake(double(i) * cellWidth, 0, cellWidth, size.height));
        dayScrollView->addSubview(cell);
        dayViews_.push_back(cell);
    }
    dayScrollView->setContentSize(CGSizeMake(2 * size.width, size.height));
}

// Puts the card in the next slot, x = card count × page width, so calls must follow list order. It
// needs cityScrollView, which its callers check first.
std::shared_ptr<NewWeatherTodayForecastView> WeatherForecastViewController::makeCard(const WeatherCityRef& city) {
    auto card = NewWeatherTodayForecastView::loadFromNib();
    const CGSize size = cityScrollView->bounds().size;
    card->setFrame(CGRectMake(double(cityViews_.size()) * size.width, 0, size.width, size.height));
    card->setCity(city);
    card->setColor(moduleColor());
    cityScrollView->addSubview(card);
    cityViews_.push_back(card);
    return card;
}

// The title starts as the first city's name when it has one. relayoutViews also shows or hides the
// empty note.
void WeatherForecastViewController::addCityViews() {
    if (!cityScrollView) return;
    cityScrollView->setDelegate(shared_from_this());
    const auto& cities = WeatherMgr::defaultMgr()->userCities();
    for (const WeatherCityRef& city : cities) makeCard(city);
    if (!cities.empty() && cities.front()->name) setTitle(*cities.front()->name);
    relayoutViews();
}

// The index pager starts one container width to the right, off screen, and the tab bar slides it
// in. Without a container it uses the view's bounds.
void WeatherForecastViewController::addIndexView() {
    const CGRect frame = container ? container->frame() : view()->bounds();
    indexView_ = WeatherIndexView::create(CGRectOffset(frame, frame.size.width, 0));
    indexView_->setDelegate(shared_from_this());
    view()->addSubview(indexView_);
}

// With no cards the content stays one page wide (e.g. 320) instead of zero, and the empty note
// appears.
void WeatherForecastViewController::relayoutViews() {
    if (!cityScrollView) return;
    const CGSize size = cityScrollView->bounds().size;
    for (size_t i = 0; i < cityViews_.size(); ++i)
        cityViews_[i]->setFrame(CGRectMake(double(i) * size.width, 0, size.width, size.height));
    const double pages = cityViews_.empty() ? 1 : double(cityViews_.size());
    cityScrollView->setContentSize(CGSizeMake(pages * size.width, size.height));
    showEmptyNote(cityViews_.empty());
}

void WeatherForecastViewController::showEmptyNote(bool show) {
    // Without a city the cards' panel would stay blank: say how to add one.
    const auto panel = cityScrollView ? cityScrollView->superview() : nullptr;
    // The note goes into the pager's superview, 20 points narrower on each side than the pager.
    // Without a pager the panel is null and the frame is zero.
    const CGRect frame = cityScrollView ? CGRectInset(cityScrollView->frame(), 20, 0) : CGRectZero;
    updateNoCityNote(emptyNote_, show, panel.get(), frame, UIColor::whiteColor());
}

void WeatherForecastViewController::scrollToViewWithIndex(size_t index) {
    if (cityViews_.empty()) return;
    // An index past the end clamps to the last card. With 3 cards, index 7 shows card 2.
    if (index >= cityViews_.size()) index = cityViews_.size() - 1;
    const auto& card = cityViews_[index];
    if (card->city() && card->city()->name) setTitle(*card->city()->name);
    cityScrollView->setContentOffset(CGPointMake(card->frame().origin.x, 0), true);
    setDayWeathers(card->weathers());
    // The index pager moves to the same page, one bounds width per page, so both pagers show the
    // same city.
    if (indexView_) indexView_->setContentOffset(CGPointMake(double(index) * indexView_->bounds().size.width, 0), true);
}

void WeatherForecastViewController::setDayWeathers(const std::vector<WeatherRef>& days) {
    for (size_t k = 0; k < dayViews_.size(); ++k) dayViews_[k]->setWeather(k < days.size() ? days[k] : nullptr);
}

size_t WeatherForecastViewController::getCurrentCityViewIndex() const {
    if (!cityScrollView) return 0;
    // The page is the pager's offset rounded by nearestPage. Without a pager this is 0.
    return nearestPage(cityScrollView->contentOffset().x, cityScrollView->bounds().size.width);
}

// Matches by city code, not by pointer. Answers -1 for a null city or when no card matches.
long WeatherForecastViewController::cardOfCity(const WeatherCityRef& city) const {
    for (size_t i = 0; i < cityViews_.size(); ++i)
        if (city && cityViews_[i]->city() && cityViews_[i]->city()->sameCode(*city)) return long(i);
    return -1;
}

// Every card with the city's code gets the days. Notes arriving before any card exists, or without
// a city, are ignored.
void WeatherForecastViewController::weatherUpdated(const platform::Notification& note) {
    const WeatherCityRef city = forecastNoteCity(note);
    if (!city || cityViews_.empty()) return;
    const std::vector<WeatherRef> days = forecastNoteDays(note);
    for (const auto& card : cityViews_)
        if (card->city() && card->city()->sameCode(*city)) card->setWeathers(days);
    // The page from the offset is clamped to the last card before indexing.
    const size_t current = std::min(getCurrentCityViewIndex(), cityViews_.size() - 1);
    const auto& shown = cityViews_[current]->city();
    // The day cells change only when the card on screen is the updated city.
    if (shown && shown->sameCode(*city)) setDayWeathers(days);
}

void WeatherForecastViewController::cityAdded(const platform::Notification& note) {
    const WeatherCityRef city = forecastNoteCity(note);
    // A city that already has a card is ignored, so a repeated note adds nothing. A new card goes
    // last and is scrolled into view.
    if (!city || !cityScrollView || cardOfCity(city) >= 0) return;
    // The index pager takes the city first (it ignores one it has), so scrolling both lands on
    // the new page whichever observer the centre calls first.
    if (indexView_) indexView_->cityAdded(note);
    makeCard(city);
    relayoutViews();
    scrollToViewWithIndex(cityViews_.size() - 1);
}

void WeatherForecastViewController::cityRemoved(const platform::Notification& note) {
    const long removed = cardOfCity(forecastNoteCity(note));
    if (removed < 0) return;
    // The index pager drops its page first (it ignores a city it no longer has), from the same
    // position as the cards, so both pagers end on the same city whatever the observer order.
    if (indexView_) indexView_->cityRemoved(note);
    // The page is read before the card is erased, because erasing shifts every later card one page
    // left.
    const size_t current = getCurrentCityViewIndex();
    cityViews_[size_t(removed)]->removeFromSuperview();
    cityViews_.erase(cityViews_.begin() + removed);
    relayoutViews();
    // With no city left, the day cells are cleared as well.
    if (cityViews_.empty()) {
        setDayWeathers({});
        return;
    }
    // Only removing the shown card or one before it moves the view. pageAfterRemoval picks the new
    // page from the removed index, the old page and the remaining count. Removing a later card
    // leaves the same card on screen.
    if (size_t(removed) <= current)
        scrollToViewWithIndex(pageAfterRemoval(size_t(removed), current, cityViews_.size()));
}

// The manager gets this screen's config. It is wrapped in a navigation controller tinted with the
// module colour and presented with a cross-dissolve.
void WeatherForecastViewController::addCity(platform::Object*) {
    auto manager = CityManagementController::create();
    manager->setConfig(config());
    auto navigation = common::ext::XUINavigationController::create(manager);
    navigation->setNavBgColor(moduleColor());
    navigation->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
    presentModalViewController(navigation, true);
}

// Both pagers end here. The page either one settles on becomes the shown city for both, so swiping
// either keeps them in step. Any other scroll view is ignored.
void WeatherForecastViewController::scrollViewDidEndDecelerating(UIScrollView& scrollView) {
    const bool isCityPager = &scrollView == cityScrollView.get();
    if (!isCityPager && &scrollView != indexView_.get()) return;
    const size_t page = nearestPage(scrollView.contentOffset().x, scrollView.bounds().size.width);
    if (isCityPager) platform::logf("scrollViewDidScroll:%d", int(page));
    scrollToViewWithIndex(page);
}

void WeatherForecastViewController::mediaTypeViewDidSelected(app::media::MediaTypeView&,
                                                             const platform::DictRef& param) {
    // A missing param counts as 0, the forecast tab.
    const auto value = param ? param->get("value").intValue() : 0;
    if (!container || !indexView_) return;
    const double width = container->frame().size.width;
    const bool showIndex = value == 1;
    auto box = container;
    auto pages = indexView_;
    // Value 1 slides the container one width left and the index pager to x 0. Any other value
    // reverses both. The animation captures the two views by shared pointer, not this.
    UIView::animateWithDuration(kTabSlideDuration, [box, pages, width, showIndex] {
        CGRect c = box->frame(), p = pages->frame();
        c.origin.x = showIndex ? -width : 0;
        p.origin.x = showIndex ? 0 : width;
        box->setFrame(c);
        pages->setFrame(p);
    });
}

void WeatherForecastViewController::viewWillDisappear(bool animated) {
    AppBaseViewController::viewWillDisappear(animated);
    // Restores the style saved when the screen was created.
    UIApplication::sharedApplication()->setStatusBarStyle(statusBarStyle_);
}

}  // namespace app::weather
