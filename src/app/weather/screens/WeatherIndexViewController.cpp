/*
 * Builds the standalone life-index screen. viewDidLoad refreshes all weather, copies the stored
 * city list once, and lays out one WeatherIndexTable page per city in a paging scroll view that
 * fills the view. The copy is a snapshot, so cities added or removed later do not appear. With no
 * city, a centred 100-point label stands in for the pages. The title follows the page the user
 * settles on.
 */
#include "src/app/weather/screens/WeatherIndexViewController.h"

#include "src/app/weather/WeatherMgr.h"
#include "src/app/weather/screens/WeatherPaging.h"
#include "src/app/weather/views/WeatherIndexTable.h"

namespace app::weather {

using namespace platform::ui;

std::shared_ptr<WeatherIndexViewController> WeatherIndexViewController::create() {
    return UIViewController::make<WeatherIndexViewController>();
}

void WeatherIndexViewController::viewDidLoad() {
    AppBaseViewController::viewDidLoad();
    const WeatherMgrRef mgr = WeatherMgr::defaultMgr();
    mgr->updateAllWeather();
    cityArray_ = mgr->userCities();
    const CGRect bounds = view()->bounds();
    indexScrollView_ = UIScrollView::create(CGRectMake(0, 0, bounds.size.width, bounds.size.height));
    indexScrollView_->setPagingEnabled(true);
    indexScrollView_->setBackgroundColor(UIColor::whiteColor());
    indexScrollView_->setDelegate(shared_from_this());
    view()->addSubview(indexScrollView_);
    if (!cityArray_.empty()) {
        initwithscrollview();
        return;
    }
    emptyLabel_ = UILabel::create(CGRectMake((bounds.size.width - 100) / 2, (bounds.size.height - 100) / 2, 100, 100));
    emptyLabel_->setText(kNoCityText);
    emptyLabel_->setNumberOfLines(0);
    emptyLabel_->setTextAlignment(NSTextAlignmentCenter);
    view()->addSubview(emptyLabel_);
}

void WeatherIndexViewController::initwithscrollview() {
    const CGSize size = indexScrollView_->bounds().size;
    const double width = view()->bounds().size.width;
    for (size_t i = 0; i < cityArray_.size(); ++i) {
        // Pages are placed at multiples of the view's width but sized to the scroll view's bounds.
        // The two agree because the scroll view fills the view.
        auto page = WeatherIndexTable::create(CGRectMake(double(i) * width, 0, size.width, size.height));
        page->setCity(cityArray_[i]);
        indexScrollView_->addSubview(page);
    }
    indexScrollView_->setContentSize(CGSizeMake(double(cityArray_.size()) * width, size.height));
    showTitleOf(0);
}

// A page outside the list leaves the title unchanged. A city without a name gives only the suffix.
void WeatherIndexViewController::showTitleOf(size_t page) {
    if (page >= cityArray_.size()) return;
    setTitle(cityArray_[page]->name.value_or("") + "天气指数");
}

void WeatherIndexViewController::scrollViewDidEndDecelerating(UIScrollView& scrollView) {
    showTitleOf(nearestPage(scrollView.contentOffset().x, scrollView.bounds().size.width));
}

}  // namespace app::weather
